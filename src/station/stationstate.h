// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the board as the frames tell it: the latest value of every measured field
// of the field catalogue, when it came and which station heard it, when the last frame
// came, the frames of the last minute and of this pass. Times are the frames' reception
// times, or the station's clock for a frame without one (given, so that the tests play a
// scripted pass without waiting). A frame older than the newest one (another station's,
// late) counts in the pass and in its minute but changes no value.
#pragma once

#include <QList>
#include <QString>

#include <deque>

struct DecodedFrame;
struct Field;

class StationState
{
public:
    // A pass ends after this long without a frame.
    static constexpr qint64 defaultPassGapMs = 10 * 60 * 1000;

    struct Latest
    {
        bool known = false;
        double value = 0;
        qint64 atMs = 0;
        QString station; // that heard it
    };

    StationState();

    // The measured fields of the catalogue, in its order: the rows of the state panel.
    static const QList<const Field *> &fields();

    void setPassGap(qint64 ms) { m_passGapMs = ms; }
    qint64 passGap() const { return m_passGapMs; }

    // A frame heard at `atMs` by `station`.
    void addFrame(const DecodedFrame &frame, qint64 atMs, const QString &station = QString());
    // The pass under way as the archive tells it: its frames so far (those added since
    // included) and the last one's time.
    void startPass(qint64 frames, qint64 lastMs);
    // The frames of the last minute as the archive and the frames since tell them, in
    // place of those added: their reception times, in any order.
    void setLastMinute(QList<qint64> timesMs);

    qint64 frames() const { return m_frames; }
    bool hasFrame() const { return m_frames > 0; }
    qint64 lastFrameMs() const { return m_lastMs; }
    // Frames heard within the minute up to `nowMs`.
    int framesPerMinute(qint64 nowMs) const;
    // Frames of the current pass, or of the last one once it has ended.
    qint64 passFrames() const { return m_passFrames; }
    // A frame came less than the pass gap ago.
    bool passOpen(qint64 nowMs) const;
    // The latest value of fields().at(index).
    const Latest &latest(int index) const { return m_latest.at(index); }

private:
    qint64 m_passGapMs = defaultPassGapMs;
    qint64 m_frames = 0;
    qint64 m_lastMs = 0;
    qint64 m_passFrames = 0;
    mutable std::deque<qint64> m_lastMinute; // reception times, oldest first
    QList<Latest> m_latest;
};
