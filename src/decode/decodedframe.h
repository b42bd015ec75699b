// SPDX-License-Identifier: GPL-3.0-or-later
// One frame, decoded once: everything the frame says, read through the codecs at the
// layout table's positions, with the problems seen. The report, the journal, the table
// outputs, the archive and the windows all read a frame through this value.
#pragma once

#include "framelayout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Problems seen in a frame, by a reader or by the decoding. The outputs name them with
// statusWords(), in this order.
enum StatusFlag : quint32 {
    ShortFrame = 1u << 0, // the frame text ends before the last field read
    OddLength = 1u << 1, // an odd number of digits
    NonHex = 1u << 2, // a character that is not a hexadecimal digit
    UnknownType = 1u << 3, // frame-type byte other than 00, 0f, ff
    BadEscape = 1u << 4, // a bad KISS escape, decoded anyway (--keep-bad-escapes)
    BadPath = 1u << 5, // the address field never ends: read at the window's positions
    BadTime = 1u << 6, // a reception time that could not be read
    // An address that AX.25 forbids: a callsign character other than an upper-case
    // letter, a digit or the padding spaces at its end, a callsign byte with its lowest
    // bit set, or the extension bit set on the destination (an address field of one
    // address). The frame is decoded all the same.
    BadAddress = 1u << 7,
};
// The last flag: the flags from ShortFrame to it are every status word.
inline constexpr quint32 lastStatusFlag = BadAddress;
// What only a reader sees of one reception, never the frame text itself: a DecodedFrame's
// status without them is what its text alone shows.
inline constexpr quint32 readerStatusFlags = BadEscape | BadTime;

// What a reader hands on: one frame as frame text in the window's layout, with what the
// reader learnt about it.
struct RawFrame
{
    // KISS prefix, AX.25 bytes (repeater path included), closing byte. For dumps,
    // exactly what the window's normalisation gives.
    QByteArray text;
    bool hasReception = false;
    qint64 receptionMs = 0; // UNIX time in milliseconds
    quint32 flags = 0; // StatusFlag bits found while reading
    bool knownHex = false; // every character is a hexadecimal digit (built from bytes)
};

// One AX.25 address as decodeIndicatif reads it.
struct Address
{
    // The six callsign characters and the SSID character, as the window shows them
    // (decodeIndicatif's).
    char chars[7] = {};
    // The callsign as the outputs write it: no padding spaces at the end, characters
    // below 0x20 as '?'. Held inline: the table outputs write it for every frame.
    char callsign[6] = {};
    quint8 callsignSize = 0;
    quint8 ssid = 0; // 0 to 15
    bool repeated = false; // the has-been-repeated (H) bit

    QString text() const { return QString::fromLatin1(chars, 7); }
    QByteArrayView callsignBytes() const { return QByteArrayView(callsign, callsignSize); }
    QString callsignText() const { return QString::fromLatin1(callsign, callsignSize); }
    // The station as every view shows it: "F4ABC-7", or "F4ABC" for SSID 0.
    QString label() const;
    // A repeater path entry: the label, with '*' when repeated: "WIDE2-2*".
    QString pathText() const;
    // The longest pathText(): six characters, '-', the SSID's digits and '*'.
    static constexpr int maxPathTextSize = 11;
    // pathText() in Latin-1 into `out`, which has room for maxPathTextSize; returns its
    // length.
    int writePathText(char *out) const;
};

// The 32-bit UNIX times of the information field.
struct FrameTime
{
    quint32 seconds = 0; // entier32: 0 when short (the window's value)
    bool present = false; // the field lies wholly inside the frame text
};

struct DecodedFrame
{
    QByteArray frameText; // as read, repeater path included
    QByteArray trame; // what the window's positions read: the frame text without the path
    bool knownHex = false; // every character of frameText is a hexadecimal digit
    bool hasReception = false;
    qint64 receptionMs = 0;
    Address destination;
    Address source;
    QList<Address> path;
    FrameType type = FrameType::Unknown;
    FrameTime tmTimestamp;
    FrameTime experimentDate;
    Measurements measurements;
    quint32 status = 0; // StatusFlag bits

    // The repeater path as the outputs write it: entries joined by ','; empty if none.
    QString pathText() const;
};

// Fills `frame` from a frame as read. Where the AX.25 address field goes on after the
// source address (the extension bit, the lowest bit of the source SSID byte, is 0), up to
// eight repeater addresses of seven bytes follow, the last one with its extension bit set.
// They are taken out of `trame`, so that the window's fixed positions hold; a frame
// without a path is read exactly as the window reads it. A list that does not end within
// eight addresses, or runs past the frame, is flagged BadPath and the frame read as it is.
void decodeFrame(const RawFrame &raw, DecodedFrame &frame);
DecodedFrame decodeFrame(const RawFrame &raw);
// A frame text read exactly as the window reads it, at the fixed positions, a repeater
// path or not.
DecodedFrame decodeTrame(QByteArrayView trame);

// The number of repeater addresses in a frame text (0 if none), or -1 if the address
// field does not end properly.
int repeaterCount(QByteArrayView text);

// True if the field lies wholly inside the frame text.
constexpr bool fieldInside(QByteArrayView trame, FrameLayout::Field field)
{
    return trame.size() >= field.offset + 2 * field.bytes;
}

// "short-frame;unknown-type" ...: the status words in a fixed order, ';' between them.
QByteArray statusText(quint32 status);
QStringList statusWords(quint32 status);
// The word of one flag, empty for a value that is not one flag.
QByteArrayView statusWord(quint32 flag);
// The flag of a status word, 0 if none.
quint32 statusFlag(QByteArrayView word);

// The frame text length that holds every field read (the last temperature word).
inline constexpr qsizetype fullFrameDigits
    = FrameLayout::temperatureOffset(FrameLayout::temperatureCount - 1) + 4;

// The earliest and latest times that the outputs can write with a four-digit year.
inline constexpr qint64 minReceptionMs = -62135596800000; // 0001-01-01T00:00:00Z
inline constexpr qint64 maxReceptionMs = 253402300799999; // 9999-12-31T23:59:59.999Z
