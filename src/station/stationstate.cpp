// SPDX-License-Identifier: GPL-3.0-or-later
// The board's state from the live frames.
#include "stationstate.h"

#include "fieldcatalogue.h"
#include "fieldlimits.h"
#include "stationmissions.h"

#include <algorithm>
#include <cmath>

StationState::StationState() : m_latest(fields().size()) { }

const QList<const Field *> &StationState::fields()
{
    static const QList<const Field *> measured = [] {
        QList<const Field *> list;
        for (const Field &field : fieldCatalogue()) {
            if (field.isMeasurement())
                list.append(&field);
        }
        // The missions loaded before the first state: each satellite's numeric fields.
        list << StationMissions::fields();
        return list;
    }();
    return measured;
}

void StationState::addFrame(const DecodedFrame &frame, qint64 atMs, const QString &station)
{
    if (m_frames == 0 || atMs - m_lastMs > m_passGapMs)
        m_passFrames = 0;
    ++m_passFrames;
    const bool newest = m_frames == 0 || atMs >= m_lastMs;
    ++m_frames;
    // Another station's frames may come a little behind in time: each counts in its
    // minute, in order.
    const qint64 newestMs = newest ? atMs : m_lastMs;
    if (atMs > newestMs - 60000)
        m_lastMinute.insert(std::upper_bound(m_lastMinute.begin(), m_lastMinute.end(), atMs), atMs);
    while (!m_lastMinute.empty() && m_lastMinute.front() <= newestMs - 60000)
        m_lastMinute.pop_front();
    if (!newest)
        return;
    m_lastMs = atMs;
    const QList<const Field *> &measured = fields();
    // A mission's frame moves its own fields only, each where the tree has a number.
    if (StationMissions::missionOf(frame.source)) {
        for (int i = 0; i < measured.size(); ++i) {
            const double value = StationMissions::measure(*measured.at(i), frame);
            if (!std::isnan(value))
                m_latest[i] = {true, value, atMs, station};
        }
        return;
    }
    if (!measurementsReadable(frame))
        return;
    for (int i = 0; i < measured.size(); ++i) {
        if (!StationMissions::isMissionField(measured.at(i)))
            m_latest[i] = {true, measured.at(i)->measurement(frame.measurements), atMs, station};
    }
}

void StationState::startPass(qint64 frames, qint64 lastMs)
{
    if (frames <= 0)
        return;
    m_frames = qMax(m_frames, frames);
    m_passFrames = frames;
    m_lastMs = qMax(m_lastMs, lastMs);
}

void StationState::setLastMinute(QList<qint64> timesMs)
{
    std::sort(timesMs.begin(), timesMs.end());
    m_lastMinute.assign(timesMs.cbegin(), timesMs.cend());
}

int StationState::framesPerMinute(qint64 nowMs) const
{
    while (!m_lastMinute.empty() && m_lastMinute.front() <= nowMs - 60000)
        m_lastMinute.pop_front();
    return int(m_lastMinute.size());
}

bool StationState::passOpen(qint64 nowMs) const
{
    return m_frames > 0 && nowMs - m_lastMs <= m_passGapMs;
}
