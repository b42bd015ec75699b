// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows, and the pages read from the store on a worker thread.
#include "frametablemodel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace {

// The pages asked for and not read yet: those asked for last are the rows shown, the
// others were scrolled past.
constexpr int queuedPages = 6;

// Past this many rows, a page of a filtered archive walks the order's index (see
// ArchiveQuery::manyRows).
constexpr qint64 manyRows = 20000;

// How long committed frames wait for the table's reads at most.
constexpr int committedWaitMs = 1000;

} // namespace

FrameTableModel::FrameTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_committedWait(new QTimer(this))
{
    m_committedWait->setSingleShot(true);
    m_committedWait->setInterval(committedWaitMs);
    connect(m_committedWait, &QTimer::timeout, this, &FrameTableModel::takeCommitted);
}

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

ArchiveSort FrameTableModel::sortOf(int column)
{
    switch (column) {
    case Station:
        return ArchiveSort::Station;
    case Source:
        return ArchiveSort::Source;
    case Destination:
        return ArchiveSort::Destination;
    case Path:
        return ArchiveSort::Path;
    case Type:
        return ArchiveSort::Type;
    case TmTime:
        return ArchiveSort::TmTime;
    case Status:
        return ArchiveSort::Status;
    default:
        return ArchiveSort::ReceptionTime;
    }
}

void FrameTableModel::reload()
{
    beginResetModel();
    m_chunks.clear();
    m_keptRows = 0;
    // A count the store knows at once (in memory) is taken; another is read with the
    // first page.
    const std::optional<qint64> known
        = m_store ? m_store->quickCount(m_filter) : std::optional<qint64>(0);
    m_total = known ? *known : -1;
    m_counting = !known;
    m_appended = 0;
    ++m_generation; // a read still running is for another filter or order
    m_queue.clear();
    // Committed before this read starts: it holds those its filter lets through.
    m_committed.clear();
    m_committedWait->stop();
    endResetModel();
    if (m_store && m_total != 0) {
        m_queue.append({0, m_counting});
        startNext();
    }
    emit totalChanged();
}

void FrameTableModel::startNext()
{
    if (m_running || m_queue.isEmpty() || !m_store)
        return;
    const Request request = m_queue.takeLast();
    m_running = true;
    m_runningRequest = request;
    m_runningGeneration = m_generation;
    const int generation = m_generation;
    const qint64 appendedAt = m_appended;
    const qint64 liveAt = m_live;
    FrameOrder order = m_order;
    order.manyRows = m_total > manyRows;
    const PageJob job
        = m_store->pageJob(m_filter, order, request.offset, pageRows, request.withCount);
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this,
            [this, watcher, generation, appendedAt, liveAt, request] {
                watcher->deleteLater();
                m_running = false;
                if (generation == m_generation) {
                    Loaded loaded = watcher->result();
                    if (m_rowLevel) {
                        for (qsizetype i = 0; i < loaded.rows.size(); ++i)
                            loaded.rows[i].level = m_rowLevel(loaded.decoded.at(i));
                    }
                    pageRead(request, appendedAt, m_live - liveAt, loaded.page,
                             std::move(loaded.rows));
                }
                startNext();
                if (!m_committed.isEmpty() && isIdle())
                    takeCommitted();
            });
    // The rows' texts are made there too: the window's thread only takes them.
    watcher->setFuture(QtConcurrent::run(storeReaders(), [job] {
        yieldToWindow();
        Loaded loaded;
        loaded.page = job();
        loaded.rows.reserve(loaded.page.frames.size());
        loaded.decoded.reserve(loaded.page.frames.size());
        for (const StoredFrame &frame : std::as_const(loaded.page.frames)) {
            loaded.decoded.append(decodeFrame(frame.raw));
            loaded.rows.append(makeCells(frame, loaded.decoded.constLast()));
        }
        return loaded;
    }));
}

void FrameTableModel::pageRead(const Request &request, qint64 appendedAt, qint64 liveSince,
                               const FramePage &page, QList<Row> rows)
{
    if (!page.error.isEmpty())
        emit readFailed(page.error);
    // Frames that came in on top since the read was asked move its rows down, but for
    // those the read holds already.
    const qint64 since = m_appended - appendedAt;
    const qint64 held = qMin(page.heldSince, since);
    qint64 first = request.offset + since - held;
    if (first < 0) {
        rows.remove(0, qMin<qint64>(rows.size(), -first));
        first = 0;
    }
    if (request.withCount) {
        m_counting = false;
        const qint64 counted = page.count < 0 ? qint64(page.frames.size()) : page.count;
        // With the frames that came in after the read was asked, but for those it holds.
        const qint64 total = counted + liveSince - qMin(page.heldSince, liveSince);
        // Into an empty table, a reset: Qt's headers then size their sections in one
        // pass, where an insertion walks each of them (some 0.2 s for 10 million rows).
        const bool empty = rowCount() == 0;
        if (total > 0 && empty)
            beginResetModel();
        else if (total > 0)
            beginInsertRows(QModelIndex(), 0, int(qMin<qint64>(total, INT_MAX) - 1));
        m_total = total;
        keep(first, rows);
        if (total > 0 && empty)
            endResetModel();
        else if (total > 0)
            endInsertRows();
        emit totalChanged();
        return;
    }
    if (rows.isEmpty())
        return;
    keep(first, rows);
    const qint64 last = qMin(first + rows.size(), m_total) - 1;
    if (last >= first)
        emit dataChanged(index(int(first), 0), index(int(last), ColumnCount - 1));
}

const FrameTableModel::Row *FrameTableModel::findRow(qint64 row) const
{
    auto it = m_chunks.upperBound(row);
    if (it == m_chunks.cbegin())
        return nullptr;
    --it;
    const qint64 at = row - it.key();
    if (at >= it->rows.size())
        return nullptr;
    it->used = ++m_clock;
    return &it->rows.at(at);
}

void FrameTableModel::keep(qint64 first, QList<Row> rows)
{
    if (rows.isEmpty())
        return;
    const qint64 end = first + rows.size();
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        if (it.key() < end && it.key() + it->rows.size() > first) {
            m_keptRows -= it->rows.size();
            it = m_chunks.erase(it);
        } else {
            ++it;
        }
    }
    m_keptRows += rows.size();
    m_chunks.insert(first, Chunk {std::move(rows), ++m_clock});
    while (m_keptRows > keptRows && m_chunks.size() > 1) {
        auto oldest = m_chunks.begin();
        for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
            if (it->used < oldest->used)
                oldest = it;
        }
        m_keptRows -= oldest->rows.size();
        m_chunks.erase(oldest);
    }
}

void FrameTableModel::shift(qint64 count)
{
    QMap<qint64, Chunk> moved;
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it)
        moved.insert(it.key() + count, std::move(*it));
    m_chunks = std::move(moved);
    for (Request &r : m_queue)
        r.offset += count;
    m_appended += count;
}

void FrameTableModel::request(qint64 row) const
{
    if (!m_store || m_counting)
        return;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const Request r = m_queue.at(i);
        if (row >= r.offset && row < r.offset + pageRows) {
            m_queue.move(i, m_queue.size() - 1); // asked again: read sooner
            return;
        }
    }
    if (m_running && m_runningGeneration == m_generation && row >= m_runningRequest.offset
        && row < m_runningRequest.offset + pageRows)
        return;
    m_queue.append({row - row % pageRows, false});
    if (m_queue.size() > queuedPages)
        m_queue.removeFirst();
    // Not from the view's painting: once it is done.
    if (!m_running)
        QTimer::singleShot(0, const_cast<FrameTableModel *>(this), &FrameTableModel::startNext);
}

StoredFrame FrameTableModel::frameAt(int row)
{
    if (const Row *r = findRow(row))
        return r->frame;
    if (!m_store || row < 0 || row >= m_total)
        return StoredFrame();
    const qint64 offset = row - row % pageRows;
    const FramePage page = m_store->pageJob(m_filter, m_order, offset, pageRows, false)();
    QList<Row> rows;
    for (const StoredFrame &frame : page.frames)
        rows.append(makeRow(frame));
    const qsizetype n = rows.size();
    keep(offset, std::move(rows));
    if (n > 0)
        emit dataChanged(index(int(offset), 0),
                         index(int(qMin(offset + n, m_total) - 1), ColumnCount - 1));
    const Row *r = findRow(row);
    return r ? r->frame : StoredFrame();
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
    Row row = makeCells(frame, d);
    if (m_rowLevel)
        row.level = m_rowLevel(d);
    return row;
}

FrameTableModel::Row FrameTableModel::makeCells(const StoredFrame &frame, const DecodedFrame &d)
{
    Row row;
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
    if (parent.isValid() || m_total < 0)
        return 0;
    return int(qMin<qint64>(m_total, std::numeric_limits<int>::max()));
}

int FrameTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FrameTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Row *row = findRow(index.row());
    if (!row) {
        switch (role) {
        case Qt::DisplayRole:
            request(index.row());
            return index.column() == Time ? tr("…") : QString();
        case LoadedRole:
            return false;
        case Qt::ForegroundRole:
            return QBrush(QColor(0x80, 0x80, 0x80));
        default:
            return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return row->cells[index.column()];
    case Qt::ToolTipRole:
        if (index.column() == Station && !m_ownStation.isEmpty()
            && row->frame.station == m_ownStation)
            return tr("%1 (cette station)").arg(row->cells[Station]);
        return row->cells[index.column()];
    case SortRole:
        if (index.column() == Time)
            return row->frame.raw.hasReception ? row->frame.raw.receptionMs
                                               : std::numeric_limits<qint64>::min();
        return row->cells[index.column()];
    case LoadedRole:
        return true;
    case Qt::ForegroundRole:
        if (row->level > 0)
            return QBrush(Qt::black);
        if (index.column() == Status && row->status != 0)
            return QBrush(QColor(0xb0, 0x30, 0x20));
        return QVariant();
    case Qt::BackgroundRole:
        if (row->level > 0 && m_levelColour)
            return QBrush(m_levelColour(row->level));
        return QVariant();
    case LevelRole:
        return row->level;
    case Qt::FontRole:
        if (!m_ownStation.isEmpty() && row->frame.station == m_ownStation) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::AccessibleDescriptionRole:
        if (index.column() == Station)
            return !m_ownStation.isEmpty() && row->frame.station == m_ownStation
                ? tr("reçue par cette station")
                : tr("reçue par une autre station");
        return QVariant();
    case FrameRole:
        return QVariant::fromValue(index.row());
    default:
        return QVariant();
    }
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::ToolTipRole) {
        // What a click sorts by, where it is not the text shown.
        switch (section) {
        case Source:
        case Destination:
            return tr("Trie par indicatif, puis par SSID");
        case Status:
            return tr("Trie par l'état que la trame montre elle-même");
        default:
            return tr("Trie toutes les trames par cette colonne");
        }
    }
    if (role != Qt::DisplayRole)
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

void FrameTableModel::framesAppended(const QList<LiveFrame> &frames)
{
    QList<Row> rows;
    for (const LiveFrame &frame : frames) {
        if (m_filter.matches(frame.stored, frame.decoded))
            rows.append(makeRow(frame.stored, frame.decoded));
    }
    if (rows.isEmpty())
        return;
    const qint64 n = rows.size();
    const bool newestOnTop = m_order.by == ArchiveSort::ReceptionTime && m_order.descending;
    m_live += n;
    if (m_counting) {
        // Counted with the frames the count's read does not hold.
        if (newestOnTop) {
            shift(n);
            std::reverse(rows.begin(), rows.end());
            keep(0, std::move(rows));
        }
        return;
    }
    if (newestOnTop) {
        beginInsertRows(QModelIndex(), 0, int(n - 1));
        shift(n);
        std::reverse(rows.begin(), rows.end());
        keep(0, std::move(rows));
        m_total += n;
        endInsertRows();
    } else if (m_order.by == ArchiveSort::ReceptionTime) {
        const qint64 first = m_total;
        beginInsertRows(QModelIndex(), int(first), int(first + n - 1));
        m_total += n;
        keep(first, std::move(rows));
        endInsertRows();
    } else {
        // Somewhere in another column's order: the rows shown are read again.
        beginInsertRows(QModelIndex(), int(m_total), int(m_total + n - 1));
        m_total += n;
        endInsertRows();
        m_chunks.clear();
        m_keptRows = 0;
        m_queue.clear();
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

void FrameTableModel::framesCommitted(const QList<LiveFrame> &frames)
{
    m_committed += frames;
    if (isIdle())
        takeCommitted();
    else if (!m_committedWait->isActive())
        m_committedWait->start();
}

void FrameTableModel::takeCommitted()
{
    m_committedWait->stop();
    QList<LiveFrame> unread;
    for (const LiveFrame &frame : std::as_const(m_committed)) {
        if (!holds(frame.stored.key))
            unread.append(frame);
    }
    m_committed.clear();
    if (unread.isEmpty())
        return;
    framesAppended(unread);
    emit totalChanged();
}

bool FrameTableModel::holds(qint64 key) const
{
    for (const Chunk &chunk : m_chunks) {
        for (const Row &row : chunk.rows) {
            if (row.frame.key == key)
                return true;
        }
    }
    return false;
}

void FrameTableModel::setOwnStation(const QString &station)
{
    m_ownStation = station;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void FrameTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    const FrameOrder wanted {sortOf(column), order == Qt::DescendingOrder};
    if (wanted == m_order && column == m_sortColumn)
        return;
    m_order = wanted;
    m_sortColumn = column;
    if (m_counting || !m_store) {
        reload();
        return;
    }
    // The same frames in another order: the count stays, the pages are read again.
    beginResetModel();
    m_chunks.clear();
    m_keptRows = 0;
    m_appended = 0;
    ++m_generation;
    m_queue.clear();
    // Committed before this read starts: it holds those its filter lets through.
    m_committed.clear();
    m_committedWait->stop();
    endResetModel();
}
