// SPDX-License-Identifier: GPL-3.0-or-later
// The plot's reads on the store readers' threads.
#include "plotloader.h"

#include "plotdecimate.h"

#include <QFutureWatcher>
#include <QtConcurrent>

void PlotLoader::setSource(FrameStore *store, const FrameFilter &filter)
{
    m_store = store;
    m_filter = filter;
}

void PlotLoader::loadWhole(const QByteArrayList &columns, int buckets)
{
    if (!m_store)
        return;
    // A zoom read of the data before is of no use any more.
    ++m_rangeGeneration;
    m_rangeLoading = false;
    run(m_store->seriesJob(m_filter, columns, buckets), buckets, true,
        [this](const SeriesData &data) { emit wholeLoaded(data); });
}

void PlotLoader::loadRange(const QByteArrayList &columns, int buckets, qint64 fromMs, qint64 toMs)
{
    if (!m_store)
        return;
    FrameFilter filter = m_filter;
    filter.sinceMs = filter.sinceMs ? qMax(*filter.sinceMs, fromMs) : fromMs;
    filter.untilMs = filter.untilMs ? qMin(*filter.untilMs, toMs) : toMs;
    run(m_store->seriesJob(filter, columns, buckets), buckets, false,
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
