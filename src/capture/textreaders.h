// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs: dumps in the window's pasted form, and hex lines (one frame per line).
#pragma once

#include "framesink.h"
#include "kissdecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <functional>

// Turns the bytes of a text input into UTF-8 with LF line ends that the line readers
// can take, across chunk boundaries: UTF-16 (LE or BE, with or without a byte order
// mark) is converted, a UTF-8 byte order mark dropped; a lone CR (old Mac line ends)
// becomes CR LF; terminal escapes (ESC sequences such as colour codes), NUL and the
// other control characters but tab, LF, VT, FF and CR are dropped. UTF-16 without a
// mark is recognised from its first eight bytes (ASCII with NUL every other byte).
class TextDecoder
{
public:
    // The text of `chunk`; the view is valid until the next call.
    QByteArrayView decode(QByteArrayView chunk);
    // What is held back at the end of the input (a short start, a cut UTF-16 unit).
    QByteArrayView finish();
    bool isUtf16() const
    {
        return m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be;
    }

private:
    enum class Encoding { Undecided, Utf8, Utf16Le, Utf16Be };
    QByteArrayView clean(QByteArrayView text);
    QByteArrayView convert(QByteArrayView bytes, bool last);

    Encoding m_encoding = Encoding::Undecided;
    QByteArray m_start; // the first bytes, until the encoding is known
    QByteArray m_out;
    QByteArray m_converted;
    QStringDecoder m_utf16; // keeps a cut unit or surrogate pair for the next chunk
    bool m_escape = false; // inside an ESC sequence
    bool m_csi = false; // ... a CSI one (ESC '['), ended by a byte from '@' to '~'
    bool m_afterCr = false;
};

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
    void feed(QByteArrayView chunk) { m_lines.feed(m_text.decode(chunk)); }
    void finish();

private:
    void line(QByteArrayView line, bool tooLong);

    FrameSink &m_sink;
    const bool m_keepBadEscapes;
    TextDecoder m_text;
    LineSplitter m_lines;
};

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

// Reads a reception time: UNIX seconds ("1765705287", "1765705287.25"), UNIX
// milliseconds (an integer of 12 digits or more) or ISO 8601 ("2026-12-14T09:41:27Z",
// a space for the T, fractions, offsets; no offset means UTC). False if unreadable or
// outside the years 1 to 9999.
bool parseReceptionTime(QByteArrayView text, qint64 *ms);

// True if `line` is numbered in the dump sense; `number` gets its value.
bool dumpLineNumber(QByteArrayView line, quint64 *number);

enum class InputKind { Auto, Dump, HexLines, Kiss, ByteDump };

// Guesses the kind of an input from its first bytes (`complete` if that is all of it):
// binary KISS if it starts with FEND, holds a FEND-delimited frame of plausible length
// (kissLooksBinary), or is mostly bytes that text does not hold; otherwise, on the
// text as TextDecoder gives it: a byte dump if its first lines are a dump tool's
// output; a dump if a line is numbered, or if blank lines separate blocks of two
// lines or more; otherwise hex lines.
InputKind detectInputKind(QByteArrayView head, bool complete);
