// SPDX-License-Identifier: GPL-3.0-or-later
#include "tablerowsproxy.h"

TableRowsProxy::TableRowsProxy(QObject *parent, int step)
    : QIdentityProxyModel(parent), m_step(qMax(1, step))
{
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, &TableRowsProxy::tellMore);
}

void TableRowsProxy::setSourceModel(QAbstractItemModel *source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_more.stop();
    m_pending = 0;
    QIdentityProxyModel::setSourceModel(source);
    if (!source)
        return;
    // In place of QIdentityProxyModel's own handling of these two.
    disconnect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, nullptr);
    disconnect(source, &QAbstractItemModel::rowsInserted, this, nullptr);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &TableRowsProxy::aboutToInsert);
    connect(source, &QAbstractItemModel::rowsInserted, this, &TableRowsProxy::inserted);
    // A reset keeps the rows the view had (Qt's header reuses their entries) and tells
    // those beyond them, or beyond a step if fewer, in steps: a first count of ten million
    // would otherwise make the header's ten million entries in one turn.
    disconnect(source, &QAbstractItemModel::modelReset, this, nullptr);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_more.stop();
        m_shownBeforeReset = rowCount();
        m_pending = 0;
    });
    connect(source, &QAbstractItemModel::modelReset, this, &TableRowsProxy::resetDone);
}

void TableRowsProxy::resetDone()
{
    const int rows = sourceModel()->rowCount();
    m_pending = qMax(0, rows - qMax(m_shownBeforeReset, m_step));
    endResetModel();
    if (m_pending > 0)
        m_more.start();
}

int TableRowsProxy::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->rowCount() - m_pending;
}

void TableRowsProxy::aboutToInsert(const QModelIndex &parent, int first, int last)
{
    m_first = -1;
    m_deferred = false;
    const int count = last - first + 1;
    const int sourceRows = sourceModel()->rowCount(parent);
    if (parent.isValid()) {
        beginInsertRows(mapFromSource(parent), first, last);
        return;
    }
    const int shown = sourceRows - m_pending;
    if (first >= sourceRows) {
        if (m_pending > 0 || count > m_step) {
            m_deferred = true;
            m_pending += count;
            return;
        }
        beginInsertRows(QModelIndex(), first, last);
        return;
    }
    m_first = first;
    m_count = count;
    beginInsertRows(QModelIndex(), shown, shown + count - 1);
}

void TableRowsProxy::inserted(const QModelIndex &parent, int first, int last)
{
    Q_UNUSED(parent);
    Q_UNUSED(first);
    Q_UNUSED(last);
    if (m_deferred) {
        m_deferred = false;
        tellMore();
        return;
    }
    endInsertRows();
    if (m_first < 0)
        return;
    const int from = m_first;
    const int count = m_count;
    m_first = -1;
    // What pointed at a row from the first new one on follows its frame down.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList moved, to;
    for (const QModelIndex &index : before) {
        if (index.row() >= from) {
            moved << index;
            to << this->index(index.row() + count, index.column());
        }
    }
    if (!moved.isEmpty())
        changePersistentIndexList(moved, to);
    const int rows = rowCount();
    if (rows > from)
        emit dataChanged(index(from, 0), index(rows - 1, columnCount() - 1));
}

void TableRowsProxy::tellMore()
{
    if (m_pending <= 0)
        return;
    const int shown = rowCount();
    const int count = qMin(m_pending, m_step);
    beginInsertRows(QModelIndex(), shown, shown + count - 1);
    m_pending -= count;
    endInsertRows();
    if (m_pending > 0)
        m_more.start();
}
