// SPDX-License-Identifier: GPL-3.0-or-later
// The output of hexdump -C, xxd and od, read as the bytes it shows.
#pragma once

#include "framesink.h"
#include "kissdecoder.h"
#include "linesplitter.h"
#include "textdecoder.h"

// The output of the common byte dump tools, read as the bytes it shows:
// - `hexdump -C` ("00000000  c0 00 82 a0 ...  |ascii|"),
// - `xxd` ("00000000: c000 82a0 ...  ascii", any group size),
// - `od -tx1` with or without offsets ("0000000 c0 00 ..." , " c0 00 ..."),
// a "*" line (repeated lines left out) standing for copies of the line before it up
// to the next offset. Bytes starting with FEND are a KISS stream (every frame in it is
// read); otherwise they are one bare AX.25 frame, given the window's KISS prefix and
// closing byte. More than maxFrameBytes of bare AX.25 is dropped.
class ByteDumpReader
{
public:
    static constexpr qsizetype maxFrameBytes = 1 << 20;

    ByteDumpReader(FrameSink &sink, bool keepBadEscapes);
    void feed(QByteArrayView chunk) { m_lines.feed(m_text.decode(chunk)); }
    void finish();

private:
    void line(QByteArrayView line, bool tooLong);
    void bytes(QByteArrayView bytes);
    bool repeatTo(QByteArrayView offsetText);

    FrameSink &m_sink;
    TextDecoder m_text;
    LineSplitter m_lines;
    KissDecoder m_kiss;
    QByteArray m_ax25;
    QByteArray m_lastLine; // the bytes of the line before, for "*"
    qint64 m_count = 0; // bytes read so far
    int m_offsetBase = 0; // 16, 8 or 10 once an offset has shown it
    bool m_repeatPending = false;
    bool m_started = false;
    bool m_tooLong = false;
    bool m_isKiss = false;
};

// One line of a byte dump tool's output: its offset text (empty for `od -An`) and
// the bytes it shows. False if the line is in none of the forms ByteDumpReader reads.
// `*` alone is a form of its own: `repeat` set, no bytes.
bool byteDumpLine(QByteArrayView line, QByteArrayView *offset, QByteArray *bytes, bool *repeat);
