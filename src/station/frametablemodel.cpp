// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows, from the pages read and kept.
#include "frametablemodel.h"

#include "stationmissions.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFutureWatcher>
#include <QMap>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// Past this many rows, a page of a filtered archive walks the order's index (see
// ArchiveQuery::manyRows).
constexpr qint64 manyRows = 20000;

// How long committed frames wait for the table's reads at most.
constexpr int committedWaitMs = 1000;

} // namespace

FrameTableModel::FrameTableModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_reader(new FramePageReader(
          [this](const FramePageReader::Request &request) -> PageJob {
              if (!m_store)
                  return {};
              FrameOrder order = m_order;
              order.manyRows = m_total > manyRows;
              return m_store->pageJob(m_filter, order, request.offset, pageRows, request.withCount);
          },
          [this] {
              return FramePageReader::Marks {m_appended, m_live};
          },
          &makeCells, this)),
      m_committedWait(new QTimer(this))
{
    connect(m_reader, &FramePageReader::pageRead, this, &FrameTableModel::pageRead);
    connect(m_reader, &FramePageReader::readEnded, this, [this] {
        if (!m_committed.isEmpty() && isIdle())
            takeCommitted();
    });
    m_committedWait->setSingleShot(true);
    m_committedWait->setInterval(committedWaitMs);
    connect(m_committedWait, &QTimer::timeout, this, &FrameTableModel::takeCommitted);
}

void FrameTableModel::setStore(FrameStore *store)
{
    m_store = store;
    if (m_order.byMission && !sortsBy(Mission)) {
        // A store that cannot keep the mission's order: newest on top, as it starts.
        m_order = FrameOrder();
        m_sortColumn = Time;
        emit orderReset();
    }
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
    ++m_layouts;
    beginResetModel();
    m_cache.clear();
    // A count the store knows at once (in memory) is taken; another is read with the
    // first page.
    const std::optional<qint64> known
        = m_store ? m_store->quickCount(m_filter) : std::optional<qint64>(0);
    m_total = known ? *known : -1;
    m_counting = !known;
    m_countUpTo = -1;
    m_countMissing.clear();
    m_appended = 0;
    m_reader->restart(); // a read still running is for another filter or order
    // Committed before this read starts: it holds those its filter lets through.
    m_committed.clear();
    m_committedWait->stop();
    endResetModel();
    if (m_store && m_total != 0)
        m_reader->askNow(0, m_counting);
    emit totalChanged();
}

void FrameTableModel::pageRead(const FramePageReader::Page &loaded)
{
    const FramePageReader::Request &request = loaded.request;
    const FramePage &page = loaded.page;
    QList<Row> rows = loaded.rows;
    if (m_rowLevel) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].level = m_rowLevel(loaded.decoded.at(i));
    }
    const qint64 appendedAt = loaded.marks.appended;
    const qint64 liveSince = m_live - loaded.marks.live;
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
        m_countUpTo = page.upToId;
        m_countMissing = QSet<qint64>(page.missingIds.cbegin(), page.missingIds.cend());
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
        m_cache.keep(first, std::move(rows));
        if (total > 0 && empty)
            endResetModel();
        else if (total > 0)
            endInsertRows();
        emit totalChanged();
        return;
    }
    if (rows.isEmpty())
        return;
    const qint64 n = rows.size();
    m_cache.keep(first, std::move(rows));
    const qint64 last = qMin(first + n, m_total) - 1;
    if (last >= first)
        emit dataChanged(index(int(first), 0), index(int(last), ColumnCount - 1));
}

void FrameTableModel::shift(qint64 count)
{
    m_cache.shift(count);
    m_reader->shift(count);
    m_appended += count;
}

void FrameTableModel::request(qint64 row) const
{
    if (!m_store || m_counting)
        return;
    m_reader->ask(row, pageRows);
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
    m_cache.keep(offset, std::move(rows));
    if (n > 0)
        emit dataChanged(index(int(offset), 0),
                         index(int(qMin(offset + n, m_total) - 1), ColumnCount - 1));
    const Row *r = findRow(row);
    return r ? r->frame : StoredFrame();
}

bool FrameTableModel::readFrames(QList<int> rows, FramesRead done)
{
    QList<StoredFrame> frames(rows.size());
    // The pages of the rows not held, each read with some rows either side: frames that
    // came in meanwhile move a page by a few rows (FramePage::heldSince).
    constexpr int slack = 64;
    QMap<qint64, QList<qsizetype>> pages; // by first row read: the rows wanted there
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (const Row *r = findRow(rows.at(i)))
            frames[i] = r->frame;
        else if (m_store && rows.at(i) >= 0 && rows.at(i) < m_total)
            pages[qMax<qint64>(0, rows.at(i) - rows.at(i) % pageRows - slack)].append(i);
    }
    if (pages.isEmpty()) {
        done(frames, QString());
        return true;
    }
    QList<std::pair<qint64, PageJob>> jobs;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        jobs.append(
            {it.key(), m_store->pageJob(m_filter, m_order, it.key(), pageRows + 2 * slack, false)});
    const qint64 appended = m_appended;
    const quint64 layouts = m_layouts;
    auto *watcher = new QFutureWatcher<QList<FramePage>>(this);
    connect(watcher, &QFutureWatcher<QList<FramePage>>::finished, this,
            [this, watcher, rows, frames, pages, appended, layouts, done]() mutable {
                watcher->deleteLater();
                const QList<FramePage> read = watcher->result();
                if (layouts != m_layouts) {
                    done({}, tr("le tableau a été relu entre-temps"));
                    return;
                }
                // As pageRead() places a page: the frames that came in on top since, less
                // those the read holds.
                const qint64 since = m_appended - appended;
                qsizetype p = 0;
                for (auto it = pages.cbegin(); it != pages.cend(); ++it, ++p) {
                    const FramePage &page = read.at(p);
                    if (!page.error.isEmpty()) {
                        done({}, page.error);
                        return;
                    }
                    const qint64 held = qMin(page.heldSince, since);
                    for (qsizetype i : it.value()) {
                        const qint64 at = rows.at(i) - it.key() + held;
                        if (at < 0 || at >= page.frames.size()) {
                            done({}, tr("la ligne %1 n'a pas pu être lue").arg(rows.at(i) + 1));
                            return;
                        }
                        frames[i] = page.frames.at(at);
                    }
                }
                done(frames, QString());
            });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [jobs] {
        yieldToWindow();
        QList<FramePage> read;
        for (const auto &[offset, job] : jobs)
            read.append(job());
        return read;
    }));
    return false;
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
    if (const std::shared_ptr<const MissionFrame> mission = StationMissions::frameOf(d)) {
        // The board's type, TM time and status words say nothing of another satellite's
        // frame: its mission and how its parse went, as the frame view words them.
        row.mission = true;
        row.status = 0;
        row.parseError = !mission->error.isEmpty();
        row.reason = QString::fromUtf8(mission->error);
        row.cells[Type] = StationMissions::nameOf(mission->mission);
        row.cells[TmTime].clear();
        row.cells[Status] = row.parseError ? QStringLiteral("parse-error") : tr("ok");
        return row;
    }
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
        if (row->mission && index.column() == TmTime)
            return tr("sans objet");
        if (row->parseError && index.column() == Status)
            return QStringLiteral("parse-error: ") + row->reason;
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
        if (index.column() == Status && (row->status != 0 || row->parseError))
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
    const bool byTime = m_order.by == ArchiveSort::ReceptionTime && !m_order.byMission;
    const bool newestOnTop = byTime && m_order.descending;
    m_live += n;
    if (m_counting) {
        // Counted with the frames the count's read does not hold.
        if (newestOnTop) {
            shift(n);
            std::reverse(rows.begin(), rows.end());
            m_cache.keep(0, std::move(rows));
        }
        return;
    }
    if (newestOnTop) {
        beginInsertRows(QModelIndex(), 0, int(n - 1));
        shift(n);
        std::reverse(rows.begin(), rows.end());
        m_cache.keep(0, std::move(rows));
        m_total += n;
        endInsertRows();
    } else if (byTime) {
        const qint64 first = m_total;
        beginInsertRows(QModelIndex(), int(first), int(first + n - 1));
        m_total += n;
        m_cache.keep(first, std::move(rows));
        endInsertRows();
    } else {
        // Somewhere in another column's order: the rows shown are read again.
        ++m_layouts;
        beginInsertRows(QModelIndex(), int(m_total), int(m_total + n - 1));
        m_total += n;
        endInsertRows();
        m_cache.clear();
        m_reader->forget();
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
    // Not before the count is read: a count read that holds them would count them twice.
    // They are taken once it ends.
    if (m_counting)
        return;
    m_committedWait->stop();
    // Those up to the id the count was read to are in it, but for the ids it did not find;
    // those after are not. A store without such ids: those a row read holds.
    QList<LiveFrame> unread;
    for (const LiveFrame &frame : std::as_const(m_committed)) {
        const qint64 key = frame.stored.key;
        if (m_countUpTo >= 0 ? key > m_countUpTo || m_countMissing.remove(key) : !holds(key))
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
    return m_cache.holds(key);
}

void FrameTableModel::setOwnStation(const QString &station)
{
    m_ownStation = station;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

bool FrameTableModel::sortsBy(int column) const
{
    if (column == Mission)
        return m_store && m_store->sortsByMission();
    return column >= 0 && column < ColumnCount;
}

void FrameTableModel::sort(int column, Qt::SortOrder order)
{
    if (!sortsBy(column))
        return;
    FrameOrder wanted {sortOf(column), order == Qt::DescendingOrder};
    wanted.byMission = column == Mission;
    if (wanted == m_order && column == m_sortColumn)
        return;
    m_order = wanted;
    m_sortColumn = column;
    if (m_counting || !m_store) {
        reload();
        return;
    }
    // The same frames in another order: the count stays, the pages are read again.
    ++m_layouts;
    beginResetModel();
    m_cache.clear();
    m_appended = 0;
    m_reader->restart();
    // Committed before this read starts: it holds those its filter lets through.
    m_committed.clear();
    m_committedWait->stop();
    endResetModel();
}
