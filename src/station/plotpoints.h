// SPDX-License-Identifier: GPL-3.0-or-later
// The points a chart holds: those read over the whole range (each, or the store's
// decimation of them), a zoomed range read again in detail, and the live frames added as
// they come (kept aside while a read goes on, then added unless the read held them).
#pragma once

#include "framestore.h"
#include "plotchoices.h"

#include <QList>
#include <QPointF>

class PlotPoints
{
public:
    // Another chart: nothing read yet for its `columns`.
    void reset(qsizetype columns);
    // The frames charted; a frame the filter leaves out is not added.
    void setFilter(const FrameFilter &filter) { m_filter = filter; }

    // Where a whole read is to look, as the reads before found the frames: the filter's
    // bounds, or the extent of what was read (`to` before `from`: nothing read yet).
    void readSpan(qint64 *from, qint64 *to) const;
    // A read has started: live frames are kept aside until it ends, and the detail read
    // before goes.
    void beginRead();
    bool isReading() const { return m_reading; }
    // The whole read's points; then the frames kept aside that it did not hold. False if
    // any was added (the points are no longer as read).
    bool setWhole(const SeriesData &data, const PlotChoice &choice);
    // A zoomed range's points, read in detail.
    void setDetail(const SeriesData &data, qint64 fromMs, qint64 toMs, qsizetype columns);

    // A frame that has just arrived: true if its values were added (false: the filter
    // leaves it out, it is late, or a read goes on and it was kept aside).
    bool append(const DecodedFrame &frame, const PlotChoice &choice);
    bool append(const LiveFrame &frame, const PlotChoice &choice);

    const SeriesData &whole() const { return m_data; }
    // The points to draw between `from` and `to`, cut in `slices` slices, per column; from
    // the whole read when `following` (the whole range shown). `readDetail` is set when
    // the range is worth reading in detail (decimated, and no detail read holds it).
    QList<QList<QPointF>> points(qint64 from, qint64 to, int slices, bool following,
                                 bool *readDetail) const;

private:
    bool selects(qint64 receptionMs) const;
    bool add(const DecodedFrame &frame, const PlotChoice &choice);

    FrameFilter m_filter;
    // The span of every frame read so far, whatever the filter.
    qint64 m_extentFrom = 0;
    qint64 m_extentTo = -1;
    SeriesData m_data;
    SeriesData m_detail;
    qint64 m_detailFrom = 0;
    qint64 m_detailTo = -1;
    QList<DecodedFrame> m_pending;
    bool m_reading = false;
};
