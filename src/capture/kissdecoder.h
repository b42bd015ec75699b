// SPDX-License-Identifier: GPL-3.0-or-later
// Binary KISS: FEND-delimited frames, escapes undone byte by byte, as a TNC sends them
// and capture tools write them. Files, hex lines and live links all go through it.
#pragma once

#include "framesink.h"

#include <QByteArrayView>

#include <array>

// The state machine. Memory is fixed: a frame longer than maxFrameBytes (command byte
// included) is read to its end without being kept, then dropped.
//
// - Runs of FEND are synchronisation; bytes before the first FEND are dropped.
// - A command whose low nibble is 0 carries data (any port). Low nibble 9 is the time
//   frame: eight bytes, big-endian unsigned UNIX milliseconds (up to the year 9999),
//   the reception time of the next data frame. Every other command is skipped.
// - FESC TFEND gives C0 and FESC TFESC gives DB; FESC followed by anything else is a
//   bad escape, which drops the frame, or with keepBadEscapes keeps the byte after
//   FESC and marks the frame (BadEscape).
// - A time frame is given to the next data frame only: any frame dropped between them
//   takes it along.
//
// Data frames reach the sink as frame text (kissFrameText). With textless, the text is
// left empty: reading and unescaping only, the throughput benchmark's floor.
class KissDecoder
{
public:
    static constexpr qsizetype maxFrameBytes = 4096;

    explicit KissDecoder(FrameSink &sink, bool keepBadEscapes = false);

    void setTextless(bool textless) { m_textless = textless; }
    // Live: a notice once `bytes` have come without a frame end (no FEND, or a frame too
    // long to keep that goes on), then again each time that count doubles; 0: none, as
    // for a file, where the drop is reported once its end is read.
    void setOpenEndNotice(qint64 bytes)
    {
        m_openEndNotice = bytes;
        m_nextOpenEndNotice = bytes;
    }
    void feed(QByteArrayView chunk);
    // End of input. A frame still open is decoded if `closeOpenFrame` (a hex line whose
    // closing FEND is missing), otherwise dropped as truncated. The decoder is then ready
    // for a new input.
    void finish(bool closeOpenFrame);
    // Forgets a frame in progress and a pending time frame, as after a broken link: the
    // partial frame (or the bytes without any FEND) is reported as dropped. Input offsets
    // go on counting.
    void reset();
    // Whether a frame has begun and not ended.
    bool inFrame() const { return m_state != State::Hunt && (m_length > 0 || m_overflow); }

private:
    enum class State { Hunt, Frame, Escape };

    void startFrame(qint64 offset);
    // Back to hunting for a FEND, with no frame and no time frame pending.
    void forget();
    void endFrame();
    void store(char c)
    {
        if (m_length < maxFrameBytes)
            m_buffer[m_length++] = c;
        else
            m_overflow = true;
    }
    QString where(qint64 offset) const;
    void noticeOpenEnd();

    FrameSink &m_sink;
    const bool m_keepBadEscapes;
    bool m_textless = false;
    RawFrame m_frame;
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
    qint64 m_openEndNotice = 0;
    qint64 m_nextOpenEndNotice = 0;
};

// Frame text of a data frame in the window's layout: the KISS prefix's two FENDs, the
// command byte, the AX.25 bytes and the closing byte, as lower-case hexadecimal. `out` is
// reused when it can be.
void kissFrameText(quint8 command, QByteArrayView payload, QByteArray &out);
// The same for hexadecimal text of AX.25 bytes (sent with command 00), kept as it stands.
void ax25FrameText(QByteArrayView hex, QByteArray &out);
