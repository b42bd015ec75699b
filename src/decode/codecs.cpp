// SPDX-License-Identifier: GPL-3.0-or-later
// Field codecs.
#include "codecs.h"

#include "framelayout.h"

namespace {

// Whether the character at o + d exists; written so that no sum can overflow.
bool exists(QByteArrayView trame, qsizetype o, qsizetype d)
{
    return o >= 0 && o < trame.size() && d < trame.size() - o;
}

char charAt(QByteArrayView trame, qsizetype o, qsizetype d)
{
    return exists(trame, o, d) ? trame[o + d] : '\0';
}

// Reads the characters at o + d for each d that exists, in the order given (a
// permutation of 0 to N - 1), as one base-16 number. Only the sixteen digits count:
// no sign, prefix or space is accepted, and any other character, or no character at
// all, gives 0.
template<std::size_t N>
quint32 parseDigits(QByteArrayView trame, qsizetype o, const qsizetype (&order)[N])
{
    // Usually the whole field lies inside the frame: then no digit needs its own test.
    const bool whole = exists(trame, o, qsizetype(N) - 1);
    quint32 value = 0;
    for (qsizetype d : order) {
        if (!whole && !exists(trame, o, d))
            continue;
        const int n = hexDigitValue(trame[o + d]);
        if (n < 0)
            return 0;
        value = value << 4 | quint32(n);
    }
    return value;
}

// Little-endian: the pair at the highest offset holds the most significant byte.
constexpr qsizetype word32Order[] = {6, 7, 4, 5, 2, 3, 0, 1};
constexpr qsizetype word16Order[] = {2, 3, 0, 1};

quint32 word16(QByteArrayView trame, qsizetype o)
{
    return parseDigits(trame, o, word16Order);
}

// The ADC reads 0 to 5 V over 1024 steps; the product with 5 is exact in integers.
double volts(QByteArrayView trame, qsizetype o)
{
    return double(word16(trame, o) * 5) * 0.0009765625;
}

FrameType frameType(char c1, char c2)
{
    if (c1 == '0') {
        if (c2 == '0')
            return FrameType::A;
        if (c2 == 'f' || c2 == 'F')
            return FrameType::B;
        return FrameType::Unknown;
    }
    if ((c1 == 'f' || c1 == 'F') && (c2 == 'f' || c2 == 'F'))
        return FrameType::C;
    return FrameType::Unknown;
}

} // namespace

QString decodeIndicatif(QByteArrayView trame, qsizetype o)
{
    QString indicatif(7, Qt::Uninitialized);
    constexpr qsizetype pair[] = {0, 1};
    for (qsizetype k = 0; k < 7; ++k) {
        // Past the end every pair is absent; the check keeps o + 2k from overflowing.
        const qsizetype at = o >= 0 && o <= trame.size() ? o + 2 * k : -1;
        indicatif[k] = QChar(char16_t((parseDigits(trame, at, pair) & 0xff) >> 1));
    }
    return indicatif;
}

FrameType typeTrame(QByteArrayView trame, qsizetype o)
{
    return frameType(charAt(trame, o, 0), charAt(trame, o, 1));
}

QString frameTypeLetter(FrameType type)
{
    return QString::fromLatin1(FrameLayout::typeLetter(type));
}

QString lettreTypeTrame(QByteArrayView trame, qsizetype o)
{
    return frameTypeLetter(typeTrame(trame, o));
}

QString libelleTypeTrame(QByteArrayView trame, qsizetype o)
{
    const char c1 = charAt(trame, o, 0);
    const char c2 = charAt(trame, o, 1);
    switch (frameType(c1, c2)) {
    case FrameType::A:
        return QStringLiteral("Trame type A (00)");
    case FrameType::B:
        return QStringLiteral("Trame type B (0f)");
    case FrameType::C:
        return QStringLiteral("Trame type C (ff)");
    case FrameType::Unknown:
        break;
    }
    return QStringLiteral("Erreur trame") + QChar::fromLatin1(c1) + QChar::fromLatin1(c2);
}

QString hexa32(QByteArrayView trame, qsizetype o)
{
    if (!exists(trame, o, 7))
        return QStringLiteral("00000000");
    QString hex(8, Qt::Uninitialized);
    for (qsizetype i = 0; i < 8; ++i)
        hex[i] = QChar::fromLatin1(trame[o + word32Order[i]]);
    return hex;
}

quint32 entier32(QByteArrayView trame, qsizetype o)
{
    if (!exists(trame, o, 7))
        return 0;
    return parseDigits(trame, o, word32Order);
}

QDateTime dateTMParDefaut()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

QDateTime dateTM(QByteArrayView trame, qsizetype o)
{
    if (!exists(trame, o, 7))
        return dateTMParDefaut();
    // Through qint64, never int: times from 2038 on are positive.
    return QDateTime::fromSecsSinceEpoch(qint64(entier32(trame, o)));
}

double convTemperature(QByteArrayView trame, qsizetype o)
{
    // Two's complement in quarter degrees.
    const quint32 v = word16(trame, o);
    return v < 0x8000 ? v * 0.25 : v * 0.25 - 16384;
}

double convTension(QByteArrayView trame, qsizetype o)
{
    return volts(trame, o);
}

double convCourant4200(QByteArrayView trame, qsizetype o)
{
    return volts(trame, o) / 4200;
}

double convCourant5640(QByteArrayView trame, qsizetype o)
{
    return volts(trame, o) / 5640;
}

double convCourant8200k(QByteArrayView trame, qsizetype o)
{
    return volts(trame, o) / 8200000;
}

double convCourant18040k(QByteArrayView trame, qsizetype o)
{
    return volts(trame, o) / 18040000;
}
