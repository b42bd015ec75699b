// SPDX-License-Identifier: GPL-3.0-or-later
// Dump text.
#include "dumpreader.h"

#include "frametext.h"
#include "textinput.h"

using namespace TextInput;

// Only the start of the line is read: "  1a: c0 00" gives 26, and what follows the colon is left
// unchecked.
bool dumpLineNumber(QByteArrayView line, quint64 *number)
{
    qsizetype i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    const qsizetype first = i;
    quint64 value = 0;
    // The cap of 16 digits keeps the value within 64 bits. A 17th digit then stands where the
    // colon must be, and the line counts as unnumbered.
    while (i < line.size() && hexDigitValue(line[i]) >= 0 && i - first < 16)
        value = value << 4 | quint64(hexDigitValue(line[i++]));
    if (i == first || i >= line.size() || line[i] != ':')
        return false;
    if (number)
        *number = value;
    return true;
}

DumpReader::DumpReader(FrameSink &sink)
    : m_sink(sink), m_lines([this](QByteArrayView l, bool tooLong) { line(l, tooLong); })
{
}

void DumpReader::line(QByteArrayView text, bool tooLong)
{
    if (isBlank(text)) {
        // A blank line ends an unnumbered block at once. In a numbered dump it is only remembered,
        // because the next line decides whether the frame goes on.
        if (m_open && !m_numbered)
            endFrame();
        else if (m_open)
            m_blankSeen = true;
        return;
    }
    quint64 number = 0;
    const bool numbered = dumpLineNumber(text, &number);
    if (m_open && ((numbered && number == 0) || (m_numbered && m_blankSeen && !numbered)))
        endFrame();
    if (!m_open) {
        m_open = true;
        m_numbered = numbered;
        m_firstLine = m_lines.lineNumber();
    }
    m_blankSeen = false;
    if (tooLong || m_raw.size() + text.size() + 1 > maxFrameBytes) {
        // The frame stays open, so its remaining lines are swallowed and endFrame reports it once,
        // by its first line.
        m_tooLong = true;
        return;
    }
    if (!m_tooLong) {
        m_raw.append(text);
        m_raw.append('\n');
    }
}

void DumpReader::endFrame()
{
    if (m_tooLong) {
        m_sink.dropped(lineWhere(m_firstLine)
                       + QStringLiteral("dump longer than %1 bytes dropped").arg(maxFrameBytes));
    } else {
        RawFrame frame;
        frame.text = nettoieTrame(asPasted(m_raw));
        if (!frame.text.isEmpty())
            m_sink.frame(frame);
    }
    m_raw.clear();
    m_open = false;
    m_numbered = false;
    m_blankSeen = false;
    m_tooLong = false;
}

void DumpReader::finish()
{
    // The order matters: text left in the decoder goes to the splitter before the splitter is
    // finished, and both may still add lines to the frame closed last.
    m_lines.feed(m_text.finish());
    m_lines.finish();
    if (m_open)
        endFrame();
}
