// SPDX-License-Identifier: GPL-3.0-or-later
// Byte dumps.
#include "bytedumpreader.h"

#include "frametext.h"
#include "textinput.h"

using namespace TextInput;

namespace {

bool isOctal(QByteArrayView digits)
{
    for (char c : digits) {
        if (c < '0' || c > '7')
            return false;
    }
    return true;
}

} // namespace

bool byteDumpLine(QByteArrayView line, QByteArrayView *offset, QByteArray *bytes, bool *repeat)
{
    *repeat = false;
    *offset = {};
    bytes->clear();
    qsizetype end = line.size();
    while (end > 0 && isSpace(line[end - 1]))
        --end;
    line = line.first(end);
    const QByteArrayView body = trimmed(line);
    if (body == "*") {
        *repeat = true;
        return true;
    }
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    const qsizetype lead = i;
    while (i < line.size() && hexDigitValue(line[i]) >= 0)
        ++i;
    const qsizetype digits = i - lead;
    // Groups of hex digits, one space apart, up to `stop` or two spaces; `pairs` asks
    // for groups of exactly two digits.
    const auto groups = [&](qsizetype from, qsizetype stop, bool pairs) {
        QByteArray hex;
        qsizetype k = from;
        while (k < stop) {
            const qsizetype start = k;
            while (k < stop && hexDigitValue(line[k]) >= 0)
                ++k;
            const qsizetype n = k - start;
            if (n == 0 || n % 2 || (pairs && n != 2) || n > 32)
                return false;
            hex.append(line.sliced(start, n));
            if (k == stop)
                break;
            if (line[k] != ' ')
                return false;
            ++k;
            if (k < stop && line[k] == ' ') { // two spaces: the text column follows
                if (pairs)
                    return false;
                break;
            }
        }
        if (hex.isEmpty())
            return false;
        *bytes = QByteArray::fromHex(hex);
        return true;
    };
    if (lead == 0 && digits >= 6 && digits <= 16) {
        *offset = line.sliced(0, digits);
        if (i == line.size())
            return true; // the offset alone: the end of the dump
        if (line[i] == ':' && i + 1 < line.size() && line[i + 1] == ' ') // xxd
            return groups(i + 2, line.size(), false);
        if (line[i] != ' ')
            return false;
        if (i + 1 < line.size() && line[i + 1] == ' ') { // hexdump -C
            qsizetype bar = line.indexOf('|', i);
            if (bar < 0)
                return false;
            qsizetype stop = bar;
            while (stop > i && line[stop - 1] == ' ')
                --stop;
            // Eight bytes, two spaces, eight bytes: the middle gap is read as one space.
            QByteArray joined = line.sliced(i + 2, stop - i - 2).toByteArray();
            joined.replace("  ", " ");
            QByteArrayView ignored;
            bool none;
            return byteDumpLine(QByteArray(" ") + joined, &ignored, bytes, &none)
                && !bytes->isEmpty();
        }
        return groups(i + 1, line.size(), true); // od with offsets
    }
    if (lead >= 1 && digits == 2) // od -An
        return groups(lead, line.size(), true);
    return false;
}

ByteDumpReader::ByteDumpReader(FrameSink &sink, bool keepBadEscapes)
    : m_sink(sink), m_lines([this](QByteArrayView l, bool tooLong) { line(l, tooLong); }),
      m_kiss(sink, keepBadEscapes)
{
}

void ByteDumpReader::line(QByteArrayView text, bool tooLong)
{
    const qint64 number = m_lines.lineNumber();
    if (tooLong) {
        dropLongLine(m_sink, number);
        return;
    }
    if (isBlank(text))
        return;
    QByteArrayView offset;
    QByteArray shown;
    bool repeat = false;
    if (!byteDumpLine(text, &offset, &shown, &repeat)) {
        m_sink.notice(lineWhere(number) + QStringLiteral("not a line of a byte dump, skipped"));
        return;
    }
    if (repeat) {
        m_repeatPending = true;
        return;
    }
    if (!offset.isEmpty()) {
        if (m_repeatPending && !repeatTo(offset))
            m_sink.notice(lineWhere(number)
                          + QStringLiteral("repeated lines (\"*\") before an unreadable offset "
                                           "left out"));
        else if (m_offsetBase == 0 && m_count > 0) {
            for (int base : {16, 8, 10}) {
                bool ok = false;
                if (QByteArray(offset.data(), offset.size()).toLongLong(&ok, base) == m_count
                    && ok) {
                    m_offsetBase = base;
                    break;
                }
            }
        }
    }
    m_repeatPending = false;
    if (shown.isEmpty())
        return;
    bytes(shown);
    m_lastLine = shown;
}

bool ByteDumpReader::repeatTo(QByteArrayView offsetText)
{
    if (m_lastLine.isEmpty())
        return false;
    // The base of the offsets: the one seen before, or the first that fits whole lines
    // (hexdump and xxd write hexadecimal, od octal unless told otherwise).
    const QByteArray digits(offsetText.data(), offsetText.size());
    qint64 target = -1;
    for (int base : {m_offsetBase, 16, 8, 10}) {
        if (base == 0 || (base == 8 && !isOctal(offsetText)))
            continue;
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok, base);
        if (ok && value >= m_count && (value - m_count) % m_lastLine.size() == 0) {
            target = value;
            break;
        }
    }
    if (target < 0 || target - m_count > maxFrameBytes * 16)
        return false;
    while (m_count < target)
        bytes(m_lastLine);
    return true;
}

void ByteDumpReader::bytes(QByteArrayView shown)
{
    if (!m_started) {
        m_started = true;
        m_isKiss = quint8(shown[0]) == 0xc0;
    }
    m_count += shown.size();
    if (m_isKiss) {
        m_kiss.feed(shown);
        return;
    }
    if (m_tooLong)
        return;
    if (m_ax25.size() + shown.size() > maxFrameBytes) {
        m_tooLong = true;
        m_ax25.clear();
        return;
    }
    m_ax25.append(shown);
}

void ByteDumpReader::finish()
{
    m_lines.feed(m_text.finish());
    m_lines.finish();
    if (m_repeatPending)
        m_sink.notice(QStringLiteral("repeated lines (\"*\") at the end left out"));
    if (m_isKiss) {
        m_kiss.finish(true);
    } else if (m_tooLong) {
        m_sink.dropped(
            QStringLiteral("AX.25 frame longer than %1 bytes dropped").arg(maxFrameBytes));
    } else if (!m_ax25.isEmpty()) {
        RawFrame frame;
        frame.knownHex = true;
        ax25FrameText(m_ax25.toHex(), frame.text);
        m_sink.frame(frame);
    }
}
