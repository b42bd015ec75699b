// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotpoints.h"

#include "fieldcatalogue.h"
#include "plotdecimate.h"
#include "stationmissions.h"

#include <algorithm>
#include <cmath>

namespace {

// The points of a decimated list between `from` and `to`, with the one before and the
// one after so that the line reaches the edges.
QList<QPointF> pointsWithin(const QList<QPointF> &points, qint64 from, qint64 to)
{
    const auto first = std::lower_bound(points.begin(), points.end(), double(from),
                                        [](const QPointF &p, double x) { return p.x() < x; });
    const auto last = std::upper_bound(points.begin(), points.end(), double(to),
                                       [](double x, const QPointF &p) { return x < p.x(); });
    const qsizetype begin = qMax<qsizetype>(0, (first - points.begin()) - 1);
    const qsizetype end = qMin<qsizetype>(points.size(), (last - points.begin()) + 1);
    return points.mid(begin, end - begin);
}

} // namespace

void PlotPoints::reset(qsizetype columns)
{
    m_data = SeriesData();
    m_data.values.resize(columns);
    m_detail = SeriesData();
    m_detailTo = -1;
}

void PlotPoints::readSpan(qint64 *from, qint64 *to) const
{
    // Only the parts' balance depends on it (the first and the last range are open), so a
    // span grown since is read all the same.
    *from = m_extentFrom;
    *to = m_extentTo;
    if (m_filter.sinceMs)
        *from = *m_filter.sinceMs;
    if (m_filter.untilMs)
        *to = *m_filter.untilMs;
    if (m_extentTo < m_extentFrom && (!m_filter.sinceMs || !m_filter.untilMs))
        *to = *from - 1; // nothing read yet: one read, that finds the span
}

void PlotPoints::beginRead()
{
    m_reading = true;
    m_pending.clear();
    m_detail = SeriesData();
    m_detailTo = -1;
}

bool PlotPoints::setWhole(const SeriesData &data, const PlotChoice &choice)
{
    m_data = data;
    if (data.decimated || !data.times.isEmpty()) {
        qint64 from, to;
        PlotDecimation::wholeRange(data, &from, &to);
        m_extentFrom = m_extentTo < m_extentFrom ? from : qMin(m_extentFrom, from);
        m_extentTo = qMax(m_extentTo, to);
    }
    const qsizetype columns = choice.columns.size();
    m_data.values.resize(columns);
    if (m_data.decimated)
        m_data.drawn.resize(columns);
    m_reading = false;
    const QList<DecodedFrame> pending = std::move(m_pending);
    m_pending.clear();
    const qsizetype read = m_data.times.size();
    for (const DecodedFrame &frame : pending) {
        // Frames written before the read began are in it already.
        const bool empty = m_data.decimated ? false : m_data.times.isEmpty();
        const qint64 last
            = m_data.decimated ? m_data.lastMs : (empty ? 0 : m_data.times.constLast());
        if (empty || frame.receptionMs > last)
            append(frame, choice);
    }
    if (!m_data.decimated)
        m_data.drawn.clear();
    return read == m_data.times.size();
}

void PlotPoints::setDetail(const SeriesData &data, qint64 fromMs, qint64 toMs, qsizetype columns)
{
    m_detail = data;
    m_detail.values.resize(columns);
    m_detail.drawn.resize(columns);
    m_detailFrom = fromMs;
    m_detailTo = toMs;
}

bool PlotPoints::selects(qint64 receptionMs) const
{
    // A chart of a past range draws none of the frames heard since.
    return (!m_filter.sinceMs || receptionMs >= *m_filter.sinceMs)
        && (!m_filter.untilMs || receptionMs <= *m_filter.untilMs);
}

bool PlotPoints::append(const DecodedFrame &frame, const PlotChoice &choice)
{
    return frame.hasReception && selects(frame.receptionMs) && add(frame, choice);
}

bool PlotPoints::append(const LiveFrame &frame, const PlotChoice &choice)
{
    return frame.decoded.hasReception && m_filter.matches(frame.stored, frame.decoded)
        && add(frame.decoded, choice);
}

bool PlotPoints::add(const DecodedFrame &frame, const PlotChoice &choice)
{
    if (m_reading) {
        m_pending.append(frame);
        return false;
    }
    if (m_data.decimated) {
        // Added as it is: a pass of live frames is few beside the slices read.
        if (frame.receptionMs < m_data.lastMs)
            return false;
        m_data.lastMs = frame.receptionMs;
        for (qsizetype c = 0; c < choice.fields.size(); ++c) {
            const double value = StationMissions::measure(*choice.fields.at(c), frame);
            if (!std::isnan(value))
                m_data.drawn[c].append(QPointF(double(frame.receptionMs), value));
        }
    } else {
        if (!m_data.times.isEmpty() && frame.receptionMs < m_data.times.constLast())
            return false; // a late frame: it shows when the chart is read again
        m_data.times.append(frame.receptionMs);
        for (qsizetype c = 0; c < choice.fields.size(); ++c)
            m_data.values[c].append(StationMissions::measure(*choice.fields.at(c), frame));
    }
    return true;
}

QList<QList<QPointF>> PlotPoints::points(qint64 from, qint64 to, int slices, bool following,
                                         bool *readDetail) const
{
    const auto pointsOf = [from, to, slices](const SeriesData &data) {
        QList<QList<QPointF>> points;
        for (qsizetype c = 0; c < data.values.size(); ++c) {
            points.append(data.decimated ? pointsWithin(data.drawn.value(c), from, to)
                                         : PlotDecimation::minMax(data.times, data.values.at(c),
                                                                  from, to, slices));
        }
        return points;
    };
    *readDetail = false;
    const bool detailed = m_detailTo >= 0 && m_detailFrom <= from && to <= m_detailTo
        && (m_detailTo - m_detailFrom) <= 2 * (to - from);
    if (!m_data.decimated || following)
        return pointsOf(m_data);
    if (detailed)
        return pointsOf(m_detail);
    // The slices read for the whole range meanwhile, and this range read in detail.
    *readDetail = true;
    return pointsOf(m_data);
}
