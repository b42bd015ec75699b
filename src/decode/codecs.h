// SPDX-License-Identifier: GPL-3.0-or-later
// Field codecs: each reads one field of a frame text at a hex offset and never fails.
// Multi-byte fields are little-endian; a field that is short or malformed gives the
// fallback documented beside its codec.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>

// Seven characters: six callsign characters and the SSID character, each byte shifted
// right by one bit. An absent or invalid byte gives the character of code 0.
QString decodeIndicatif(QByteArrayView trame, qsizetype o);

enum class FrameType { A, B, C, Unknown };

// A (00), B (0f/0F), C (ff/FF/fF/Ff), otherwise unknown (short fields included).
FrameType typeTrame(QByteArrayView trame, qsizetype o);
// "A", "B", "C", or "Erreur" for an unknown type (FrameLayout::typeLetter as a string).
QString frameTypeLetter(FrameType type);
// "A" (00), "B" (0f/0F), "C" (ff/FF/fF/Ff), otherwise "Erreur".
QString lettreTypeTrame(QByteArrayView trame, qsizetype o);
// "Trame type A (00)", ... or "Erreur trame" followed by the two characters read
// (code 0 for a character beyond the end).
QString libelleTypeTrame(QByteArrayView trame, qsizetype o);

// The 32-bit field's pairs most significant first, as they stand; "00000000" when short.
QString hexa32(QByteArrayView trame, qsizetype o);
// The 32-bit field as an unsigned number; 0 when short or not hexadecimal.
quint32 entier32(QByteArrayView trame, qsizetype o);
// The 32-bit field as UNIX seconds in local time; midnight, 1 January 1900 when short.
QDateTime dateTM(QByteArrayView trame, qsizetype o);

// 16-bit measurement words. Missing digits are left out of the number, any
// non-hexadecimal digit makes the word 0.
double convTemperature(QByteArrayView trame, qsizetype o); // degrees, quarter-degree steps
double convTension(QByteArrayView trame, qsizetype o); // volts
double convCourant4200(QByteArrayView trame, qsizetype o); // amperes through 4200 ohms
double convCourant5640(QByteArrayView trame, qsizetype o); // amperes through 5640 ohms
double convCourant8200k(QByteArrayView trame, qsizetype o); // amperes through 8.2 Mohms
double convCourant18040k(QByteArrayView trame, qsizetype o); // amperes through 18.04 Mohms

namespace detail {
constexpr std::array<signed char, 256> hexDigitValues()
{
    std::array<signed char, 256> values {};
    for (int c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
    }
    return values;
}
inline constexpr std::array<signed char, 256> hexDigitTable = hexDigitValues();
} // namespace detail

// The value of one hexadecimal digit, either case; -1 for any other character.
// A table lookup, inline: every codec calls it once per digit.
constexpr int hexDigitValue(char c)
{
    return detail::hexDigitTable[static_cast<unsigned char>(c)];
}

// The date that a short 32-bit field gives.
QDateTime dateTMParDefaut();
