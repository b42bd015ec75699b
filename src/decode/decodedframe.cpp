// SPDX-License-Identifier: GPL-3.0-or-later
// One frame, decoded once.
#include "decodedframe.h"

#include "codecs.h"

#include <algorithm>
#include <array>

namespace {

// Turns one frame text into a DecodedFrame and translates status bits to and from their words.
// decodeFrame and decodeTrame both go through decode(): it copies what the reader learnt, lets
// repeaterCount find where the address field ends, cuts a repeater path out, then reads addresses,
// type, times and measurements at fixed offsets in what remains. The path has to go first, since
// each repeater shifts the later fields by 14 digits. A problem never stops the decoding; it only
// adds a bit to the status.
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

// The order here is the order of the words from statusText and statusWords. Each flag up to
// lastStatusFlag needs an entry: the catalogue's status field asks statusWord for every such flag
// that is set, and would list an empty word for one missing here.
constexpr Word words[] = {
    {"short-frame", ShortFrame},   {"odd-length", OddLength},   {"non-hex", NonHex},
    {"unknown-type", UnknownType}, {"bad-escape", BadEscape},   {"bad-path", BadPath},
    {"bad-time", BadTime},         {"bad-address", BadAddress},
};

// What a callsign byte of an address may be: each character shifted left one bit.
enum CallsignByte : quint8 { Forbidden, Character, Padding };

constexpr std::array<quint8, 256> callsignByteKinds()
{
    std::array<quint8, 256> kinds {};
    // Steps over the odd bytes, which keep the zero value Forbidden: a shifted character has its
    // lowest bit clear. 'F' (0x46) arrives as 0x8c and a space as 0x40.
    for (int byte = 0; byte < 256; byte += 2) {
        const int c = byte >> 1;
        if (c == ' ')
            kinds[size_t(byte)] = Padding;
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            kinds[size_t(byte)] = Character;
    }
    return kinds;
}

inline constexpr std::array<quint8, 256> callsignByteKind = callsignByteKinds();

// Reads the address at a hex offset as decodeIndicatif does, in one pass without a
// string. Returns whether its callsign keeps AX.25's rules: upper-case letters and
// digits, padded with spaces at the end, each byte shifted left one bit. Bytes that are
// absent or not hexadecimal are left to the other status words.
bool readAddress(QByteArrayView text, qsizetype offset, Address &address)
{
    bool allowed = true;
    bool padding = false;
    for (int k = 0; k < 7; ++k) {
        const qsizetype at = offset + 2 * k;
        int byte = 0;
        if (at + 1 < text.size()) {
            const int high = hexDigitValue(text[at]);
            const int low = hexDigitValue(text[at + 1]);
            if (high >= 0 && low >= 0) {
                byte = high << 4 | low;
                if (k < 6) {
                    switch (callsignByteKind[size_t(byte)]) {
                    case Forbidden:
                        allowed = false;
                        break;
                    case Padding:
                        padding = true;
                        break;
                    default:
                        // A character after a space: padding may only end a callsign, so "AB C" is
                        // refused.
                        if (padding)
                            allowed = false;
                    }
                }
            }
        } else if (at < text.size()) {
            byte
                = std::max(hexDigitValue(text[at]), 0); // a last lone digit, as the window reads it
        }
        address.chars[k] = char(byte >> 1);
    }
    quint8 size = 0;
    for (int i = 0; i < 6; ++i) {
        const char c = address.chars[i];
        // An absent byte was read as 0, so it becomes '?' and counts in the size. A space inside
        // the callsign is kept, because the size runs to the last character that is not a space.
        address.callsign[i] = c < 0x20 ? '?' : c;
        if (address.callsign[i] != ' ')
            size = quint8(i + 1);
    }
    address.callsignSize = size;
    // The byte 0xe4, shifted to 0x72, gives SSID 2 with the repeated bit set.
    address.ssid = quint8(address.chars[6] & 0x0f);
    // The H bit, the top bit of the SSID byte, is bit 6 of the shifted character.
    address.repeated = address.chars[6] & 0x40;
    return allowed;
}

} // namespace

// Writes no terminating zero: the caller needs the returned length. readAddress keeps four bits of
// SSID, but the member can hold up to 255, hence the hundreds digit and the maximum of 6 + 1 + 3 +
// 1 = 11 characters.
int Address::writePathText(char *out) const
{
    char *p = out;
    for (int i = 0; i < callsignSize; ++i)
        *p++ = callsign[i];
    if (ssid != 0) {
        *p++ = '-';
        if (ssid >= 100)
            *p++ = char('0' + ssid / 100);
        if (ssid >= 10)
            *p++ = char('0' + ssid / 10 % 10);
        *p++ = char('0' + ssid % 10);
    }
    if (repeated)
        *p++ = '*';
    return int(p - out);
}

QString Address::label() const
{
    char text[maxPathTextSize];
    return QString::fromLatin1(text, writePathText(text) - (repeated ? 1 : 0));
}

QString Address::pathText() const
{
    char text[maxPathTextSize];
    return QString::fromLatin1(text, writePathText(text));
}

QString DecodedFrame::pathText() const
{
    QString text;
    for (const Address &address : path) {
        if (!text.isEmpty())
            text += u',';
        text += address.pathText();
    }
    return text;
}

// Follows the extension bits from the source address on. A source SSID byte of 0x60, then
// repeaters ending in 0x64 and 0xe5, gives 2: 0xe5 is the first with its lowest bit set. An
// unreadable source SSID byte counts as no path, whereas an unreadable one in a repeater gives -1.
int repeaterCount(QByteArrayView text)
{
    const int sourceSsid = byteAt(text, FrameLayout::source.offset + ssidDigit);
    if (sourceSsid < 0 || (sourceSsid & 1))
        return 0;
    for (int i = 0; i < maxRepeaters; ++i) {
        const int ssid = byteAt(text, firstRepeater + i * addressDigits + ssidDigit);
        if (ssid < 0)
            return -1;
        if (ssid & 1)
            return i + 1;
    }
    return -1;
}

namespace {

// Sets every member of `frame`, so one object can be reused for many frames. With takePathOut
// false the text stays whole and no BadPath is added here.
void decode(const RawFrame &raw, DecodedFrame &frame, bool takePathOut)
{
    using namespace FrameLayout;

    frame.frameText = raw.text;
    frame.knownHex = raw.knownHex;
    frame.hasReception = raw.hasReception;
    frame.receptionMs = raw.receptionMs;
    frame.status = raw.flags;
    // Only the branch that finds repeaters resizes the list; without this a reused frame would
    // keep its previous path.
    frame.path.clear();

    const QByteArray &text = raw.text;
    const int repeaters = takePathOut ? repeaterCount(text) : 0;
    if (repeaters > 0) {
        // repeaterCount has already read the last repeater's SSID byte, so pathEnd cannot lie
        // beyond the text. Two repeaters take out 28 digits.
        const qsizetype pathEnd = firstRepeater + repeaters * addressDigits;
        frame.trame = text.left(firstRepeater) + text.mid(pathEnd);
        frame.path.resize(repeaters);
        for (int i = 0; i < repeaters; ++i) {
            if (!readAddress(text, firstRepeater + i * addressDigits, frame.path[i]))
                frame.status |= BadAddress;
        }
    } else {
        frame.trame = text;
        if (repeaters < 0)
            frame.status |= BadPath;
    }
    // readAddress judges only the six callsign bytes, so the destination's extension bit needs its
    // own test.
    const int destinationSsid = byteAt(text, FrameLayout::destination.offset + ssidDigit);
    if (destinationSsid >= 0 && (destinationSsid & 1))
        frame.status |= BadAddress;

    if (text.size() % 2)
        frame.status |= OddLength;
    if (!raw.knownHex) {
        for (char c : text) {
            if (hexDigitValue(c) < 0) {
                frame.status |= NonHex;
                break;
            }
        }
    }

    const QByteArray &t = frame.trame;
    // Measured without the path, whose digits would otherwise hide a missing end.
    if (t.size() < fullFrameDigits)
        frame.status |= ShortFrame;
    // The trame's two addresses are the frame text's: the path follows them.
    if (!readAddress(t, destination.offset, frame.destination))
        frame.status |= BadAddress;
    if (!readAddress(t, source.offset, frame.source))
        frame.status |= BadAddress;
    frame.type = typeTrame(t, frameType.offset);
    if (frame.type == FrameType::Unknown)
        frame.status |= UnknownType;
    // A short field and a real time of 0 both give 0 seconds; `present` tells them apart. It
    // depends on length alone, so a field with a bad digit is present with the value 0.
    frame.tmTimestamp = {entier32(t, tmTimestamp.offset), fieldInside(t, tmTimestamp)};
    frame.experimentDate = {entier32(t, experimentDate.offset), fieldInside(t, experimentDate)};
    frame.measurements = readMeasurements(t);
}

} // namespace

void decodeFrame(const RawFrame &raw, DecodedFrame &frame)
{
    decode(raw, frame, true);
}

DecodedFrame decodeFrame(const RawFrame &raw)
{
    DecodedFrame frame;
    decode(raw, frame, true);
    return frame;
}

DecodedFrame decodeTrame(QByteArrayView trame)
{
    RawFrame raw;
    raw.text = trame.toByteArray();
    DecodedFrame frame;
    decode(raw, frame, false);
    return frame;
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

QByteArrayView statusWord(quint32 flag)
{
    // Tests equality, not bits: a combination such as 3 matches no entry.
    for (const Word &w : words) {
        if (flag == w.flag)
            return w.name;
    }
    return {};
}

quint32 statusFlag(QByteArrayView word)
{
    for (const Word &w : words) {
        if (word == w.name)
            return w.flag;
    }
    return 0;
}
