// SPDX-License-Identifier: GPL-3.0-or-later
// Where the station keeps the frames it shows: an interface that the table, the plots and
// the exports read through, so that the in-memory store of a capture file and the
// archive serve the same window.
#pragma once

#include "decodedframe.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One reception as the station keeps it.
struct StoredFrame
{
    RawFrame raw;
    QString station; // who heard it
    QString input; // the capture file or link it came from
    qint64 position = 0; // its position in that input, from 1
};

// Which frames the table and the plots show. Without since/until, frames without a
// reception time are shown too; with either, only timed ones within the bounds.
struct FrameFilter
{
    std::optional<qint64> sinceMs;
    std::optional<qint64> untilMs;
    QString callsign; // source or destination callsign, exactly
    QString status; // "ok": no status word; otherwise one status word the frame shows

    bool isEmpty() const { return !sinceMs && !untilMs && callsign.isEmpty() && status.isEmpty(); }
    // The frame's own decoding is given so that a caller that has it decodes once.
    bool matches(const StoredFrame &frame, const DecodedFrame &decoded) const;
    bool matches(const StoredFrame &frame) const;
};

// Measurements over time: each frame's reception time and the values of some columns,
// oldest first; only frames with a reception time.
struct SeriesData
{
    QList<qint64> times;
    QList<QList<double>> values; // one list per column, as long as times
    QString error; // empty if the read went well
};
// Reads series on another thread: everything it needs is captured when it is made.
using SeriesJob = std::function<SeriesData()>;

class FrameStore
{
public:
    virtual ~FrameStore() = default;

    // Keeps one frame; false (and errorString()) if it could not be kept.
    virtual bool append(const StoredFrame &frame) = 0;
    // The number of frames the filter selects; -1 on error.
    virtual qint64 count(const FrameFilter &filter) = 0;
    // Frames `offset` to `offset + limit - 1`, newest first (the newest frame is 0):
    // frames by reception time, frames without one before the timed ones, in arrival
    // order within each.
    virtual QList<StoredFrame> newestFirst(const FrameFilter &filter, qint64 offset, int limit) = 0;
    // A read of the selected frames' values for the columns, safe to run on a worker
    // thread while frames keep arriving.
    virtual SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns) = 0;
    virtual QString errorString() const { return QString(); }
    // What the window's title and status bar call it.
    virtual QString description() const = 0;
};

// The value of a CSV measurement column in a decoded frame: temperature_1 ... _6 read
// through the layout, <component>_<key>_<block> for the blocks; NaN if not a column.
double columnValue(const DecodedFrame &frame, QByteArrayView column);

// Frames in memory, in arrival order: a capture file opened to browse, or the frames of
// a pass when no archive is open.
class MemoryFrameStore : public FrameStore
{
public:
    bool append(const StoredFrame &frame) override;
    qint64 count(const FrameFilter &filter) override;
    QList<StoredFrame> newestFirst(const FrameFilter &filter, qint64 offset, int limit) override;
    SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns) override;
    QString description() const override;

    const QList<StoredFrame> &frames() const { return m_frames; }

private:
    // Indices into m_frames in display order (newest first), rebuilt when the filter or
    // the frames change.
    const QList<qint32> &order(const FrameFilter &filter);

    QList<StoredFrame> m_frames;
    QList<qint32> m_order;
    FrameFilter m_orderFilter;
    qsizetype m_orderSize = -1;
};
