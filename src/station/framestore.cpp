// SPDX-License-Identifier: GPL-3.0-or-later
// The filter, the measurement columns and the in-memory store.
#include "framestore.h"

#include "fieldcatalogue.h"
#include "stationmissions.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

bool timedBefore(const StoredFrame &a, const StoredFrame &b)
{
    // Untimed frames first, then by reception time.
    if (a.raw.hasReception != b.raw.hasReception)
        return !a.raw.hasReception;
    return a.raw.hasReception && a.raw.receptionMs < b.raw.receptionMs;
}

} // namespace

namespace {

QThreadPool *readers = nullptr;

void endReads()
{
    readers->clear();
    readers->waitForDone();
}

} // namespace

QThreadPool *storeReaders()
{
    static QThreadPool *pool = [] {
        readers = new QThreadPool;
        // The reads still running end with the application, not after main() returns:
        // they use the decoder's tables, statics that go before a static pool would.
        qAddPostRoutine(endReads);
        return readers;
    }();
    return pool;
}

void yieldToWindow()
{
#ifdef Q_OS_LINUX
    thread_local bool done = false;
    if (!done) {
        // A nice value is per thread on Linux: the process's other threads keep theirs.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
        done = true;
    }
#endif
}

double columnValue(const DecodedFrame &frame, QByteArrayView column)
{
    const Field *field = findField(column);
    if (!field)
        field = StationMissions::findField(column);
    if (!field)
        return std::numeric_limits<double>::quiet_NaN();
    return StationMissions::measure(*field, frame);
}

bool FrameFilter::matches(const StoredFrame &frame, const DecodedFrame &decoded) const
{
    if (sinceMs || untilMs) {
        if (!frame.raw.hasReception)
            return false;
        if (sinceMs && frame.raw.receptionMs < *sinceMs)
            return false;
        if (untilMs && frame.raw.receptionMs > *untilMs)
            return false;
    }
    if (!station.isEmpty() && frame.station != station)
        return false;
    if (!callsign.isEmpty()) {
        const CallsignPattern pattern = CallsignPattern::parse(callsign);
        if (!pattern.matches(decoded.source) && !pattern.matches(decoded.destination))
            return false;
    }
    if (!mission.isEmpty() && StationMissions::nameOf(decoded) != mission)
        return false;
    if (!status.isEmpty()) {
        // A mission's frame by its own parse: ok or parse-error, never a board's word.
        if (const std::shared_ptr<const MissionFrame> m = StationMissions::frameOf(decoded))
            return status == QLatin1String("ok")
                ? m->error.isEmpty()
                : status == QLatin1String("parse-error") && !m->error.isEmpty();
        const quint32 flags = decoded.status | frame.raw.flags;
        if (status == QLatin1String("ok"))
            return flags == 0;
        const quint32 flag = statusFlag(status.toLatin1());
        return flag != 0 && (flags & flag) != 0;
    }
    return true;
}

bool FrameFilter::matches(const StoredFrame &frame) const
{
    if (callsign.isEmpty() && status.isEmpty() && mission.isEmpty()) {
        static const DecodedFrame none {};
        return matches(frame, none);
    }
    return matches(frame, decodeFrame(frame.raw));
}

bool MemoryFrameStore::append(StoredFrame &frame, const DecodedFrame &)
{
    return append(frame);
}

bool MemoryFrameStore::append(StoredFrame &frame)
{
    frame.key = m_frames.size() + 1;
    m_frames.append(frame);
    return true;
}

const QList<qint32> &MemoryFrameStore::order(const FrameFilter &filter)
{
    const bool sameFilter = m_orderSize >= 0 && filter == m_orderFilter;
    if (!sameFilter) {
        m_order.clear();
        m_orderSize = 0;
        m_orderFilter = filter;
    }
    // Frames that arrived since: each in its place, at the end for a live pass.
    for (qsizetype i = m_orderSize; i < m_frames.size(); ++i) {
        const StoredFrame &f = m_frames.at(i);
        if (!filter.matches(f))
            continue;
        if (m_order.isEmpty() || !timedBefore(f, m_frames.at(m_order.constLast()))) {
            m_order.append(qint32(i));
        } else {
            const auto at = std::upper_bound(
                m_order.begin(), m_order.end(), f,
                [this](const StoredFrame &a, qint32 b) { return timedBefore(a, m_frames.at(b)); });
            m_order.insert(at, qint32(i));
        }
    }
    m_orderSize = m_frames.size();
    return m_order;
}

qint64 MemoryFrameStore::count(const FrameFilter &filter)
{
    return order(filter).size();
}

CountJob MemoryFrameStore::countJob(const FrameFilter &filter)
{
    const qint64 n = count(filter);
    return [n] {
        return n;
    };
}

QList<StoredFrame> MemoryFrameStore::newestAfter(const FrameFilter &filter,
                                                 const StoredFrame *after, int limit)
{
    const QList<qint32> &o = order(filter);
    // The order is by (timed, reception time, arrival): `after` is found by halving.
    qsizetype end = o.size();
    if (after && after->key > 0 && after->key <= m_frames.size()) {
        const qint32 at = qint32(after->key - 1);
        const auto it = std::lower_bound(o.begin(), o.end(), at, [this](qint32 a, qint32 b) {
            const StoredFrame &fa = m_frames.at(a), &fb = m_frames.at(b);
            if (timedBefore(fa, fb))
                return true;
            if (timedBefore(fb, fa))
                return false;
            return a < b;
        });
        end = it - o.begin();
    }
    QList<StoredFrame> out;
    for (qsizetype i = end - 1; i >= 0 && out.size() < limit; --i)
        out.append(m_frames.at(o.at(i)));
    return out;
}

QList<StoredFrame> MemoryFrameStore::oldestAfter(const FrameFilter &filter,
                                                 const StoredFrame *after, qint64 offset, int limit)
{
    Q_UNUSED(after); // the order is in memory: the offset finds it at once
    const QList<qint32> &o = order(filter);
    QList<StoredFrame> out;
    for (qsizetype i = qMax<qint64>(0, offset); i < o.size() && out.size() < limit; ++i)
        out.append(m_frames.at(o.at(i)));
    return out;
}

SeriesJob MemoryFrameStore::seriesJob(const FrameFilter &filter, const QByteArrayList &columns,
                                      int buckets)
{
    Q_UNUSED(buckets); // in memory: the plot decimates what it draws
    // The lists are shared, not copied: later appends detach the store's own.
    const QList<qint32> indices = order(filter);
    const QList<StoredFrame> frames = m_frames;
    return [indices, frames, columns] {
        SeriesData data;
        data.values.resize(columns.size());
        QList<const Field *> fields;
        for (const QByteArray &column : columns) {
            const Field *field = StationMissions::anyField(column);
            fields << (field && (field->isMeasurement() || StationMissions::isMissionField(field))
                           ? field
                           : nullptr);
        }
        DecodedFrame decoded;
        for (qint32 index : indices) {
            const StoredFrame &f = frames.at(index);
            if (!f.raw.hasReception)
                continue;
            decodeFrame(f.raw, decoded);
            data.times.append(f.raw.receptionMs);
            for (qsizetype c = 0; c < fields.size(); ++c)
                data.values[c].append(fields.at(c)
                                          ? StationMissions::measure(*fields.at(c), decoded)
                                          : std::numeric_limits<double>::quiet_NaN());
        }
        return data;
    };
}

namespace {

bool sameFilter(const FrameFilter &a, const FrameFilter &b)
{
    return a.sinceMs == b.sinceMs && a.untilMs == b.untilMs && a.callsign == b.callsign
        && a.status == b.status && a.mission == b.mission;
}

// A frame's value in a column, as the archive orders it.
struct SortKey
{
    QString text;
    qint64 number = 0;
};

SortKey sortKey(const StoredFrame &f, const FrameOrder &order)
{
    const ArchiveSort by = order.by;
    if (by == ArchiveSort::Station && !order.byMission)
        return {f.station, 0};
    const DecodedFrame d = decodeFrame(f.raw);
    if (order.byMission)
        return {StationMissions::nameOf(d), 0};
    // A mission's frame by what the table shows of it: its satellite, its parse.
    if (StationMissions::missionOf(d.source)) {
        switch (by) {
        case ArchiveSort::Type:
            return {StationMissions::nameOf(d), 0};
        case ArchiveSort::TmTime:
            return {};
        case ArchiveSort::Status: {
            const std::shared_ptr<const MissionFrame> m = StationMissions::frameOf(d);
            return {m && !m->error.isEmpty() ? QStringLiteral("parse-error") : QString(), 0};
        }
        default:
            break;
        }
    }
    switch (by) {
    case ArchiveSort::Source:
        return {d.source.callsignText(), d.source.ssid};
    case ArchiveSort::Destination:
        return {d.destination.callsignText(), d.destination.ssid};
    case ArchiveSort::Path:
        return {d.pathText(), 0};
    case ArchiveSort::Type:
        return {frameTypeLetter(d.type), 0};
    case ArchiveSort::TmTime:
        return {QString(), d.tmTimestamp.present ? qint64(d.tmTimestamp.seconds) : 0};
    case ArchiveSort::Status:
        return {statusWords(d.status).join(u';'), 0};
    default:
        return {};
    }
}

} // namespace

const QList<qint32> &MemoryFrameStore::sorted(const FrameFilter &filter, const FrameOrder &order)
{
    if (m_sortedSize == m_frames.size() && sameFilter(filter, m_sortedFilter)
        && order == m_sortedOrder)
        return m_sorted;
    // The time order is kept up to date as frames come; the others are sorted again.
    m_sorted = this->order(filter);
    if (order.by != ArchiveSort::ReceptionTime || order.byMission) {
        QList<SortKey> keys(m_frames.size());
        for (qint32 i : std::as_const(m_sorted))
            keys[i] = sortKey(m_frames.at(i), order);
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [&keys](qint32 a, qint32 b) {
            const SortKey &ka = keys.at(a), &kb = keys.at(b);
            if (const int c = QString::compare(ka.text, kb.text); c != 0)
                return c < 0;
            if (ka.number != kb.number)
                return ka.number < kb.number;
            return a < b;
        });
    }
    if (order.descending)
        std::reverse(m_sorted.begin(), m_sorted.end());
    m_sortedFilter = filter;
    m_sortedOrder = order;
    m_sortedSize = m_frames.size();
    return m_sorted;
}

PageJob MemoryFrameStore::pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset,
                                  int limit, bool withCount)
{
    // In memory: read at once, handed on as the job's result.
    const QList<qint32> &o = sorted(filter, order);
    FramePage page;
    if (withCount)
        page.count = o.size();
    for (qsizetype i = qMax<qint64>(0, offset); i < o.size() && page.frames.size() < limit; ++i)
        page.frames.append(m_frames.at(o.at(i)));
    return [page] {
        return page;
    };
}

QString MemoryFrameStore::description() const
{
    return QString();
}

QList<FrameHearing> MemoryFrameStore::hearings(const StoredFrame &frame)
{
    QList<FrameHearing> out;
    for (const StoredFrame &f : std::as_const(m_frames)) {
        if (f.raw.text != frame.raw.text)
            continue;
        auto it = std::find_if(out.begin(), out.end(),
                               [&f](const FrameHearing &h) { return h.station == f.station; });
        if (it == out.end()) {
            out.append(FrameHearing {f.station, std::nullopt, 0});
            it = out.end() - 1;
        }
        ++it->receptions;
        if (f.raw.hasReception && (!it->firstMs || f.raw.receptionMs < *it->firstMs))
            it->firstMs = f.raw.receptionMs;
    }
    std::stable_sort(out.begin(), out.end(), [](const FrameHearing &a, const FrameHearing &b) {
        if (a.firstMs.has_value() != b.firstMs.has_value())
            return a.firstMs.has_value();
        return a.firstMs && *a.firstMs < *b.firstMs;
    });
    return out;
}
