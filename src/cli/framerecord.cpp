// One frame decoded for the outputs.
#include "framerecord.h"

#include "codecs.h"

namespace {

// Turns one raw frame into a FrameRecord. decodeFrame copies the raw fields, asks repeaterCount
// where the address field ends, cuts any repeater addresses out of the text and reads the
// fixed-position fields from what is left. Problems met on the way become bits in the status word
// instead of stopping the decode, and statusText and statusWords name those bits from one shared
// table. Offsets and lengths count hexadecimal digits, two to a byte.
constexpr qsizetype addressDigits = 14; // seven bytes
constexpr int maxRepeaters = 8;

// The byte at a hex offset, or -1 if absent or not two hexadecimal digits.
int byteAt(QByteArrayView text, qsizetype offset)
{
    if (offset + 1 >= text.size())
        return -1;
    const int high = hexDigitValue(text[offset]);
    const int low = hexDigitValue(text[offset + 1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// The SSID byte is the last of an address; its lowest bit ends the address field.
constexpr qsizetype ssidDigit = addressDigits - 2;
constexpr qsizetype firstRepeater = FrameLayout::source.offset + addressDigits;

struct Word
{
    const char *name;
    quint32 flag;
};

// Table order is output order for both status functions; a flag without a row here would be set in
// the record but absent from the outputs.
constexpr Word words[] = {
    {"short-frame", ShortFrame},   {"odd-length", OddLength}, {"non-hex", NonHex},
    {"unknown-type", UnknownType}, {"bad-escape", BadEscape}, {"bad-path", BadPath},
    {"bad-time", BadTime},
};

QString pathEntry(QByteArrayView text, qsizetype offset)
{
    const QString address = decodeIndicatif(text, offset);
    QString entry = callsignText(address);
    // An SSID byte of E4 arrives as the character 0x72: its low four bits give 2 and bit 0x40 is
    // set, so the entry ends in "-2*".
    const int ssid = ssidNumber(address);
    if (ssid != 0)
        entry += u'-' + QString::number(ssid);
    // The H bit, the top bit of the SSID byte, is bit 6 of the shifted character.
    if (address.at(6).unicode() & 0x40)
        entry += u'*';
    return entry;
}

} // namespace

int repeaterCount(QByteArrayView text)
{
    const int sourceSsid = byteAt(text, FrameLayout::source.offset + ssidDigit);
    // A source address that is cut short or unreadable counts as having no path, so it does not
    // raise BadPath.
    if (sourceSsid < 0 || (sourceSsid & 1))
        return 0;
    for (int i = 0; i < maxRepeaters; ++i) {
        const int ssid = byteAt(text, firstRepeater + i * addressDigits + ssidDigit);
        // The list ran past the text, or into characters that are not hexadecimal, before an end
        // bit turned up.
        if (ssid < 0)
            return -1;
        if (ssid & 1)
            return i + 1;
    }
    return -1;
}

QString callsignText(const QString &address)
{
    QString call = address.left(6);
    for (QChar &c : call) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    qsizetype end = call.size();
    while (end > 0 && call.at(end - 1) == u' ')
        --end;
    call.truncate(end);
    return call;
}

int ssidNumber(const QString &address)
{
    return address.size() < 7 ? 0 : address.at(6).unicode() & 0x0f;
}

void decodeFrame(const RawFrame &frame, FrameRecord &record)
{
    using namespace FrameLayout;

    record.frameText = frame.text;
    record.knownHex = frame.knownHex;
    record.hasReception = frame.hasReception;
    record.receptionMs = frame.receptionMs;
    record.status = frame.flags;
    record.path.clear();

    const QByteArray &text = frame.text;
    const int repeaters = repeaterCount(text);
    if (repeaters > 0) {
        // Two repeaters take 28 digits, so the text resumes at firstRepeater + 28 and the later
        // fields fall back on their fixed offsets.
        const qsizetype pathEnd = firstRepeater + repeaters * addressDigits;
        record.trame = text.left(firstRepeater) + text.mid(pathEnd);
        for (int i = 0; i < repeaters; ++i)
            record.path << pathEntry(text, firstRepeater + i * addressDigits);
    } else {
        record.trame = text;
        if (repeaters < 0)
            record.status |= BadPath;
    }

    if (text.size() % 2)
        record.status |= OddLength;
    if (!frame.knownHex) {
        for (char c : text) {
            if (hexDigitValue(c) < 0) {
                record.status |= NonHex;
                break;
            }
        }
    }

    const QByteArray &t = record.trame;
    // Length is judged after the path is removed; otherwise repeater digits could make up for
    // missing measurements.
    if (t.size() < fullFrameDigits)
        record.status |= ShortFrame;
    record.destination = decodeIndicatif(t, destination.offset);
    record.source = decodeIndicatif(t, source.offset);
    record.typeLetter = lettreTypeTrame(t, frameType.offset);
    if (record.typeLetter.size() != 1)
        record.status |= UnknownType;
    record.tmSeconds = entier32(t, tmTimestamp.offset);
    // entier32 gives 0 for a short field as well as for a real zero; this flag tells the two
    // apart.
    record.hasTm = t.size() >= tmTimestamp.offset + 2 * tmTimestamp.bytes;
    record.experimentSeconds = entier32(t, experimentDate.offset);
    record.hasExperimentDate = t.size() >= experimentDate.offset + 2 * experimentDate.bytes;
    record.measurements = readMeasurements(t);
}

QByteArray statusText(quint32 status)
{
    QByteArray text;
    for (const Word &w : words) {
        if (status & w.flag) {
            if (!text.isEmpty())
                text.append(';');
            text.append(w.name);
        }
    }
    return text;
}

QStringList statusWords(quint32 status)
{
    QStringList list;
    for (const Word &w : words) {
        if (status & w.flag)
            list << QString::fromLatin1(w.name);
    }
    return list;
}
