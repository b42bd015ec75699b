// SPDX-License-Identifier: GPL-3.0-or-later
// Where the station keeps the frames it shows: an interface that the table, the plots and
// the exports read through, so that the in-memory store of a capture file and the
// archive serve the same window.
#pragma once

#include "archivereader.h"
#include "decodedframe.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

// One reception as the station keeps it.
struct StoredFrame
{
    RawFrame raw;
    QString station; // who heard it
    QString input; // the capture file or link it came from
    qint64 position = 0; // its position in that input, from 1
    // Where the store keeps it (the archive's reception id, the memory store's arrival
    // number), for the next page to start after it; 0 for a frame not read back.
    qint64 key = 0;
};

// A frame just received, decoded once for the table, the plots, the filter and the
// status bar.
struct LiveFrame
{
    StoredFrame stored;
    DecodedFrame decoded;
};

// Which frames the table and the plots show. Without since/until, frames without a
// reception time are shown too; with either, only timed ones within the bounds.
struct FrameFilter
{
    std::optional<qint64> sinceMs;
    std::optional<qint64> untilMs;
    QString callsign; // source or destination station, as CallsignPattern reads it
    QString status; // "ok": no status word; otherwise one status word the frame shows
    QString station; // the receiving station, exactly
    // The mission, by the name the table shows (StationMissions::nameOf), exactly.
    QString mission;

    bool isEmpty() const
    {
        return !sinceMs && !untilMs && callsign.isEmpty() && status.isEmpty() && station.isEmpty()
            && mission.isEmpty();
    }
    bool operator==(const FrameFilter &o) const
    {
        return sinceMs == o.sinceMs && untilMs == o.untilMs && callsign == o.callsign
            && status == o.status && station == o.station && mission == o.mission;
    }
    // The frame's own decoding is given so that a caller that has it decodes once.
    bool matches(const StoredFrame &frame, const DecodedFrame &decoded) const;
    bool matches(const StoredFrame &frame) const;
};

// The table's order: one of its columns, either way.
struct FrameOrder
{
    ArchiveSort by = ArchiveSort::ReceptionTime;
    bool descending = true; // newest on top
    // By the mission the table shows (then as `by`), where the store can sort by it.
    bool byMission = false;
    // The filter selects many frames (see ArchiveQuery::manyRows); not part of the order.
    bool manyRows = false;

    bool operator==(const FrameOrder &o) const
    {
        return by == o.by && descending == o.descending && byMission == o.byMission;
    }
};

// A page of the table read on a worker thread.
struct FramePage
{
    QList<StoredFrame> frames;
    qint64 count = -1; // the frames the filter selects, when asked for; -1 on error
    // Frames the store was handed after the job was made and that the read already
    // holds (committed meanwhile): the page sits that many rows higher than the rows it
    // was asked for. Negative: frames handed before that the read lacks (not committed
    // in time), so many rows lower.
    qint64 heldSince = 0;
    // The highest reception id the read covers: later ones are not in it; -1 where the
    // store has no such ids.
    qint64 upToId = -1;
    // Ids up to upToId that the read did not find, given out by another writer that had
    // not committed them yet: its frames may come later all the same.
    QList<qint64> missingIds;
    QString error;
};
using PageJob = std::function<FramePage()>;

// How one station heard a frame: its first reception with a time, how many receptions.
struct FrameHearing
{
    QString station;
    std::optional<qint64> firstMs;
    qint64 receptions = 0;
};

// Measurements over time: each frame's reception time and the values of some columns,
// oldest first; only frames with a reception time.
struct SeriesData
{
    QList<qint64> times;
    QList<QList<double>> values; // one list per column, as long as times
    QString error; // empty if the read went well
    // The points to draw over the whole range with `drawnBuckets` slices, decimated on
    // the thread that read them (empty: not done there).
    QList<QList<QPointF>> drawn;
    int drawnBuckets = 0;
    // Too many frames to read each: the store decimated them (drawn holds the points, times
    // and values are empty) over the span from firstMs to lastMs.
    bool decimated = false;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};
// Reads series on another thread: everything it needs is captured when it is made.
using SeriesJob = std::function<SeriesData()>;
// Counts frames on another thread, the same way; -1 on error.
using CountJob = std::function<qint64()>;

class FrameStore
{
public:
    virtual ~FrameStore() = default;

    // Keeps one frame, and sets its key where the store knows it at once; false (and
    // errorString()) if it could not be kept. `decoded`: the frame as the window decoded it.
    virtual bool append(StoredFrame &frame, const DecodedFrame &decoded) = 0;
    // The number of frames the filter selects; -1 on error. May take long (a count over
    // an archive): see quickCount() and countJob().
    virtual qint64 count(const FrameFilter &filter) = 0;
    // The count if the store knows it at once, for the GUI thread to ask.
    virtual std::optional<qint64> quickCount(const FrameFilter &filter) = 0;
    // A count safe to run on a worker thread.
    virtual CountJob countJob(const FrameFilter &filter) = 0;
    // Up to `limit` frames newest first, starting after `after` (a frame this call
    // returned; nullptr: from the newest): frames by reception time, frames without one
    // after the timed ones, in arrival order within each.
    virtual QList<StoredFrame> newestAfter(const FrameFilter &filter, const StoredFrame *after,
                                           int limit)
        = 0;
    // Up to `limit` frames oldest first (the reverse of newestAfter's order), after
    // `after` (a frame this call returned; nullptr: from the oldest), which is the
    // `offset`th frame from the oldest less one.
    virtual QList<StoredFrame> oldestAfter(const FrameFilter &filter, const StoredFrame *after,
                                           qint64 offset, int limit)
        = 0;
    // A read of frames `offset` to `offset + limit - 1` in `order` (with the count if
    // `withCount`), safe to run on a worker thread while frames keep arriving.
    virtual PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset,
                            int limit, bool withCount)
        = 0;
    // A read of the selected frames' values for the columns, safe to run on a worker
    // thread while frames keep arriving. A store may decimate the values to about
    // 2 * `buckets` points per column where there are many more (0: never).
    virtual SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns,
                                int buckets = 0)
        = 0;
    virtual QString errorString() const { return QString(); }
    // Whether pageJob() orders by the mission (FrameOrder::byMission).
    virtual bool sortsByMission() const { return false; }
    // What the window's title and status bar call it.
    virtual QString description() const = 0;
    // The stations that heard the frame of `frame` (the same frame text), earliest first;
    // empty where the store cannot tell.
    virtual QList<FrameHearing> hearings(const StoredFrame &frame)
    {
        Q_UNUSED(frame);
        return {};
    }
};

// The threads that read stores (counts, series, capture files). Not Qt's global pool:
// Qt's raster painting hands parts of its drawing to that pool and waits for them, so a
// read of a million rows there would hold up the window's painting until it ends.
QThreadPool *storeReaders();
// Called first by each job on those threads: on Linux, the thread gives way to the
// window's (a nice of 10), so that a read of a million rows on both cores does not keep
// the window waiting for one.
void yieldToWindow();

// The value of a measurement column (a field catalogue name) in a decoded frame; NaN if
// the column is not a measurement.
double columnValue(const DecodedFrame &frame, QByteArrayView column);

// Frames in memory, in arrival order: a capture file opened to browse, or the frames of
// a pass when no archive is open.
class MemoryFrameStore : public FrameStore
{
public:
    bool append(StoredFrame &frame, const DecodedFrame &decoded) override;
    // A frame nobody decoded yet (a capture opened to browse): memory keeps the frame as
    // it was read, and nothing decodes it until it is shown.
    bool append(StoredFrame &frame);
    qint64 count(const FrameFilter &filter) override;
    std::optional<qint64> quickCount(const FrameFilter &filter) override { return count(filter); }
    CountJob countJob(const FrameFilter &filter) override;
    QList<StoredFrame> newestAfter(const FrameFilter &filter, const StoredFrame *after,
                                   int limit) override;
    QList<StoredFrame> oldestAfter(const FrameFilter &filter, const StoredFrame *after,
                                   qint64 offset, int limit) override;
    SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns,
                        int buckets = 0) override;
    PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset, int limit,
                    bool withCount) override;
    QString description() const override;
    QList<FrameHearing> hearings(const StoredFrame &frame) override;
    bool sortsByMission() const override { return true; }

    const QList<StoredFrame> &frames() const { return m_frames; }

private:
    // Indices into m_frames in `order` (rebuilt when the filter, the order or the frames
    // change).
    const QList<qint32> &sorted(const FrameFilter &filter, const FrameOrder &order);
    QList<qint32> m_sorted;
    FrameFilter m_sortedFilter;
    FrameOrder m_sortedOrder;
    qsizetype m_sortedSize = -1;

    // Indices into m_frames in display order (newest first), rebuilt when the filter or
    // the frames change.
    const QList<qint32> &order(const FrameFilter &filter);

    QList<StoredFrame> m_frames;
    QList<qint32> m_order;
    FrameFilter m_orderFilter;
    qsizetype m_orderSize = -1;
};
