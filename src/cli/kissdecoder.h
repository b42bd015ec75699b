// Binary KISS: FEND-delimited frames, escapes undone byte by byte, as a TNC sends them
// and capture tools write them.
#pragma once

#include "rawframe.h"

#include <QByteArrayView>

#include <array>

// One complete KISS frame, unescaped. The views live until the next call to feed().
struct KissFrame
{
    quint8 command = 0;
    QByteArrayView payload; // the AX.25 bytes, after the command byte
    qint64 offset = 0; // input offset of the byte after the opening FEND
    bool badEscape = false; // only with keepBadEscapes
    bool hasReception = false;
    qint64 receptionMs = 0;
};

class KissSink
{
public:
    virtual ~KissSink() = default;
    virtual void dataFrame(const KissFrame &frame) = 0;
    virtual void dropped(const QString &what) = 0;
    virtual void skipped() { }
    virtual void notice(const QString &what) { Q_UNUSED(what); }
};

// The state machine. Memory is fixed: a frame longer than maxFrameBytes (command byte
// included) is read to its end without being kept, then dropped.
//
// - Runs of FEND are synchronisation; bytes before the first FEND are dropped.
// - A command whose low nibble is 0 carries data (any port). Low nibble 9 is the time
//   frame: eight bytes, big-endian unsigned UNIX milliseconds (up to the year 9999),
//   the reception time of the next data frame. Every other command is skipped.
// - FESC TFEND gives C0 and FESC TFESC gives DB; FESC followed by anything else is a
//   bad escape, which drops the frame, or with keepBadEscapes keeps the byte after
//   FESC and marks the frame.
class KissDecoder
{
public:
    static constexpr qsizetype maxFrameBytes = 4096;

    explicit KissDecoder(KissSink &sink, bool keepBadEscapes = false);

    void feed(QByteArrayView chunk);
    // End of input. A frame still open is decoded if `closeOpenFrame` (a hex line whose
    // closing FEND is missing), otherwise dropped as truncated.
    void finish(bool closeOpenFrame);

private:
    enum class State { Hunt, Frame, Escape };

    void startFrame(qint64 offset);
    void endFrame();
    void store(char c)
    {
        if (m_length < maxFrameBytes)
            m_buffer[m_length++] = c;
        else
            m_overflow = true;
    }
    QString where(qint64 offset) const;

    KissSink &m_sink;
    const bool m_keepBadEscapes;
    State m_state = State::Hunt;
    std::array<char, maxFrameBytes> m_buffer;
    qsizetype m_length = 0;
    bool m_overflow = false;
    bool m_badEscape = false;
    char m_badEscapeByte = 0;
    qint64 m_position = 0; // input offset of the next byte fed
    qint64 m_frameStart = 0;
    qint64 m_huntBytes = 0;
    bool m_hasTime = false;
    qint64 m_timeMs = 0;
};

// Frame text of a data frame in the window's layout: "c0" "c0", the command byte, the
// AX.25 bytes, "c0", as lower-case hexadecimal. `out` is reused when it can be.
void kissFrameText(quint8 command, QByteArrayView payload, QByteArray &out);

// Feeds the frames of a KissDecoder to a FrameSink as RawFrames.
class KissFrameBuilder : public KissSink
{
public:
    explicit KissFrameBuilder(FrameSink &sink) : m_sink(sink) { }

    void dataFrame(const KissFrame &frame) override;
    void dropped(const QString &what) override { m_sink.dropped(what); }
    void skipped() override { m_sink.skipped(); }
    void notice(const QString &what) override { m_sink.notice(what); }

private:
    FrameSink &m_sink;
    RawFrame m_frame;
};

// The earliest and latest times that the outputs can write with a four-digit year.
inline constexpr qint64 minReceptionMs = -62135596800000; // 0001-01-01T00:00:00Z
inline constexpr qint64 maxReceptionMs = 253402300799999; // 9999-12-31T23:59:59.999Z
