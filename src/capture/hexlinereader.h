// SPDX-License-Identifier: GPL-3.0-or-later
// Hex lines: one frame per line, with an optional reception time.
#pragma once

#include "framesink.h"
#include "linesplitter.h"
#include "textdecoder.h"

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

// Reads a reception time: UNIX seconds ("1765705287", "1765705287.25"), UNIX
// milliseconds (an integer of 12 digits or more) or ISO 8601 ("2026-12-14T09:41:27Z",
// a space for the T, fractions, offsets; no offset means UTC). False if unreadable or
// outside the years 1 to 9999.
bool parseReceptionTime(QByteArrayView text, qint64 *ms);
