// SPDX-License-Identifier: GPL-3.0-or-later
// The archive behind the station's frame store, and the thread that writes to it.
#include "archivestore.h"

#include "stationmissions.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Past this many frames a filter selects, a page walks its order's index: sorting them all
// for each page would take longer than skipping those the filter leaves out.
constexpr qint64 manyRows = 20000;

// How far below the bound a commit of another writer may still be under way: a few of its
// largest batches.
constexpr qint64 recentIds = 20000;

// How long a read off the window's thread waits for the frames queued before it to be
// committed: a commit waiting for a lock or a lost server does not hold it up for long.
constexpr int flushWaitMs = 2000;

StoredFrame storedOf(const ArchivedFrame &f)
{
    return StoredFrame {f.raw, f.station, f.input, f.position, f.receptionId};
}

// The same reception: the fields the table shows it by.
bool sameReception(const StoredFrame &a, const StoredFrame &b)
{
    return a.raw.hasReception == b.raw.hasReception && a.raw.receptionMs == b.raw.receptionMs
        && a.position == b.position && a.raw.text == b.raw.text && a.input == b.input
        && a.station == b.station;
}

// Newest first, as the archive pages: timed before untimed, later times first.
bool newerThan(const StoredFrame &a, const StoredFrame &b)
{
    if (a.raw.hasReception != b.raw.hasReception)
        return a.raw.hasReception;
    return a.raw.hasReception && a.raw.receptionMs > b.raw.receptionMs;
}

} // namespace

namespace {

// Returns once what was queued before is committed (or tried), at most `timeoutMs` later.
void flush(const std::weak_ptr<LiveArchiveThread> &weak, int timeoutMs)
{
    if (const std::shared_ptr<LiveArchiveThread> writer = weak.lock())
        writer->flush(timeoutMs);
}

} // namespace

ArchiveFrameStore::ArchiveFrameStore() = default;

ArchiveFrameStore::~ArchiveFrameStore()
{
    QString error;
    finishWriting(&error);
}

bool ArchiveFrameStore::open(const QString &target, QString *error)
{
    m_target = target;
    // An existing file is read as it is: an older layout is brought up to date by the
    // writer, never on the window's thread.
    return m_archive.open(target, error,
                          QFileInfo::exists(target) ? Archive::Access::ReadOnly
                                                    : Archive::Access::ReadWrite);
}

void ArchiveFrameStore::openLive(const QString &target, const QString &station, int commitMs,
                                 int busyTimeoutMs, LiveArchiveWriter::Reporter report)
{
    m_target = target;
    LiveArchiveWriter::Settings settings;
    settings.target = target;
    settings.station = station;
    settings.commitMs = commitMs;
    settings.busyTimeoutMs = busyTimeoutMs;
    m_writer = std::make_shared<LiveArchiveThread>(settings, std::move(report));
    QString ignored;
    m_writer->start(false, &ignored);
    // An existing archive is read at once, even while another program writes to it; a
    // new one once the writer has made it.
    if (target.startsWith(QLatin1String("postgres")) || QFileInfo::exists(target))
        m_archive.open(target, &ignored, Archive::Access::ReadOnly);
}

std::function<bool()> ArchiveFrameStore::writerOpening() const
{
    std::weak_ptr<LiveArchiveThread> writer = m_writer;
    return [writer] {
        const std::shared_ptr<LiveArchiveThread> thread = writer.lock();
        return thread && !thread->hasTriedOpening();
    };
}

bool ArchiveFrameStore::reader()
{
    QString moved;
    // Another file at the path: read in place of the one opened.
    const bool replaced = m_archive.isOpen() && !m_archive.isStillAtPath(&moved);
    if (replaced)
        m_archive.close();
    if (m_archive.isOpen())
        return true;
    if (replaced && !m_writer) {
        QString error;
        if (m_archive.open(m_target, &error, Archive::Access::ReadOnly))
            return true;
        m_error = error;
        return false;
    }
    // The reads, on this thread's connection of their own, once the writer has made or
    // brought up to date the layout.
    if (!m_writer || !m_writer->isOpen())
        return false;
    QString error;
    if (m_archive.open(m_target, &error, Archive::Access::ReadOnly))
        return true;
    m_error = error;
    return false;
}

bool ArchiveFrameStore::finishWriting(QString *error, qsizetype *unwritten, int waitMs,
                                      LiveArchiveWriter::Outcome *finished)
{
    if (!m_writer)
        return true;
    const LiveArchiveWriter::Outcome outcome = m_writer->finish(waitMs);
    if (finished)
        *finished = outcome;
    // Jobs still holding the writer see it ended; it goes with the last of them.
    m_writer.reset();
    dropWritten();
    if (unwritten)
        *unwritten = qsizetype(outcome.lost);
    if (outcome.lost > 0) {
        m_error = outcome.error;
        *error = outcome.error;
        return false;
    }
    return true;
}

void ArchiveFrameStore::sayEnd(const LiveArchiveWriter::Outcome &outcome) const
{
    if (outcome.spooled > 0)
        std::fprintf(
            stderr,
            "quendal-station: archive: %lld frames not written yet (%s); kept in %s, "
            "written by the next run to this archive\n",
            static_cast<long long>(outcome.spooled),
            qPrintable(outcome.error.isEmpty() ? QStringLiteral("earlier run") : outcome.error),
            qPrintable(outcome.spoolPath));
    if (outcome.lost > 0)
        std::fprintf(stderr,
                     "quendal-station: archive %s: %lld frames received kept neither in it nor "
                     "in its spool: %s\n",
                     qPrintable(description()), static_cast<long long>(outcome.lost),
                     qPrintable(outcome.error));
}

ArchiveQuery ArchiveFrameStore::query(const FrameFilter &filter)
{
    ArchiveQuery q;
    q.sinceMs = filter.sinceMs;
    q.untilMs = filter.untilMs;
    q.callsign = filter.callsign;
    q.status = filter.status;
    q.station = filter.station;
    StationMissions::sourcesOf(filter.mission, &q.sources, &q.sourcesExcluded);
    // The archive's status words are the board's reading: a mission's frame shows none of
    // them in the table, so a board word selects the board's frames alone.
    if (!filter.status.isEmpty() && filter.status != QLatin1String("ok")
        && filter.status != QLatin1String("parse-error") && filter.mission.isEmpty())
        StationMissions::sourcesOf(StationMissions::boardName(), &q.sources, &q.sourcesExcluded);
    return q;
}

qsizetype ArchiveFrameStore::unwritten() const
{
    return qsizetype(m_unwritten.size());
}

qint64 ArchiveFrameStore::boundRead()
{
    const LiveArchiveWriter::Committed committed
        = m_writer ? m_writer->committed() : LiveArchiveWriter::Committed();
    m_readUpTo = committed.upToId >= 0 ? std::optional<qint64>(committed.upToId) : std::nullopt;
    return committed.frames;
}

ArchiveQuery ArchiveFrameStore::boundedQuery(const FrameFilter &filter) const
{
    ArchiveQuery q = query(filter);
    q.upToId = m_readUpTo;
    return q;
}

void ArchiveFrameStore::dropWritten()
{
    dropWritten(m_writer ? m_writer->committed().frames : 0);
}

void ArchiveFrameStore::dropWritten(qint64 written)
{
    if (!m_writer) {
        m_unwritten.clear();
        return;
    }
    while (!m_unwritten.empty() && m_unwritten.front().sequence <= written)
        m_unwritten.pop_front();
}

bool ArchiveFrameStore::append(StoredFrame &frame, const DecodedFrame &decoded)
{
    m_countFilter.reset();
    if (!m_writer) {
        m_error = QStringLiteral("the archive is not open for writing");
        return false;
    }
    // A mission's frame goes with its values, parsed once here and kept for the panels.
    const std::shared_ptr<const MissionFrame> mission = StationMissions::frameOf(decoded);
    m_writer->add(decoded, frame.input, frame.position, mission.get());
    m_unwritten.push_back(Unwritten {++m_sequence, frame});
    dropWritten();
    return true;
}

qint64 ArchiveFrameStore::count(const FrameFilter &filter)
{
    if (const std::optional<qint64> known = quickCount(filter))
        return *known;
    flush(m_writer, flushWaitMs);
    if (!reader()) {
        // Not open yet: the frames received so far.
        dropWritten();
        return qint64(
            std::count_if(m_unwritten.cbegin(), m_unwritten.cend(),
                          [&filter](const Unwritten &u) { return filter.matches(u.frame); }));
    }
    QString error;
    const qint64 n = m_archive.quickCount(query(filter), &error);
    if (n < 0) {
        m_error = error;
        return n;
    }
    m_countFilter = filter;
    m_count = n;
    return n;
}

std::optional<qint64> ArchiveFrameStore::quickCount(const FrameFilter &filter)
{
    if (m_countFilter && *m_countFilter == filter)
        return m_count;
    return std::nullopt;
}

CountJob ArchiveFrameStore::countJob(const FrameFilter &filter)
{
    const QString target = m_target;
    const ArchiveQuery q = query(filter);
    const std::weak_ptr<LiveArchiveThread> writer = m_writer;
    return [target, q, writer]() -> qint64 {
        // Frames received before the count is asked are in it.
        flush(writer, flushWaitMs);
        Archive archive;
        QString error;
        if (!archive.open(target, &error, Archive::Access::ReadOnly))
            return -1;
        return archive.quickCount(q, &error);
    };
}

QList<StoredFrame> ArchiveFrameStore::newestAfter(const FrameFilter &filter,
                                                  const StoredFrame *after, int limit)
{
    std::optional<ArchiveKey> key;
    // A frame received live has no reception id: the page starts at its time, and the
    // frames of that time up to it are skipped.
    constexpr int sameTimeSlack = 32;
    const bool fromTime = after && after->key <= 0;
    if (after) {
        key = ArchiveKey {after->raw.hasReception, after->raw.receptionMs,
                          fromTime ? std::numeric_limits<qint64>::max() : after->key};
    }
    QString error;
    const qint64 written = boundRead();
    const QList<ArchivedFrame> page = reader()
        ? m_archive.newestPage(boundedQuery(filter), key, fromTime ? limit + sameTimeSlack : limit,
                               &error)
        : QList<ArchivedFrame>();
    if (!error.isEmpty())
        m_error = error;
    QList<StoredFrame> out;
    out.reserve(page.size());
    qsizetype first = 0;
    if (fromTime) {
        qsizetype sameTime = 0;
        while (sameTime < page.size() && page.at(sameTime).raw.receptionMs == after->raw.receptionMs
               && page.at(sameTime).raw.hasReception == after->raw.hasReception)
            ++sameTime;
        for (qsizetype i = 0; i < sameTime; ++i) {
            if (sameReception(storedOf(page.at(i)), *after)) {
                first = i + 1;
                break;
            }
        }
        if (after->raw.hasReception && first == 0)
            first = sameTime; // not written yet: the frames of its time are shown already
    }
    for (qsizetype i = first; i < page.size() && out.size() < limit; ++i)
        out.append(storedOf(page.at(i)));

    // Frames received and not in the read come in from memory, in their place.
    dropWritten(written);
    if (!m_unwritten.empty()) {
        QList<StoredFrame> recent;
        for (auto it = m_unwritten.rbegin(); it != m_unwritten.rend(); ++it) {
            if ((!after || newerThan(*after, it->frame)) && filter.matches(it->frame))
                recent.append(it->frame);
        }
        std::stable_sort(recent.begin(), recent.end(), newerThan);
        QList<StoredFrame> merged;
        qsizetype a = 0, b = 0;
        while (merged.size() < limit && (a < recent.size() || b < out.size())) {
            if (b >= out.size() || (a < recent.size() && !newerThan(out.at(b), recent.at(a)))) {
                merged.append(recent.at(a++));
            } else {
                merged.append(out.at(b++));
            }
        }
        out = merged;
    }
    return out;
}

QList<StoredFrame> ArchiveFrameStore::oldestAfter(const FrameFilter &filter,
                                                  const StoredFrame *after, qint64 offset,
                                                  int limit)
{
    QString error;
    QList<StoredFrame> out;
    const qint64 written = boundRead();
    // From a timed frame on, the reception-time index from its time: what OFFSET would
    // step over (a second for the millionth row) is never read. The archive's ordered
    // read filters by time only: with a callsign or status, an OFFSET page.
    if (!reader()) {
        // Not open yet: the frames received so far, below.
    } else if (after && after->raw.hasReception && filter.callsign.isEmpty()
               && filter.status.isEmpty() && filter.mission.isEmpty()) {
        ArchiveQuery q = boundedQuery(filter);
        const qint64 at = after->raw.receptionMs;
        q.sinceMs = filter.sinceMs ? qMax(*filter.sinceMs, at) : at;
        bool passed = false; // `after` is among the frames of its time read so far
        m_archive.read(
            q,
            [&](const ArchivedFrame &f) {
                const StoredFrame s = storedOf(f);
                if (s.raw.receptionMs != at)
                    out.append(s);
                else if (after->key > 0)
                    (s.key > after->key ? out.append(s) : void());
                else if (passed)
                    out.append(s);
                else
                    passed = sameReception(s, *after);
                return out.size() < limit;
            },
            &error);
    } else {
        const QList<ArchivedFrame> page
            = m_archive.page(boundedQuery(filter), offset, limit, &error);
        for (const ArchivedFrame &f : page)
            out.append(storedOf(f));
    }
    if (!error.isEmpty())
        m_error = error;
    // The end of the archive: frames received and not in the read follow.
    dropWritten(written);
    if (out.size() < limit && !m_unwritten.empty()) {
        const StoredFrame *last = out.isEmpty() ? after : &out.constLast();
        QList<StoredFrame> recent;
        for (const Unwritten &u : m_unwritten) {
            const StoredFrame &f = u.frame;
            if ((!last || newerThan(f, *last)) && filter.matches(f))
                recent.append(f);
        }
        std::stable_sort(
            recent.begin(), recent.end(),
            [](const StoredFrame &a, const StoredFrame &b) { return newerThan(b, a); });
        for (qsizetype i = 0; i < recent.size() && out.size() < limit; ++i)
            out.append(recent.at(i));
    }
    return out;
}

SeriesJob ArchiveFrameStore::seriesJob(const FrameFilter &filter, const QByteArrayList &columns,
                                       int buckets)
{
    const QString target = m_target;
    const ArchiveQuery q = query(filter);
    const std::weak_ptr<LiveArchiveThread> writer = m_writer;
    return [target, q, filter, columns, buckets, writer] {
        // The frames received before the read was asked are in it.
        flush(writer, flushWaitMs);
        // A connection of its own: Qt SQL connections stay on the thread that made them.
        SeriesData data;
        Archive archive;
        if (!archive.open(target, &data.error, Archive::Access::ReadOnly))
            return data;
        if (StationMissions::hasMissionColumn(columns))
            return StationMissions::archiveSeries(archive, q, filter, columns);
        // One query for every column; without a plot width, every frame.
        ArchiveSeries read = archive.plotSeries(
            q, columns, buckets > 0 ? buckets : std::numeric_limits<int>::max() / 2, &data.error);
        data.times = std::move(read.times);
        data.values = std::move(read.values);
        data.values.resize(columns.size());
        if (read.decimated) {
            data.decimated = true;
            data.drawn = std::move(read.points);
            data.drawnBuckets = buckets;
            data.firstMs = read.firstMs;
            data.lastMs = read.lastMs;
        }
        return data;
    };
}

PageJob ArchiveFrameStore::pageJob(const FrameFilter &filter, const FrameOrder &order,
                                   qint64 offset, int limit, bool withCount)
{
    const QString target = m_target;
    const ArchiveQuery q = query(filter);
    const std::weak_ptr<LiveArchiveThread> weak = m_writer;
    const qint64 handed = m_sequence;
    const bool postgres = target.startsWith(QLatin1String("postgres"));
    return [=] {
        FramePage page;
        // The frames handed on before the job was made are in the read.
        flush(weak, flushWaitMs);
        std::optional<LiveArchiveWriter::Committed> committed;
        if (const std::shared_ptr<LiveArchiveThread> writer = weak.lock())
            committed = writer->committed();
        // Frames handed on after the job that the read holds (committed meanwhile), or,
        // negative, those handed on before it that it lacks (not committed in time: a
        // locked archive): the read holds the frames the writer has committed.
        page.heldSince = committed ? committed->frames - handed : 0;
        Archive archive;
        if (!archive.open(target, &page.error, Archive::Access::ReadOnly)) {
            // Not made yet (the writer makes it): nothing in it.
            if (!QFileInfo::exists(target) && !target.startsWith(QLatin1String("postgres"))) {
                page.error.clear();
                page.count = withCount ? 0 : -1;
            }
            return page;
        }
        // The count and its page from one snapshot, of the receptions up to one id: those
        // after it, this station's and others', come from memory and from the feed.
        if (!archive.beginSnapshot(&page.error))
            return page;
        ArchiveQuery bounded = q;
        // Without a writer, or before it opened the archive (none of its frames in it
        // then), every reception committed.
        const qint64 highest = archive.highestReception(&page.error);
        page.upToId = committed && committed->upToId >= 0 ? committed->upToId : highest;
        // A bound with nothing past it is left out: it would cost each row the read steps
        // over a look at its id (a tenth of a second a million rows).
        if (page.upToId >= 0 && highest > page.upToId)
            bounded.upToId = page.upToId;
        if (page.error.isEmpty()) {
            ArchiveQuery pageQuery = bounded;
            pageQuery.manyRows = order.manyRows;
            if (withCount) {
                page.count = archive.quickCount(bounded, &page.error);
                pageQuery.manyRows = page.count > manyRows;
                // PostgreSQL gives ids out before their commit: another writer's commit
                // under way, below the bound, is not in the count.
                if (postgres && page.upToId > 0)
                    page.missingIds = archive.missingReceptionIds(
                        qMax<qint64>(0, page.upToId - recentIds), page.upToId, &page.error);
            }
            const QList<ArchivedFrame> rows = archive.sortedPage(
                pageQuery, order.by, order.descending, offset, limit, &page.error);
            page.frames.reserve(rows.size());
            for (const ArchivedFrame &f : rows)
                page.frames.append(storedOf(f));
        }
        archive.endSnapshot();
        return page;
    };
}

QList<FrameHearing> ArchiveFrameStore::hearings(const StoredFrame &frame)
{
    QList<FrameHearing> out;
    // A frame not read back (just received, not committed) is known by no id yet.
    if (frame.key <= 0 || !reader())
        return out;
    QString error;
    for (const ArchiveHearing &h : m_archive.hearings(frame.key, &error))
        out.append(FrameHearing {h.station, h.firstMs, h.receptions});
    if (!error.isEmpty())
        m_error = error;
    return out;
}

qint64 ArchiveFrameStore::highestReception()
{
    if (!reader())
        return -1;
    QString error;
    return m_archive.highestReception(&error);
}

QList<ArchiveActivity> ArchiveFrameStore::activity(qint64 sinceMs, qint64 upToId)
{
    if (!reader())
        return {};
    QString error;
    return m_archive.activity(sinceMs, upToId, &error);
}
