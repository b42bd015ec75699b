// SPDX-License-Identifier: GPL-3.0-or-later
// The archive behind the station's frame store.
#include "archivestore.h"

bool ArchiveFrameStore::open(const QString &target, QString *error)
{
    m_target = target;
    return m_archive.open(target, error);
}

ArchiveQuery ArchiveFrameStore::query(const FrameFilter &filter)
{
    ArchiveQuery q;
    q.sinceMs = filter.sinceMs;
    q.untilMs = filter.untilMs;
    q.callsign = filter.callsign;
    q.status = filter.status;
    return q;
}

bool ArchiveFrameStore::append(const StoredFrame &frame)
{
    m_countFilter.reset();
    if (!m_archive.add(frame.raw, frame.input, frame.position)) {
        m_error = m_archive.errorString();
        return false;
    }
    return true;
}

void ArchiveFrameStore::flush()
{
    if (m_archive.pending() > 0 && !m_archive.commit())
        m_error = m_archive.errorString();
}

qint64 ArchiveFrameStore::count(const FrameFilter &filter)
{
    flush();
    if (m_countFilter && m_countFilter->sinceMs == filter.sinceMs
        && m_countFilter->untilMs == filter.untilMs && m_countFilter->callsign == filter.callsign
        && m_countFilter->status == filter.status)
        return m_count;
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
    if (m_countFilter && m_countFilter->sinceMs == filter.sinceMs
        && m_countFilter->untilMs == filter.untilMs && m_countFilter->callsign == filter.callsign
        && m_countFilter->status == filter.status)
        return m_count;
    return std::nullopt;
}

CountJob ArchiveFrameStore::countJob(const FrameFilter &filter)
{
    flush();
    const QString target = m_target;
    const ArchiveQuery q = query(filter);
    return [target, q]() -> qint64 {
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
    flush();
    std::optional<ArchiveKey> key;
    if (after && after->key > 0)
        key = ArchiveKey {after->raw.hasReception, after->raw.receptionMs, after->key};
    QString error;
    const QList<ArchivedFrame> page = m_archive.newestPage(query(filter), key, limit, &error);
    if (!error.isEmpty())
        m_error = error;
    QList<StoredFrame> out;
    out.reserve(page.size());
    for (const ArchivedFrame &f : page)
        out.append(StoredFrame {f.raw, f.station, f.input, f.position, f.receptionId});
    return out;
}

SeriesJob ArchiveFrameStore::seriesJob(const FrameFilter &filter, const QByteArrayList &columns)
{
    flush();
    const QString target = m_target;
    const ArchiveQuery q = query(filter);
    return [target, q, columns] {
        // A connection of its own: Qt SQL connections stay on the thread that made them.
        SeriesData data;
        Archive archive;
        if (!archive.open(target, &data.error, Archive::Access::ReadOnly))
            return data;
        data.values.resize(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QList<ArchivePoint> points = archive.series(q, columns.at(c), &data.error);
            if (!data.error.isEmpty())
                return data;
            if (c == 0) {
                data.times.reserve(points.size());
                for (const ArchivePoint &p : points)
                    data.times.append(p.receptionMs);
            }
            QList<double> &values = data.values[c];
            values.reserve(points.size());
            for (const ArchivePoint &p : points)
                values.append(p.value);
        }
        return data;
    };
}
