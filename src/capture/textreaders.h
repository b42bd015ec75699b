// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs: dumps in the window's pasted form, and hex lines (one frame per line).
#pragma once

#include "framesink.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Splits a stream into lines at LF, across chunk boundaries. The line handed on has no
// LF (a CR before it stays). A line longer than maxLineBytes is not kept: the handler
// gets its first maxLineBytes bytes and `tooLong`.
class LineSplitter
{
public:
    static constexpr qsizetype maxLineBytes = 1 << 20;
    using Handler = std::function<void(QByteArrayView line, bool tooLong)>;

    explicit LineSplitter(Handler handler) : m_handler(std::move(handler)) { }
    void feed(QByteArrayView chunk);
    void finish(); // a last line without LF
    qint64 lineNumber() const { return m_lineNumber; } // of the line being handled, from 1

private:
    void append(QByteArrayView piece);

    Handler m_handler;
    QByteArray m_partial;
    bool m_tooLong = false;
    bool m_pending = false;
    qint64 m_lineNumber = 0;
};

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
    void feed(QByteArrayView chunk) { m_lines.feed(chunk); }
    void finish();

private:
    void line(QByteArrayView line, bool tooLong);
    void endFrame();

    FrameSink &m_sink;
    LineSplitter m_lines;
    QByteArray m_raw;
    bool m_open = false;
    bool m_numbered = false;
    bool m_blankSeen = false;
    bool m_tooLong = false;
    qint64 m_firstLine = 0;
};

// Hex lines: one frame per line, continuous or spaced hexadecimal, with an optional
// "time|hex" or "time,hex" prefix whose time is the reception time. Blank lines and
// lines starting with '#' are skipped.
//
// The hexadecimal is read as bytes:
// - starting with C0 (FEND), it is a KISS frame: it goes through the KISS decoder (FEND
//   runs, command byte, escapes, time frames), the end of the line closing a frame
//   whose last FEND is missing;
// - otherwise it is a bare AX.25 frame, given the window's KISS prefix "c0c000" and
//   closing "c0".
// Text that is not whole bytes of hexadecimal is kept as it stands (flagged), with the
// prefix and closing byte added unless it starts with "c0".
class HexLineReader
{
public:
    HexLineReader(FrameSink &sink, bool keepBadEscapes);
    void feed(QByteArrayView chunk) { m_lines.feed(chunk); }
    void finish() { m_lines.finish(); }

private:
    void line(QByteArrayView line, bool tooLong);

    FrameSink &m_sink;
    const bool m_keepBadEscapes;
    LineSplitter m_lines;
};

// Reads a reception time: UNIX seconds ("1765705287", "1765705287.25"), UNIX
// milliseconds (an integer of 12 digits or more) or ISO 8601 ("2026-12-14T09:41:27Z",
// a space for the T, fractions, offsets; no offset means UTC). False if unreadable or
// outside the years 1 to 9999.
bool parseReceptionTime(QByteArrayView text, qint64 *ms);

// True if `line` is numbered in the dump sense; `number` gets its value.
bool dumpLineNumber(QByteArrayView line, quint64 *number);

enum class InputKind { Auto, Dump, HexLines, Kiss };

// Guesses the kind of an input from its first bytes (`complete` if that is all of it):
// binary KISS if it starts with FEND or holds a control byte other than white space;
// otherwise a dump if a line is numbered, or if blank lines separate blocks of two
// lines or more; otherwise hex lines.
InputKind detectInputKind(QByteArrayView head, bool complete);
