// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a plot's points from a frame store on a worker thread: the whole range of the
// frames shown, or one zoomed range of it, each at about two points per pixel. A newer
// read makes an older one's result go unused. From an archive, a read whose span is known
// is cut into time ranges read at once, each an index range on its own connection.
#pragma once

#include "framestore.h"

#include <QByteArrayList>
#include <QObject>

#include <optional>

class PlotLoader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // What later reads select; no read starts. The store must outlive the reads asked
    // until the next call (the window calls it again before it drops a store).
    void setSource(FrameStore *store, const FrameFilter &filter);
    bool hasSource() const { return m_store != nullptr; }
    // Reads the columns' points over the whole range, about `buckets` slices wide;
    // `firstMs` to `lastMs`: the span a read before found, if known.
    void loadWhole(const QByteArrayList &columns, int buckets, qint64 firstMs = 0,
                   qint64 lastMs = -1);
    // Reads those between `fromMs` and `toMs` (a zoom); a whole read going on is kept.
    void loadRange(const QByteArrayList &columns, int buckets, qint64 fromMs, qint64 toMs);
    bool isLoading() const { return m_wholeLoading || m_rangeLoading; }
    bool isLoadingWhole() const { return m_wholeLoading; }

    // The read of `filter` as `parts` time ranges of the span from `firstMs` to `lastMs`
    // (the first and the last open as the filter is), read at once and put together.
    static SeriesJob splitJob(FrameStore *store, const FrameFilter &filter,
                              const QByteArrayList &columns, int buckets, qint64 firstMs,
                              qint64 lastMs, int parts);

signals:
    void wholeLoaded(const SeriesData &data);
    void rangeLoaded(const SeriesData &data, qint64 fromMs, qint64 toMs);
    void failed(const QString &error);

private:
    SeriesJob job(const FrameFilter &filter, const QByteArrayList &columns, int buckets,
                  qint64 firstMs, qint64 lastMs) const;

    // `done` gets the result on this object's thread, unless a newer read of the same kind
    // began meanwhile.
    void run(SeriesJob read, int buckets, bool whole, std::function<void(const SeriesData &)> done);

    FrameStore *m_store = nullptr;
    FrameFilter m_filter;
    int m_wholeGeneration = 0;
    int m_rangeGeneration = 0;
    bool m_wholeLoading = false;
    bool m_rangeLoading = false;
};
