// SPDX-License-Identifier: GPL-3.0-or-later
// The live table's follow mode.
#include "followmode.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

FollowMode::FollowMode(QTableView *table) : QObject(table), m_table(table)
{
    m_badge = new QPushButton(table);
    m_badge->setObjectName(QStringLiteral("followBadge"));
    m_badge->setCursor(Qt::PointingHandCursor);
    m_badge->setFocusPolicy(Qt::TabFocus);
    m_badge->hide();
    connect(m_badge, &QPushButton::clicked, this, &FollowMode::follow);
    table->installEventFilter(this);

    // Where the frames came in: the model's rows, which a proxy of the view may tell
    // otherwise (see TableRowsProxy), row for row the same.
    QAbstractItemModel *model = table->model();
    if (const auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    connect(
        model, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this](const QModelIndex &, int first, int last) { rowsAboutToBeInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    // A new read (another source, filter or order) starts from the newest frame.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_newFrames = 0;
        m_following = true;
        updateBadge();
    });
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &FollowMode::scrolled);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_adjusting && m_table->selectionModel()->hasSelection())
            stay();
    });
}

bool FollowMode::newestOnTop() const
{
    const QHeaderView *header = m_table->horizontalHeader();
    return !header->isSortIndicatorShown() || header->sortIndicatorOrder() == Qt::DescendingOrder;
}

void FollowMode::framesArrived(int count)
{
    if (m_following || count <= 0)
        return;
    m_newFrames += count;
    updateBadge();
}

void FollowMode::follow()
{
    m_adjusting = true;
    m_table->clearSelection();
    m_adjusting = false;
    m_newFrames = 0;
    const bool changed = !m_following;
    m_following = true;
    scrollToNewest();
    updateBadge();
    if (changed)
        emit followingChanged(true);
}

void FollowMode::stay()
{
    if (!m_following)
        return;
    m_following = false;
    updateBadge();
    emit followingChanged(false);
}

void FollowMode::scrollToNewest()
{
    m_adjusting = true;
    if (newestOnTop())
        m_table->scrollToTop();
    else
        m_table->scrollToBottom();
    m_adjusting = false;
}

void FollowMode::scrolled()
{
    if (m_adjusting)
        return;
    const QScrollBar *bar = m_table->verticalScrollBar();
    const bool atNewest
        = newestOnTop() ? bar->value() == bar->minimum() : bar->value() == bar->maximum();
    if (!atNewest)
        stay();
    else if (!m_following && !m_table->selectionModel()->hasSelection())
        follow();
}

void FollowMode::rowsAboutToBeInserted(int first, int last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
    m_valueBefore = m_table->verticalScrollBar()->value();
    m_topBefore = m_table->rowAt(0);
}

void FollowMode::rowsInserted(int first, int last)
{
    if (m_following) {
        // Oldest on top, the newest rows come at the end only once every row is read:
        // following does not read them all to get there.
        if (newestOnTop() && first == 0)
            scrollToNewest();
        return;
    }
    // Rows above the first one shown: the view moves down by as much, so that what the
    // operator reads stays where it was.
    if (m_topBefore < 0 || first > m_topBefore)
        return;
    const int count = last - first + 1;
    const int step = m_table->verticalScrollMode() == QAbstractItemView::ScrollPerItem
        ? count
        : count * m_table->verticalHeader()->defaultSectionSize();
    m_adjusting = true;
    // The scroll bar's range is brought up to date first, or the value would be cut.
    m_table->doItemsLayout();
    m_table->verticalScrollBar()->setValue(m_valueBefore + step);
    m_adjusting = false;
}

void FollowMode::updateBadge()
{
    if (m_following || m_newFrames == 0) {
        m_badge->hide();
        return;
    }
    const QString text = newestOnTop() ? tr("▲ %n nouvelle(s) trame(s)", nullptr, m_newFrames)
                                       : tr("▼ %n nouvelle(s) trame(s)", nullptr, m_newFrames);
    m_badge->setText(text);
    m_badge->setAccessibleName(text);
    m_badge->setAccessibleDescription(tr("Revenir à la dernière trame et la suivre"));
    m_badge->setToolTip(m_badge->accessibleDescription());
    m_badge->adjustSize();
    placeBadge();
    m_badge->show();
    m_badge->raise();
}

void FollowMode::placeBadge()
{
    const QRect area = m_table->viewport()->geometry();
    const int x = area.x() + (area.width() - m_badge->width()) / 2;
    const int y = newestOnTop() ? area.y() + 4 : area.bottom() - m_badge->height() - 4;
    m_badge->move(x, y);
}

bool FollowMode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::Resize && m_badge->isVisible())
        placeBadge();
    return QObject::eventFilter(watched, event);
}
