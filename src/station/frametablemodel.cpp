// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows and the paging over the store.
#include "frametablemodel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

FrameTableModel::FrameTableModel(QObject *parent) : QAbstractTableModel(parent) { }

void FrameTableModel::setStore(FrameStore *store)
{
    m_store = store;
    reload();
}

void FrameTableModel::setFilter(const FrameFilter &filter)
{
    m_filter = filter;
    reload();
}

void FrameTableModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_atEnd = !m_store;
    m_total = 0;
    ++m_countGeneration; // a count still running is for another filter
    endResetModel();
    // The first page at once, so that a view shows rows before it asks; the rows are
    // read a page at a time from the newest, so no count is needed to show them.
    if (canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    if (m_store && !m_atEnd) {
        const std::optional<qint64> known = m_store->quickCount(m_filter);
        if (known)
            m_total = qMax<qint64>(*known, m_rows.size());
        else
            startCount();
    }
    emit totalChanged();
}

void FrameTableModel::startCount()
{
    m_total = -1;
    m_appendedWhileCounting = 0;
    const int generation = m_countGeneration;
    auto *watcher = new QFutureWatcher<qint64>(this);
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_countGeneration || m_total >= 0)
            return;
        const qint64 n = watcher->result();
        // On error the rows fetched stand for the count.
        m_total = qMax<qint64>(n < 0 ? 0 : n + m_appendedWhileCounting, m_rows.size());
        emit totalChanged();
    });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [job = m_store->countJob(m_filter)] {
        yieldToWindow();
        return job();
    }));
}

QString FrameTableModel::timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void FrameTableModel::setRowLevel(std::function<int(const DecodedFrame &)> level,
                                  std::function<QColor(int)> colour)
{
    m_rowLevel = std::move(level);
    m_levelColour = std::move(colour);
}

FrameTableModel::Row FrameTableModel::makeRow(const StoredFrame &frame, const DecodedFrame &d) const
{
    Row row;
    if (m_rowLevel)
        row.level = m_rowLevel(d);
    row.frame = frame;
    row.status = d.status | frame.raw.flags;
    if (frame.raw.hasReception)
        row.cells[Time] = timeText(frame.raw.receptionMs);
    row.cells[Station] = frame.station;
    row.cells[Source] = d.source.label();
    row.cells[Destination] = d.destination.label();
    row.cells[Path] = d.pathText();
    row.cells[Type] = frameTypeLetter(d.type);
    if (d.tmTimestamp.present)
        row.cells[TmTime] = QDateTime::fromSecsSinceEpoch(d.tmTimestamp.seconds, Qt::UTC)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QStringList words = statusWords(row.status);
    row.cells[Status] = words.isEmpty() ? tr("ok") : words.join(u';');
    return row;
}

int FrameTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FrameTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells[index.column()];
    case SortRole:
        if (index.column() == Time)
            return row.frame.raw.hasReception ? row.frame.raw.receptionMs
                                              : std::numeric_limits<qint64>::min();
        return row.cells[index.column()];
    case Qt::ForegroundRole:
        if (row.level > 0)
            return QBrush(Qt::black);
        if (index.column() == Status && row.status != 0)
            return QBrush(QColor(0xb0, 0x30, 0x20));
        return QVariant();
    case Qt::BackgroundRole:
        if (row.level > 0 && m_levelColour)
            return QBrush(m_levelColour(row.level));
        return QVariant();
    case LevelRole:
        return row.level;
    case FrameRole:
        return QVariant::fromValue(index.row());
    default:
        return QVariant();
    }
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return tr("Réception (UTC)");
    case Station:
        return tr("Station");
    case Source:
        return tr("Expéditeur");
    case Destination:
        return tr("Destinataire");
    case Path:
        return tr("Chemin");
    case Type:
        return tr("Type");
    case TmTime:
        return tr("Date TM (UTC)");
    case Status:
        return tr("État");
    default:
        return QVariant();
    }
}

bool FrameTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_store && !m_atEnd;
}

void FrameTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QList<StoredFrame> page = m_order == Qt::DescendingOrder
        ? m_store->newestAfter(m_filter, m_rows.isEmpty() ? nullptr : &m_rows.constLast().frame,
                               pageRows)
        : m_store->oldestAfter(m_filter, m_rows.isEmpty() ? nullptr : &m_rows.constLast().frame,
                               m_rows.size(), pageRows);
    if (page.size() < pageRows) {
        // The last page: the count is the rows, whatever a count still running says.
        m_atEnd = true;
        const qint64 total = m_rows.size() + page.size();
        if (m_total != total) {
            m_total = total;
            ++m_countGeneration;
            emit totalChanged();
        }
    }
    if (page.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    for (const StoredFrame &frame : page)
        m_rows.append(makeRow(frame));
    endInsertRows();
}

void FrameTableModel::framesAppended(const QList<LiveFrame> &frames)
{
    QList<Row> rows;
    for (const LiveFrame &frame : frames) {
        if (m_filter.matches(frame.stored, frame.decoded))
            rows.append(makeRow(frame.stored, frame.decoded));
    }
    if (rows.isEmpty())
        return;
    if (m_total >= 0)
        m_total += rows.size();
    else
        m_appendedWhileCounting += rows.size();
    if (m_order == Qt::AscendingOrder) {
        // The newest at the bottom: read with the next page unless every row is there.
        if (!m_atEnd)
            return;
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(rows);
    } else {
        beginInsertRows(QModelIndex(), 0, int(rows.size() - 1));
        std::reverse(rows.begin(), rows.end());
        m_rows = rows + m_rows;
    }
    endInsertRows();
    trim();
}

void FrameTableModel::setLastShownRow(int row)
{
    m_lastShown = qMax(0, row);
    trim();
}

void FrameTableModel::trim()
{
    // A page at a time, not a row per frame.
    const qsizetype keep = qMax<qsizetype>(keptRows, qsizetype(m_lastShown) + pageRows);
    if (m_rows.size() <= keep + pageRows)
        return;
    beginRemoveRows(QModelIndex(), int(keep), int(m_rows.size() - 1));
    m_rows.resize(keep);
    m_rows.squeeze();
    endRemoveRows();
    m_atEnd = false;
}

void FrameTableModel::sort(int column, Qt::SortOrder order)
{
    if (!sortable(column) || order == m_order)
        return;
    m_order = order;
    // The count stays: the same frames in another order.
    const qint64 total = m_total;
    beginResetModel();
    m_rows.clear();
    m_atEnd = !m_store;
    endResetModel();
    if (canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
    if (total >= 0 && !m_atEnd)
        m_total = total;
    emit totalChanged();
}
