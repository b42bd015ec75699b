// SPDX-License-Identifier: GPL-3.0-or-later
// Dump text: the window's pasted form, one or many frames.
#pragma once

#include "framesink.h"
#include "linesplitter.h"
#include "textdecoder.h"

// Dump text: the window's pasted form, one or many frames.
//
// A numbered line begins (after white space) with 1 to 16 hexadecimal digits and a
// colon. A line numbered 0 starts a new frame. Within a numbered dump blank lines are
// ignored, as the window ignores them; an unnumbered line after a blank line starts a
// new frame. Unnumbered blocks are separated by blank lines. Each frame's text goes
// through the window's own normalisation (nettoieTrame), after the UTF-8 to Latin-1
// conversion that pasting into the window does. A frame of more than maxFrameBytes of
// text is dropped.
class DumpReader
{
public:
    static constexpr qsizetype maxFrameBytes = 1 << 20;

    explicit DumpReader(FrameSink &sink);
    void feed(QByteArrayView chunk) { m_lines.feed(m_text.decode(chunk)); }
    void finish();

private:
    void line(QByteArrayView line, bool tooLong);
    void endFrame();

    FrameSink &m_sink;
    TextDecoder m_text;
    LineSplitter m_lines;
    QByteArray m_raw;
    bool m_open = false;
    bool m_numbered = false;
    bool m_blankSeen = false;
    bool m_tooLong = false;
    qint64 m_firstLine = 0;
};

// True if `line` is numbered in the dump sense; `number` gets its value.
bool dumpLineNumber(QByteArrayView line, quint64 *number);
