// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' min/max decimation, for the points read whole (a capture, a short range).
#include "plotpanel.h"

#include <algorithm>
#include <cmath>

QList<QPointF> decimateMinMax(const QList<qint64> &times, const QList<double> &values, qint64 from,
                              qint64 to, int buckets)
{
    QList<QPointF> points;
    const auto first = std::lower_bound(times.begin(), times.end(), from);
    const auto last = std::upper_bound(times.begin(), times.end(), to);
    const qsizetype begin = first - times.begin();
    const qsizetype end = last - times.begin();
    if (end - begin <= 2 * qsizetype(buckets) || buckets <= 0 || to <= from) {
        for (qsizetype i = begin; i < end; ++i) {
            if (!std::isnan(values.at(i)))
                points.append(QPointF(double(times.at(i)), values.at(i)));
        }
        return points;
    }
    const double span = double(to - from) + 1.0;
    const auto bucketOf = [from, buckets, span](qint64 t) {
        return int(double(t - from) * buckets / span);
    };
    // Each slice's end found by halving, then one pass over its values: the window's
    // thread draws a million points without a division per point.
    const qint64 *t = times.constData();
    const double *v = values.constData();
    qsizetype i = begin;
    while (i < end) {
        const int bucket = bucketOf(t[i]);
        const qsizetype j
            = std::lower_bound(t + i, t + end, bucket + 1,
                               [&bucketOf](qint64 time, int b) { return bucketOf(time) < b; })
            - t;
        qsizetype lo = -1, hi = -1;
        for (qsizetype k = i; k < j; ++k) {
            if (std::isnan(v[k]))
                continue;
            if (lo < 0 || v[k] < v[lo])
                lo = k;
            if (hi < 0 || v[k] > v[hi])
                hi = k;
        }
        if (lo >= 0) {
            const qsizetype a = qMin(lo, hi), b = qMax(lo, hi);
            points.append(QPointF(double(t[a]), v[a]));
            if (b != a)
                points.append(QPointF(double(t[b]), v[b]));
        }
        i = j;
    }
    return points;
}

void PlotPanel::prepare(SeriesData &data, int buckets)
{
    qint64 from, to;
    wholeRange(data, &from, &to);
    data.drawn.clear();
    for (const QList<double> &values : std::as_const(data.values))
        data.drawn.append(decimateMinMax(data.times, values, from, to, buckets));
    data.drawnBuckets = buckets;
}
