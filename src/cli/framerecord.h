// One frame decoded for the outputs: every field read through the decode library at the
// window's positions, the repeater path taken out first, and the problems seen.
#pragma once

#include "framelayout.h"
#include "rawframe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where the AX.25 address field goes on after the source address (its extension bit,
// the lowest bit of the source SSID byte, is 0), up to eight repeater addresses of seven
// bytes follow, the last one with its extension bit set. The decoder is given the frame
// text without them, so that the window's fixed positions hold; a frame without a path
// is read exactly as the window reads it. A list that does not end within eight
// addresses, or runs past the frame, is flagged BadPath and the frame read as it is.
struct FrameRecord
{
    qint64 index = 0; // from 1, in output order across all inputs
    QByteArray frameText; // as read, repeater path included
    QByteArray trame; // what the decoder reads: the frame text without the path
    bool knownHex = false; // every character of frameText is a hexadecimal digit
    bool hasReception = false;
    qint64 receptionMs = 0;
    QString destination; // decodeIndicatif: six callsign characters and the SSID character
    QString source;
    QStringList path; // "RELAY-1", "WIDE2-2*" ('*': the has-been-repeated bit)
    QString typeLetter; // "A", "B", "C" or "Erreur"
    quint32 tmSeconds = 0; // entier32 of the TM timestamp, 0 when short (the window's value)
    bool hasTm = false; // the field lies wholly inside the frame text
    quint32 experimentSeconds = 0;
    bool hasExperimentDate = false;
    Measurements measurements;
    quint32 status = 0; // StatusFlag bits
};

// Fills `record` from a frame as read (index and input are the caller's).
void decodeFrame(const RawFrame &frame, FrameRecord &record);

// The number of repeater addresses in a frame text (0 if none), or -1 if the address
// field does not end properly.
int repeaterCount(QByteArrayView text);

// "short-frame;unknown-type" ...: the status words in a fixed order, ';' between them.
QByteArray statusText(quint32 status);
QStringList statusWords(quint32 status);

// A callsign as the outputs write it: the six characters of decodeIndicatif without the
// padding spaces at the end, characters below 0x20 as '?' (as in the journal).
QString callsignText(const QString &address);
// The SSID number, 0 to 15, from decodeIndicatif's seventh character.
int ssidNumber(const QString &address);

// The frame text length that holds every field read (the last temperature word).
inline constexpr qsizetype fullFrameDigits
    = FrameLayout::temperatureOffset(FrameLayout::temperatureCount - 1) + 4;
