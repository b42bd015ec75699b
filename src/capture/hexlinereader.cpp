// SPDX-License-Identifier: GPL-3.0-or-later
// Hex lines.
#include "hexlinereader.h"

#include "frametext.h"
#include "kissdecoder.h"
#include "textinput.h"

#include <QDateTime>

using namespace TextInput;

namespace {

// Whether a line is prose rather than a frame, however damaged: fewer than half of its
// letters and digits are hexadecimal digits.
bool isProse(QByteArrayView line)
{
    qsizetype alphanumeric = 0, hex = 0;
    for (char c : line) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        alphanumeric += digit || letter;
        hex += digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    // Damaged hex must pass: "c0zz" has 2 hexadecimal digits out of 4, and 4 < 4 is false. A line
    // without letters or digits compares 0 with 0 and is not prose either.
    return hex * 2 < alphanumeric;
}

// The KISS frames of one hex line, with the line's reception time and flags.
class LineKissSink : public FrameSink
{
public:
    // The sink and the line's frame are kept by reference, so both must outlive this object.
    // HexLineReader::line creates it on the stack for a single line.
    LineKissSink(FrameSink &sink, qint64 line, const RawFrame &lineFrame)
        : m_sink(sink), m_where(QStringLiteral("line %1, ").arg(line)), m_line(lineFrame)
    {
    }

    void frame(const RawFrame &frame) override
    {
        RawFrame raw = frame;
        raw.flags |= m_line.flags;
        if (frame.hasReception) { // a time frame on the line wins over the prefix
            // The time now comes from the time frame, so the warning about the prefix no longer
            // applies to this frame.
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

// The callback holds this, so the reader must stay at the same address while lines are fed.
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
    // The time prefix is still on the line here, and its digits count as hexadecimal.
    if (isProse(rest)) {
        m_sink.dropped(lineWhere(number) + QStringLiteral("text, not a frame, skipped"));
        return;
    }

    RawFrame frame;
    // The bar is searched for first, so a comma in front of it stays part of the time text. The
    // comma separates only on lines without a bar.
    qsizetype bar = rest.indexOf('|');
    if (bar < 0)
        bar = rest.indexOf(',');
    if (bar >= 0) {
        const QByteArrayView stamp = trimmed(rest.first(bar));
        rest = rest.sliced(bar + 1);
        // With nothing before the separator, as in "|c000", the line has no time and gets no
        // BadTime flag.
        if (!stamp.isEmpty()) {
            frame.hasReception = parseReceptionTime(stamp, &frame.receptionMs);
            if (!frame.hasReception) {
                // An unreadable time costs only the time: the frame is still read and carries the
                // flag.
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
            // Each line has its own decoder, so neither an open frame nor the time of a time frame
            // passes to the next line. One line may still give several frames.
            LineKissSink sink(m_sink, number, frame);
            KissDecoder kiss(sink, m_keepBadEscapes);
            kiss.feed(bytes);
            kiss.finish(true);
            return;
        }
        frame.knownHex = true;
    }
    // Text reaching this branch starts with c0 but is not whole bytes, such as "c0008", so the
    // KISS decoder cannot read it. It has its own opening and is passed on without a second one.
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
    // At most 15 digits are taken, which a qint64 holds easily. A longer number leaves digits
    // behind, is not numeric and then fails as a date.
    qsizetype i = 0;
    qint64 whole = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 15)
        whole = whole * 10 + (text[i++] - '0');
    qint64 value = 0;
    bool numeric = false;
    if (i == text.size() && i > 0) {
        numeric = true;
        // The digits are counted as written, leading zeros included: 1765705287 has ten and
        // becomes 1765705287000 ms.
        value = i >= 12 ? whole : whole * 1000; // twelve digits of seconds: year 33658
    } else if (i > 0 && i < 12 && text[i] == '.') {
        qint64 fraction = 0;
        int digits = 0;
        qsizetype j = i + 1;
        // Digits after the third are cut off without rounding, but they must still be digits for
        // the text to count as a number.
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            if (digits < 3) {
                fraction = fraction * 10 + (text[j] - '0');
                ++digits;
            }
        }
        if (j == text.size() && j > i + 1) {
            numeric = true;
            // Short fractions are padded to milliseconds: ".25" gives 25 after two digits, then
            // 250. Without this it would be read as 25 ms.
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
        // setTimeSpec keeps the written clock time and changes only its meaning. A conversion to
        // UTC would shift it by the local offset.
        if (dt.timeSpec() == Qt::LocalTime)
            dt.setTimeSpec(Qt::UTC); // no offset written: UTC, whatever the machine's zone
        value = dt.toMSecsSinceEpoch();
    }
    // Numbers and dates both pass this range check, and *ms is written only on success.
    if (value < minReceptionMs || value > maxReceptionMs)
        return false;
    *ms = value;
    return true;
}
