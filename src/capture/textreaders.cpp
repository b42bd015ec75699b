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

// Turns text inputs into raw frames for a FrameSink and guesses which reader an input needs. Bytes
// pass through TextDecoder, which yields UTF-8 with LF line ends, then through LineSplitter, which
// hands whole lines to the reader's line() callback. DumpReader gathers several lines into a
// frame, HexLineReader takes one frame or a run of KISS frames from a single line, and
// ByteDumpReader rebuilds the byte stream that a dump tool printed. State is kept between chunks,
// so finish() has to follow the last chunk to release what is still held. detectInputKind() looks
// at the head of the input with a decoder of its own and leaves the readers' state alone.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// An empty line counts as blank, and so does one that holds just the CR of a CR LF pair, since the
// splitter cuts at the LF alone.
bool isBlank(QByteArrayView line)
{
    for (char c : line) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

// The result is a view into the same bytes, so it lives no longer than they do. The second loop
// stops at `begin`, so blank text gives an empty view and not a negative length.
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

// Empty text passes too, so a caller that needs digits has to rule it out first, as
// HexLineReader::line() does.
bool allHex(QByteArrayView text)
{
    for (char c : text) {
        if (hexDigitValue(c) < 0)
            return false;
    }
    return true;
}

// Looks at hex digits, not at bytes: the two characters "C0" spell the KISS frame delimiter 0xC0.
bool startsWithFend(QByteArrayView text)
{
    return text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '0';
}

QString lineWhere(qint64 line)
{
    return QStringLiteral("line %1: ").arg(line);
}

void dropLongLine(FrameSink &sink, qint64 line)
{
    sink.dropped(
        lineWhere(line)
        + QStringLiteral("line longer than %1 bytes dropped").arg(LineSplitter::maxLineBytes));
}

// Whether a line is prose rather than a frame, however damaged: fewer than half of its
// letters and digits are hexadecimal digits.
bool isProse(QByteArrayView line)
{
    // Worked: "hello world" has 10 letters, of which e and d are hexadecimal, and 2 * 2 < 10 makes
    // it prose; "dead beef" scores 8 of 8 and is kept. A line without letters or digits compares 0
    // with 0 and is not prose.
    qsizetype alphanumeric = 0, hex = 0;
    for (char c : line) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        alphanumeric += digit || letter;
        hex += digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return hex * 2 < alphanumeric;
}

// The KISS frames of one hex line, with the line's reception time and flags.
class LineKissSink : public FrameSink
{
public:
    // `lineFrame` is held by reference, so it must outlive this sink; HexLineReader::line() keeps
    // both as locals while it decodes one line.
    LineKissSink(FrameSink &sink, qint64 line, const RawFrame &lineFrame)
        : m_sink(sink), m_where(QStringLiteral("line %1, ").arg(line)), m_line(lineFrame)
    {
    }

    void frame(const RawFrame &frame) override
    {
        RawFrame raw = frame;
        raw.flags |= m_line.flags;
        if (frame.hasReception) { // a time frame on the line wins over the prefix
            // The line's flags were merged in just above, so an unreadable prefix has to be
            // forgiven here once the frame brings its own time.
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

// Bytes that text in any encoding the readers take does not hold: controls other than
// white space and ESC, and the bytes that never occur in UTF-8 (C0, C1, F5 to FF).
bool binaryByte(quint8 b)
{
    // ESC does not count as binary because TextDecoder strips escape sequences from text.
    return (b < 0x20 && !isSpace(char(b)) && b != 0x1b) || b == 0x7f || b == 0xc0 || b == 0xc1
        || b >= 0xf5;
}

// A FEND-delimited frame of plausible length holding a control byte: binary KISS. Text,
// even Latin-1 text with two "À", has neither the length nor the control byte.
bool holdsKissFrame(QByteArrayView head)
{
    const char fend = char(0xc0);
    qsizetype open = head.indexOf(fend);
    while (open >= 0) {
        const qsizetype close = head.indexOf(fend, open + 1);
        if (close < 0)
            return false;
        const qsizetype length = close - open - 1;
        if (length >= 16 && length <= KissDecoder::maxFrameBytes) {
            for (char c : head.sliced(open + 1, length)) {
                if (quint8(c) < 0x20 && !isSpace(c))
                    return true;
            }
        }
        // A closing delimiter may also open the next frame, so the search goes on from it. Doubled
        // delimiters give a length of 0, which fails the test above.
        open = close;
    }
    return false;
}

bool isOctal(QByteArrayView digits)
{
    for (char c : digits) {
        if (c < '0' || c > '7')
            return false;
    }
    return true;
}

} // namespace

// Collects bytes until eight are there, because the encoding is settled once for the whole input.
// Until then the result is an empty view, which does not mean that there was no text.
QByteArrayView TextDecoder::decode(QByteArrayView chunk)
{
    if (m_encoding != Encoding::Undecided)
        return convert(chunk, false);
    m_start.append(chunk);
    if (m_start.size() < 8)
        return {};
    // Here finish() only settles the encoding and returns the collected start as text; the stream
    // stays open, and later chunks go straight to convert().
    return finish();
}

QByteArrayView TextDecoder::finish()
{
    if (m_encoding == Encoding::Undecided) {
        const QByteArrayView s = m_start;
        qsizetype skip = 0;
        m_encoding = Encoding::Utf8;
        if (s.startsWith("\xef\xbb\xbf")) {
            skip = 3;
        } else if (s.startsWith("\xff\xfe")) {
            m_encoding = Encoding::Utf16Le;
        } else if (s.startsWith("\xfe\xff")) {
            m_encoding = Encoding::Utf16Be;
        } else if (s.size() >= 4) {
            // Every pair looked at must fit, so one odd pair rules an order out: 63 00 30 00 keeps
            // `le` and clears `be`. Inputs of fewer than four bytes without a mark stay UTF-8.
            bool le = true;
            bool be = true;
            for (qsizetype i = 0; i + 1 < qMin<qsizetype>(s.size(), 8); i += 2) {
                le = le && s[i] != 0 && s[i + 1] == 0;
                be = be && s[i] == 0 && s[i + 1] != 0;
            }
            if (le)
                m_encoding = Encoding::Utf16Le;
            else if (be)
                m_encoding = Encoding::Utf16Be;
        }
        if (m_encoding != Encoding::Utf8)
            m_utf16 = QStringDecoder(m_encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE
                                                                     : QStringConverter::Utf16BE);
        // A copy of its own, since m_start is emptied before the text is used.
        const QByteArray start = m_start.sliced(skip);
        m_start.clear();
        QByteArrayView text = convert(start, false);
        if (text.data() == start.constData()) { // the view must outlive `start`
            m_out = text.toByteArray();
            text = m_out;
        }
        return text;
    }
    return convert({}, true);
}

QByteArrayView TextDecoder::convert(QByteArrayView bytes, bool last)
{
    if (m_encoding == Encoding::Utf8)
        return clean(bytes);
    Q_UNUSED(last); // a cut unit at the very end is not text: it is left out
    // clean() may return a view of its argument, so the converted text is kept in a member and not
    // in a temporary.
    m_converted = QString(m_utf16.decode(bytes)).toUtf8();
    return clean(m_converted);
}

QByteArrayView TextDecoder::clean(QByteArrayView text)
{
    // Text without controls is returned as a view of the caller's bytes, with no copy. That is
    // only right when no escape sequence or CR is open from the previous chunk, as either changes
    // how the first byte is read.
    if (!m_escape && !m_afterCr) {
        bool plain = true;
        for (char c : text) {
            const quint8 b = quint8(c);
            if ((b < 0x20 && c != '\n' && c != '\t') || b == 0x7f) {
                plain = false;
                break;
            }
        }
        if (plain)
            return text;
    }
    QByteArray out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        const quint8 b = quint8(c);
        // Whether a CR stands alone shows only at the next byte, which may come in a later chunk:
        // "a\rb" becomes "a\r\nb", while "a\r\n" stays as it is.
        if (m_afterCr) {
            m_afterCr = false;
            if (c != '\n')
                out.append('\n');
        }
        if (m_escape) {
            if (m_csi) {
                // For ESC [ 3 1 m, the bytes '3' and '1' lie below 0x40 and are dropped with the
                // sequence still open; 'm' (0x6d) is dropped and closes it.
                if (b >= 0x20 && b <= 0x7e) {
                    if (b >= 0x40)
                        m_escape = m_csi = false;
                    continue;
                }
                m_escape = m_csi = false; // a broken sequence: the byte is read as text
            } else if (c == '[') {
                m_csi = true;
                continue;
            } else {
                m_escape = false;
                // A printable byte completes a two-byte sequence and goes with it. Anything else
                // falls through to the checks below, so an LF after a stray ESC still ends its
                // line.
                if (b >= 0x20 && b <= 0x7e)
                    continue;
            }
        }
        if (b == 0x1b) {
            m_escape = true;
            continue;
        }
        if (c == '\r') {
            out.append(c);
            m_afterCr = true;
            continue;
        }
        if ((b < 0x20 && !isSpace(c)) || b == 0x7f)
            continue;
        out.append(c);
    }
    m_out = std::move(out);
    return m_out;
}

// Fills m_partial up to maxLineBytes and swallows the rest of the line, so memory stays bounded
// however long a line runs. m_tooLong tells the handler that the text was cut.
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

// Calls the handler once per LF, without the LF but with any CR before it. The view passed on
// points into the chunk or into m_partial, so a handler that needs the text later must copy it.
void LineSplitter::feed(QByteArrayView chunk)
{
    const char *p = chunk.data();
    const char *const end = p + chunk.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            append(QByteArrayView(p, end));
            // Set apart from m_partial so that the next chunk joins this start even if it opens
            // with the LF.
            m_pending = true;
            return;
        }
        // Counted before the handler runs, because the readers ask for lineNumber() from inside
        // it.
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

// Delivers a last line that has no LF. If the input ended with an LF nothing is pending, and no
// extra empty line is reported.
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

// Reads a hexadecimal number before a colon, after optional white space: "1a: 82" gives 26. At
// most 16 digits are taken, which just fills 64 bits; a 17th stands where the colon should be and
// fails the line. `number` may be null and is written only on success.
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

// Decides where one dump ends and the next begins. Without line numbers a blank line ends the
// frame; with them a blank is only remembered, and the frame ends at a line numbered 0 or at
// unnumbered text after the blank. Numbered lines that go on counting after a blank still belong
// to the same frame.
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
    // The extra 1 is the LF added below. Once over the limit, the frame's further lines are still
    // read to find its end, but no longer stored, and endFrame() reports one drop for the whole
    // dump.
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
        // Text that is empty after cleaning yields neither a frame nor a message.
        frame.text = nettoieTrame(asPasted(m_raw));
        if (!frame.text.isEmpty())
            m_sink.frame(frame);
    }
    // Each field that describes the frame is reset, so the next non-blank line opens a new one
    // with its own numbering mode and first line.
    m_raw.clear();
    m_open = false;
    m_numbered = false;
    m_blankSeen = false;
    m_tooLong = false;
}

void DumpReader::finish()
{
    // The decoder may still hold a short start, so its text goes into the splitter before the
    // splitter is asked for its last line; only then can the open frame be closed.
    m_lines.feed(m_text.finish());
    m_lines.finish();
    if (m_open)
        endFrame();
}

HexLineReader::HexLineReader(FrameSink &sink, bool keepBadEscapes)
    : m_sink(sink), m_keepBadEscapes(keepBadEscapes),
      m_lines([this](QByteArrayView l, bool tooLong) { line(l, tooLong); })
{
}

void HexLineReader::finish()
{
    m_lines.feed(m_text.finish());
    m_lines.finish();
}

void HexLineReader::line(QByteArrayView text, bool tooLong)
{
    const qint64 number = m_lines.lineNumber();
    if (tooLong) {
        dropLongLine(m_sink, number);
        return;
    }
    QByteArrayView rest = trimmed(text);
    if (rest.isEmpty() || rest[0] == '#')
        return;
    if (isProse(rest)) {
        m_sink.dropped(lineWhere(number) + QStringLiteral("text, not a frame, skipped"));
        return;
    }

    RawFrame frame;
    // A '|' is looked for first, so a comma inside the time does not split it when a '|' follows.
    qsizetype bar = rest.indexOf('|');
    if (bar < 0)
        bar = rest.indexOf(',');
    if (bar >= 0) {
        const QByteArrayView stamp = trimmed(rest.first(bar));
        rest = rest.sliced(bar + 1);
        // An empty prefix, as in "|c000", simply means no time; only a prefix that cannot be read
        // sets BadTime, and the frame is still decoded.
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

    // Only whole byte pairs can be turned into bytes. A line such as "c000a", with an odd digit,
    // skips this block and goes on as text.
    if (allHex(hex) && hex.size() % 2 == 0) {
        if (startsWithFend(hex)) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            // One line may hold several KISS frames, so its bytes run through a decoder made for
            // this line alone; nothing carries over to the next line.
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

// Reads one line of xxd, hexdump -C or od output. True with empty `bytes` means either a "*" line
// (`repeat` set) or a closing offset alone. The `offset` view points into `line`, and is empty for
// a line without one. Leading spaces are kept while parsing because they tell od -An lines from
// those with an offset.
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
            // An odd group is half a byte short, so the whole line is refused; the caller never
            // gets part of a line's bytes.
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
            // The leading space sends the joined pairs through the od -An branch below, which
            // checks them as two-digit groups; its offset and repeat results are not needed.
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

// Follows the dump's offsets to undo "*" lines. The offset is handled before the bytes shown,
// since it gives the position at which they start.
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
            // Learns the base by comparing the offset with the bytes counted so far. After 16
            // bytes, "00000010" fits base 16, "0000020" base 8 and "0000016" base 10. Offset 0
            // would fit all three, hence the check for m_count > 0.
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
    // A closing offset brings no bytes, but by now it has served to fill in a "*" that stood
    // before it.
    if (shown.isEmpty())
        return;
    bytes(shown);
    m_lastLine = shown;
}

// Repeats the last line until the byte count reaches the offset. With base 8 known, m_count at 16
// and a last line of 16 bytes, "0000100" is 64: 48 bytes are due, three copies. Returns false,
// with nothing added, if no base gives a whole number of lines.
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
    // Bounds the fill, so a damaged offset cannot ask for an endless run of copies.
    if (target < 0 || target - m_count > maxFrameBytes * 16)
        return false;
    // bytes() advances m_count, which is what ends this loop.
    while (m_count < target)
        bytes(m_lastLine);
    return true;
}

// `shown` must not be empty, as its first byte decides for the whole dump: 0xC0 means a KISS
// stream, anything else a single AX.25 frame.
void ByteDumpReader::bytes(QByteArrayView shown)
{
    if (!m_started) {
        m_started = true;
        m_isKiss = quint8(shown[0]) == 0xc0;
    }
    // Counted even when the bytes are no longer stored, because the offsets of later lines are
    // compared with this total.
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

// Flushes decoder and splitter first, as the last line may still add bytes. The AX.25 frame goes
// out only here, since nothing in the dump marks its end.
void ByteDumpReader::finish()
{
    m_lines.feed(m_text.finish());
    m_lines.finish();
    // With no offset after the "*", the number of repeats is unknown.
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

// Accepts Unix seconds, seconds with a fraction, milliseconds or an ISO date and time. `ms` is
// written only on success, and the limits at the end are inclusive.
bool parseReceptionTime(QByteArrayView text, qint64 *ms)
{
    text = trimmed(text);
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    qint64 whole = 0;
    // Stopping at 15 digits keeps the sum within 64 bits. A longer number leaves digits over,
    // matches neither numeric form and is tried as a date.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 15)
        whole = whole * 10 + (text[i++] - '0');
    qint64 value = 0;
    bool numeric = false;
    if (i == text.size() && i > 0) {
        numeric = true;
        // The digit count picks the unit: 1700000000 (10 digits) is multiplied by 1000,
        // 1700000000123 (13 digits) is taken as milliseconds.
        value = i >= 12 ? whole : whole * 1000; // twelve digits of seconds: year 33658
    } else if (i > 0 && i < 12 && text[i] == '.') {
        qint64 fraction = 0;
        int digits = 0;
        qsizetype j = i + 1;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            // Digits past the third are checked but cut off, not rounded: ".123456" gives 123. The
            // padding below turns ".5" into 500.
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

namespace {

// Whether the first lines of the text are a byte dump tool's output. xxd's lines look
// like the window's numbered dump: xxd groups more than one byte, or numbers its second
// line by the bytes of the first (16) where the window counts lines (1).
bool looksLikeByteDump(QByteArrayView text)
{
    // The first two lines that are not blank are enough: one to parse, one to tell formats apart
    // that look alike on a single line.
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < text.size() && lines.size() < 2) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (!isBlank(line))
            lines.append(line.toByteArray());
    }
    if (lines.isEmpty())
        return false;
    QByteArrayView offset;
    QByteArray bytes;
    bool repeat = false;
    if (!byteDumpLine(lines[0], &offset, &bytes, &repeat) || repeat || bytes.isEmpty())
        return false;
    const QByteArrayView first = trimmed(lines[0]);
    const qsizetype colon = first.indexOf(':');
    if (colon >= 0 && colon < 17) { // xxd, or the window's numbered dump
        const QByteArrayView afterColon = trimmed(first.sliced(colon + 1));
        const qsizetype space = afterColon.indexOf(' ');
        // A first group such as "4142" is longer than one byte's two digits, which settles it as
        // xxd without a second line.
        if ((space < 0 ? afterColon.size() : space) > 2)
            return true;
        quint64 number = 0;
        return lines.size() == 2 && dumpLineNumber(lines[1], &number) && number > 1
            && number == quint64(bytes.size());
    }
    if (first.contains('|'))
        return true; // hexdump -C
    // od: a full line of 16 bytes, then another od line (or the closing offset).
    QByteArrayView nextOffset;
    QByteArray next;
    // Both lines must agree on having an offset or not. Asking for a full first line keeps a short
    // run of spaced byte pairs from passing as od output.
    return bytes.size() == 16 && lines.size() == 2
        && byteDumpLine(lines[1], &nextOffset, &next, &repeat)
        && offset.isEmpty() == nextOffset.isEmpty();
}

} // namespace

// Tries the most telling signs first: KISS delimiters, then the share of binary bytes, then a dump
// tool's layout, and last how the lines are grouped. `complete` says whether `head` is the whole
// input.
InputKind detectInputKind(QByteArrayView head, bool complete)
{
    if (head.isEmpty())
        return InputKind::Dump;
    if (quint8(head[0]) == 0xc0 || holdsKissFrame(head))
        return InputKind::Kiss;
    // Text, once decoded, unless most of it is bytes that text does not hold. A byte order
    // mark or UTF-16's NUL every other byte says text before any count.
    TextDecoder decoder;
    QByteArray text = decoder.decode(head).toByteArray();
    if (complete)
        text += decoder.finish();
    else if (text.isEmpty())
        text = decoder.finish().toByteArray();
    if (!decoder.isUtf16()) {
        qsizetype binary = 0;
        for (char c : head)
            binary += binaryByte(quint8(c));
        // The limit is one byte in eight: of 80 bytes, 10 binary ones still pass as text and 11 do
        // not.
        if (binary * 8 > head.size())
            return InputKind::Kiss;
    }
    if (text.isEmpty())
        return InputKind::Kiss;
    // From here on `head` views the decoded text, which lives until the function returns.
    head = text;
    if (looksLikeByteDump(head))
        return InputKind::ByteDump;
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
            // Blank lines before the first text separate nothing, so they are not counted.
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
    // Blocks of several lines with blanks between them read as one frame per block. Without both
    // signs, or with a '|' or ',' that may end a time prefix, each line is taken as a frame of its
    // own.
    if (!prefixed && blankBetween && longBlock)
        return InputKind::Dump;
    return InputKind::HexLines;
}
