// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' min/max decimation and their lines' breaks.
#include "plotdecimate.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

QList<QPointF> PlotDecimation::minMax(const QList<qint64> &times, const QList<double> &values,
                                      qint64 from, qint64 to, int buckets)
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

void PlotDecimation::prepare(SeriesData &data, int buckets)
{
    qint64 from, to;
    wholeRange(data, &from, &to);
    data.drawn.clear();
    for (const QList<double> &values : std::as_const(data.values))
        data.drawn.append(minMax(data.times, values, from, to, buckets));
    data.drawnBuckets = buckets;
}

void PlotDecimation::wholeRange(const SeriesData &data, qint64 *from, qint64 *to)
{
    if (data.decimated) {
        *from = data.firstMs;
        *to = qMax(data.lastMs, *from + 1000);
    } else if (data.times.isEmpty()) {
        *to = QDateTime::currentMSecsSinceEpoch();
        *from = *to - 3600 * 1000;
    } else {
        *from = data.times.constFirst();
        *to = qMax(data.times.constLast(), *from + 1000);
    }
}

double PlotDecimation::gapThreshold(const QList<QPointF> &points, qint64 spanMs, int buckets)
{
    const double slices = buckets > 0 ? 2.0 * double(spanMs) / buckets : 0.0;
    if (points.size() < 3)
        return qMax(slices, double(spanMs));
    QList<double> steps;
    steps.reserve(points.size() - 1);
    for (qsizetype i = 1; i < points.size(); ++i)
        steps.append(points.at(i).x() - points.at(i - 1).x());
    const auto middle = steps.begin() + steps.size() / 2;
    std::nth_element(steps.begin(), middle, steps.end());
    return qMax(5.0 * *middle, slices);
}

QList<QList<QPointF>> PlotDecimation::splitAtGaps(const QList<QPointF> &points, double threshold,
                                                  int maxRuns)
{
    QList<qsizetype> breaks; // the index of each run's first point, but the first run's
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (points.at(i).x() - points.at(i - 1).x() > threshold)
            breaks.append(i);
    }
    if (maxRuns >= 1 && breaks.size() > maxRuns - 1) {
        // Too many runs to draw each: the narrowest gaps are joined.
        const auto width = [&points](qsizetype i) {
            return points.at(i).x() - points.at(i - 1).x();
        };
        std::stable_sort(breaks.begin(), breaks.end(),
                         [&width](qsizetype a, qsizetype b) { return width(a) > width(b); });
        breaks.resize(maxRuns - 1);
        std::sort(breaks.begin(), breaks.end());
    }
    QList<QList<QPointF>> runs;
    qsizetype start = 0;
    for (qsizetype b : std::as_const(breaks)) {
        runs.append(points.mid(start, b - start));
        start = b;
    }
    if (start < points.size() || runs.isEmpty())
        runs.append(points.mid(start));
    return runs;
}
