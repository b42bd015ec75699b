// SPDX-License-Identifier: GPL-3.0-or-later
// The plot's reads on the store readers' threads.
#include "plotloader.h"

#include "archivestore.h"
#include "plotdecimate.h"

#include <QFutureWatcher>
#include <QtConcurrent>

void PlotLoader::setSource(FrameStore *store, const FrameFilter &filter)
{
    m_store = store;
    m_filter = filter;
}

namespace {

// Enough to keep a few cores busy, few enough for each range to be thousands of frames.
constexpr int readParts = 4;

} // namespace

SeriesJob PlotLoader::job(const FrameFilter &filter, const QByteArrayList &columns, int buckets,
                          qint64 firstMs, qint64 lastMs) const
{
    // In memory a read is already fast, and each part would sort the frames again here.
    // Unfiltered, the archive reads its hourly summary: a few thousand rows at once.
    if (lastMs - firstMs > readParts && !filter.isEmpty()
        && dynamic_cast<ArchiveFrameStore *>(m_store))
        return splitJob(m_store, filter, columns, buckets, firstMs, lastMs, readParts);
    return m_store->seriesJob(filter, columns, buckets);
}

SeriesJob PlotLoader::splitJob(FrameStore *store, const FrameFilter &filter,
                               const QByteArrayList &columns, int buckets, qint64 firstMs,
                               qint64 lastMs, int parts)
{
    QList<SeriesJob> reads;
    QList<std::pair<qint64, qint64>> spans;
    const qint64 length = (lastMs - firstMs + 1 + parts - 1) / parts;
    const int partBuckets = qMax(1, buckets / parts);
    for (int k = 0; k < parts; ++k) {
        FrameFilter part = filter;
        const qint64 from = firstMs + k * length;
        const qint64 to = k == parts - 1 ? lastMs : from + length - 1;
        if (k > 0)
            part.sinceMs = filter.sinceMs ? qMax(*filter.sinceMs, from) : from;
        if (k < parts - 1)
            part.untilMs = filter.untilMs ? qMin(*filter.untilMs, to) : to;
        reads << store->seriesJob(part, columns, partBuckets);
        spans << std::pair(from, to);
    }
    return [reads, columns, partBuckets] {
        QList<QFuture<SeriesData>> running;
        for (qsizetype k = 1; k < reads.size(); ++k)
            running << QtConcurrent::run(storeReaders(), reads.at(k));
        QList<SeriesData> done {reads.at(0)()};
        for (QFuture<SeriesData> &f : running)
            done << f.result();
        SeriesData data;
        data.values.resize(columns.size());
        bool decimated = false;
        for (const SeriesData &d : std::as_const(done)) {
            if (!d.error.isEmpty()) {
                data.error = d.error;
                return data;
            }
            decimated = decimated || d.decimated;
        }
        if (!decimated) {
            for (const SeriesData &d : std::as_const(done)) {
                data.times += d.times;
                for (qsizetype c = 0; c < columns.size(); ++c)
                    data.values[c] += d.values.value(c);
            }
            return data;
        }
        // Some ranges came decimated: the others are decimated as they would have been.
        data.decimated = true;
        data.drawn.resize(columns.size());
        bool any = false;
        for (SeriesData d : std::as_const(done)) {
            if (!d.decimated) {
                if (d.times.isEmpty())
                    continue;
                PlotDecimation::prepare(d, partBuckets);
                d.firstMs = d.times.constFirst();
                d.lastMs = d.times.constLast();
            }
            for (qsizetype c = 0; c < columns.size(); ++c)
                data.drawn[c] += d.drawn.value(c);
            if (!any)
                data.firstMs = d.firstMs;
            data.lastMs = d.lastMs;
            any = true;
        }
        return data;
    };
}

void PlotLoader::loadWhole(const QByteArrayList &columns, int buckets, qint64 firstMs,
                           qint64 lastMs)
{
    if (!m_store)
        return;
    // A zoom read of the data before is of no use any more.
    ++m_rangeGeneration;
    m_rangeLoading = false;
    run(job(m_filter, columns, buckets, firstMs, lastMs), buckets, true,
        [this](const SeriesData &data) { emit wholeLoaded(data); });
}

void PlotLoader::loadRange(const QByteArrayList &columns, int buckets, qint64 fromMs, qint64 toMs)
{
    if (!m_store)
        return;
    FrameFilter filter = m_filter;
    filter.sinceMs = filter.sinceMs ? qMax(*filter.sinceMs, fromMs) : fromMs;
    filter.untilMs = filter.untilMs ? qMin(*filter.untilMs, toMs) : toMs;
    run(job(filter, columns, buckets, *filter.sinceMs, *filter.untilMs), buckets, false,
        [this, fromMs, toMs](const SeriesData &data) { emit rangeLoaded(data, fromMs, toMs); });
}

void PlotLoader::run(SeriesJob read, int buckets, bool whole,
                     std::function<void(const SeriesData &)> done)
{
    const int generation = whole ? ++m_wholeGeneration : ++m_rangeGeneration;
    (whole ? m_wholeLoading : m_rangeLoading) = true;
    // Decimated on the reading thread too: a million points are not gone over here.
    const SeriesJob job = [read, buckets] {
        yieldToWindow();
        SeriesData data = read();
        if (data.error.isEmpty() && !data.decimated)
            PlotDecimation::prepare(data, buckets);
        return data;
    };
    auto *watcher = new QFutureWatcher<SeriesData>(this);
    connect(watcher, &QFutureWatcher<SeriesData>::finished, this,
            [this, watcher, generation, whole, done] {
                watcher->deleteLater();
                if (generation != (whole ? m_wholeGeneration : m_rangeGeneration))
                    return; // a later read replaces this one
                (whole ? m_wholeLoading : m_rangeLoading) = false;
                const SeriesData data = watcher->result();
                if (!data.error.isEmpty())
                    emit failed(data.error);
                done(data);
            });
    watcher->setFuture(QtConcurrent::run(storeReaders(), job));
}
