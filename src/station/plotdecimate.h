// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' points: a min/max decimation of the points in view (for those read whole: a
// capture, a short range), and the breaks of a line where the frames stopped for a while.
#pragma once

#include "framestore.h"

#include <QList>
#include <QPointF>

class PlotDecimation
{
public:
    // The points to draw for the values between `from` and `to` (times in milliseconds,
    // sorted): for each of `buckets` equal time slices, its smallest and largest value in
    // time order; every point when there are no more than 2 * buckets. NaN values are left
    // out.
    static QList<QPointF> minMax(const QList<qint64> &times, const QList<double> &values,
                                 qint64 from, qint64 to, int buckets);
    // Decimates the data read for the whole range, as the panel would draw it: for the
    // thread that reads them, so that the window's thread does not go over every point.
    static void prepare(SeriesData &data, int buckets);
    // The whole range of the data: from the first time to the last (the last hour when
    // there is none).
    static void wholeRange(const SeriesData &data, qint64 *from, qint64 *to);

    // How far apart two points in a row may be and still be joined: five times the usual
    // spacing of the points (their median), and never less than two slices of `spanMs`
    // cut in `buckets` (a decimation's points may be that far apart without a gap).
    static double gapThreshold(const QList<QPointF> &points, qint64 spanMs, int buckets);
    // The points cut into the runs a line joins, where two in a row are further apart
    // than `threshold`; at most `maxRuns`, the widest gaps kept.
    static QList<QList<QPointF>> splitAtGaps(const QList<QPointF> &points, double threshold,
                                             int maxRuns);
};
