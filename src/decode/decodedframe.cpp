// SPDX-License-Identifier: GPL-3.0-or-later
// One frame, decoded once.
#include "decodedframe.h"

#include "codecs.h"

#include <array>

namespace {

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

constexpr Word words[] = {
    {"short-frame", ShortFrame},   {"odd-length", OddLength},   {"non-hex", NonHex},
    {"unknown-type", UnknownType}, {"bad-escape", BadEscape},   {"bad-path", BadPath},
    {"bad-time", BadTime},         {"bad-address", BadAddress},
};

void readAddress(QByteArrayView text, qsizetype offset, Address &address)
{
    address.text = decodeIndicatif(text, offset);
    const QChar *chars = address.text.constData();
    quint8 size = 0;
    for (int i = 0; i < 6; ++i) {
        const char16_t c = chars[i].unicode();
        address.callsign[i] = c < 0x20 ? '?' : char(c);
        if (address.callsign[i] != ' ')
            size = quint8(i + 1);
    }
    address.callsignSize = size;
    address.ssid = quint8(chars[6].unicode() & 0x0f);
    // The H bit, the top bit of the SSID byte, is bit 6 of the shifted character.
    address.repeated = chars[6].unicode() & 0x40;
}

// What a callsign byte of an address may be: each character shifted left one bit.
enum CallsignByte : quint8 { Forbidden, Character, Padding };

constexpr std::array<quint8, 256> callsignByteKinds()
{
    std::array<quint8, 256> kinds {};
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

// Whether the callsign of the address at a hex offset keeps AX.25's rules: upper-case
// letters and digits, padded with spaces at the end, each byte shifted left one bit.
// Bytes that are absent or not hexadecimal are left to the other status words.
bool callsignAllowed(QByteArrayView text, qsizetype offset)
{
    bool padding = false;
    for (int i = 0; i < 6; ++i) {
        const int byte = byteAt(text, offset + 2 * i);
        if (byte < 0)
            continue;
        switch (callsignByteKind[size_t(byte)]) {
        case Forbidden:
            return false;
        case Padding:
            padding = true;
            break;
        default:
            if (padding)
                return false;
        }
    }
    return true;
}

} // namespace

QString Address::label() const
{
    QString text = callsignText();
    if (ssid != 0)
        text += u'-' + QString::number(ssid);
    return text;
}

QString Address::pathText() const
{
    QString entry = label();
    if (repeated)
        entry += u'*';
    return entry;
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

void decode(const RawFrame &raw, DecodedFrame &frame, bool takePathOut)
{
    using namespace FrameLayout;

    frame.frameText = raw.text;
    frame.knownHex = raw.knownHex;
    frame.hasReception = raw.hasReception;
    frame.receptionMs = raw.receptionMs;
    frame.status = raw.flags;
    frame.path.clear();

    const QByteArray &text = raw.text;
    const int repeaters = takePathOut ? repeaterCount(text) : 0;
    if (repeaters > 0) {
        const qsizetype pathEnd = firstRepeater + repeaters * addressDigits;
        frame.trame = text.left(firstRepeater) + text.mid(pathEnd);
        frame.path.resize(repeaters);
        for (int i = 0; i < repeaters; ++i)
            readAddress(text, firstRepeater + i * addressDigits, frame.path[i]);
    } else {
        frame.trame = text;
        if (repeaters < 0)
            frame.status |= BadPath;
    }
    bool addressesAllowed = callsignAllowed(text, FrameLayout::destination.offset)
        && callsignAllowed(text, FrameLayout::source.offset);
    for (int i = 0; i < repeaters; ++i)
        addressesAllowed
            = addressesAllowed && callsignAllowed(text, firstRepeater + i * addressDigits);
    const int destinationSsid = byteAt(text, FrameLayout::destination.offset + ssidDigit);
    if (!addressesAllowed || (destinationSsid >= 0 && (destinationSsid & 1)))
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
    if (t.size() < fullFrameDigits)
        frame.status |= ShortFrame;
    readAddress(t, destination.offset, frame.destination);
    readAddress(t, source.offset, frame.source);
    frame.type = typeTrame(t, frameType.offset);
    if (frame.type == FrameType::Unknown)
        frame.status |= UnknownType;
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

quint32 statusFlag(QByteArrayView word)
{
    for (const Word &w : words) {
        if (word == w.name)
            return w.flag;
    }
    return 0;
}
