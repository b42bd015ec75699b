// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs: dumps and hex lines.
#include "textreaders.h"

#include "codecs.h"
#include "frametext.h"
#include "kissdecoder.h"

#include <QDateTime>
#include <QString>

#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Pasting into the window decodes the clipboard's UTF-8 and the window reads the box
// back as Latin-1 ("?" for what Latin-1 lacks). Plain ASCII is left as it is.
QByteArray asPasted(QByteArrayView text)
{
    for (char c : text) {
        if (quint8(c) >= 0x80)
            return QString::fromUtf8(text).toLatin1();
    }
    return text.toByteArray();
}

bool allHex(QByteArrayView text)
{
    for (char c : text) {
        if (hexDigitValue(c) < 0)
            return false;
    }
    return true;
}

bool startsWithFend(QByteArrayView text)
{
    return text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '0';
}

QString lineWhere(qint64 line)
{
    return QStringLiteral("line %1: ").arg(line);
}

// The KISS frames of one hex line, with the line's reception time and flags.
class LineKissSink : public FrameSink
{
public:
    LineKissSink(FrameSink &sink, qint64 line, const RawFrame &lineFrame)
        : m_sink(sink), m_where(QStringLiteral("line %1, ").arg(line)), m_line(lineFrame)
    {
    }

    void frame(const RawFrame &frame) override
    {
        RawFrame raw = frame;
        raw.flags |= m_line.flags;
        if (frame.hasReception) { // a time frame on the line wins over the prefix
            raw.flags &= ~quint32(BadTime);
        } else {
            raw.hasReception = m_line.hasReception;
            raw.receptionMs = m_line.receptionMs;
        }
        m_sink.frame(raw);
    }
    void dropped(const QString &what) override { m_sink.dropped(m_where + what); }
    void skipped() override { m_sink.skipped(); }
    void notice(const QString &what) override { m_sink.notice(m_where + what); }

private:
    FrameSink &m_sink;
    const QString m_where;
    const RawFrame &m_line;
};

} // namespace

void LineSplitter::append(QByteArrayView piece)
{
    if (m_tooLong)
        return;
    const qsizetype room = maxLineBytes - m_partial.size();
    if (piece.size() > room) {
        m_partial.append(piece.first(room));
        m_tooLong = true;
    } else {
        m_partial.append(piece);
    }
}

void LineSplitter::feed(QByteArrayView chunk)
{
    const char *p = chunk.data();
    const char *const end = p + chunk.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            append(QByteArrayView(p, end));
            m_pending = true;
            return;
        }
        ++m_lineNumber;
        if (!m_pending && lf - p <= maxLineBytes) {
            m_handler(QByteArrayView(p, lf), false); // whole line inside the chunk: no copy
        } else {
            append(QByteArrayView(p, lf));
            m_handler(m_partial, m_tooLong);
            m_partial.clear();
            m_tooLong = false;
            m_pending = false;
        }
        p = lf + 1;
    }
}

void LineSplitter::finish()
{
    if (m_pending) {
        ++m_lineNumber;
        m_handler(m_partial, m_tooLong);
    }
    m_partial.clear();
    m_tooLong = false;
    m_pending = false;
}

bool dumpLineNumber(QByteArrayView line, quint64 *number)
{
    qsizetype i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    const qsizetype first = i;
    quint64 value = 0;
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
    m_lines.finish();
    if (m_open)
        endFrame();
}

HexLineReader::HexLineReader(FrameSink &sink, bool keepBadEscapes)
    : m_sink(sink), m_keepBadEscapes(keepBadEscapes),
      m_lines([this](QByteArrayView l, bool tooLong) { line(l, tooLong); })
{
}

void HexLineReader::line(QByteArrayView text, bool tooLong)
{
    const qint64 number = m_lines.lineNumber();
    if (tooLong) {
        m_sink.dropped(
            lineWhere(number)
            + QStringLiteral("line longer than %1 bytes dropped").arg(LineSplitter::maxLineBytes));
        return;
    }
    QByteArrayView rest = trimmed(text);
    if (rest.isEmpty() || rest[0] == '#')
        return;

    RawFrame frame;
    qsizetype bar = rest.indexOf('|');
    if (bar < 0)
        bar = rest.indexOf(',');
    if (bar >= 0) {
        const QByteArrayView stamp = trimmed(rest.first(bar));
        rest = rest.sliced(bar + 1);
        if (!stamp.isEmpty()) {
            frame.hasReception = parseReceptionTime(stamp, &frame.receptionMs);
            if (!frame.hasReception) {
                frame.flags |= BadTime;
                m_sink.notice(
                    lineWhere(number)
                    + QStringLiteral("unreadable time \"%1\"")
                          .arg(QString::fromUtf8(stamp.first(qMin<qsizetype>(stamp.size(), 40)))));
            }
        }
    }
    const QByteArray hex = nettoieTrame(asPasted(rest));
    if (hex.isEmpty())
        return;

    if (allHex(hex) && hex.size() % 2 == 0) {
        if (startsWithFend(hex)) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            LineKissSink sink(m_sink, number, frame);
            KissDecoder kiss(sink, m_keepBadEscapes);
            kiss.feed(bytes);
            kiss.finish(true);
            return;
        }
        frame.knownHex = true;
    }
    if (startsWithFend(hex) && !frame.knownHex) {
        frame.text = hex;
    } else {
        // A bare AX.25 frame: the window's KISS prefix and closing byte around it.
        ax25FrameText(hex, frame.text);
    }
    m_sink.frame(frame);
}

bool parseReceptionTime(QByteArrayView text, qint64 *ms)
{
    text = trimmed(text);
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    qint64 whole = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 15)
        whole = whole * 10 + (text[i++] - '0');
    qint64 value = 0;
    bool numeric = false;
    if (i == text.size() && i > 0) {
        numeric = true;
        value = i >= 12 ? whole : whole * 1000; // twelve digits of seconds: year 33658
    } else if (i > 0 && i < 12 && text[i] == '.') {
        qint64 fraction = 0;
        int digits = 0;
        qsizetype j = i + 1;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            if (digits < 3) {
                fraction = fraction * 10 + (text[j] - '0');
                ++digits;
            }
        }
        if (j == text.size() && j > i + 1) {
            numeric = true;
            for (; digits < 3; ++digits)
                fraction *= 10;
            value = whole * 1000 + fraction;
        }
    }
    if (!numeric) {
        QString iso = QString::fromLatin1(text);
        if (iso.size() > 10 && iso.at(10) == u' ')
            iso[10] = u'T';
        QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!dt.isValid())
            return false;
        if (dt.timeSpec() == Qt::LocalTime)
            dt.setTimeSpec(Qt::UTC); // no offset written: UTC, whatever the machine's zone
        value = dt.toMSecsSinceEpoch();
    }
    if (value < minReceptionMs || value > maxReceptionMs)
        return false;
    *ms = value;
    return true;
}

InputKind detectInputKind(QByteArrayView head, bool complete)
{
    if (head.isEmpty())
        return InputKind::Dump;
    if (quint8(head[0]) == 0xc0)
        return InputKind::Kiss;
    for (char c : head) {
        const quint8 b = quint8(c);
        if ((b < 0x20 && !isSpace(c)) || b == 0x7f)
            return InputKind::Kiss;
    }
    // Whole lines only: the last one may be cut unless the head is all of the input.
    if (!complete) {
        const qsizetype lastLf = head.lastIndexOf('\n');
        head = lastLf < 0 ? head : head.first(lastLf + 1);
    }
    bool prefixed = false;
    bool blankBetween = false;
    bool longBlock = false;
    int run = 0;
    bool seenText = false;
    bool blankPending = false;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        const QByteArrayView line = head.sliced(start, end - start);
        start = end + 1;
        if (isBlank(line)) {
            if (seenText)
                blankPending = true;
            run = 0;
            continue;
        }
        if (dumpLineNumber(line, nullptr))
            return InputKind::Dump;
        if (line.contains('|') || line.contains(','))
            prefixed = true;
        if (blankPending)
            blankBetween = true;
        blankPending = false;
        seenText = true;
        if (++run >= 2)
            longBlock = true;
    }
    if (!prefixed && blankBetween && longBlock)
        return InputKind::Dump;
    return InputKind::HexLines;
}
