// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include <QStringDecoder>

namespace Mission {
namespace {

constexpr char16_t replacement = 0xfffd;

void appendCodePoint(QString &s, char32_t c)
{
    if (c < 0x10000) {
        s += QChar(char16_t(c));
    } else {
        s += QChar(QChar::highSurrogate(c));
        s += QChar(QChar::lowSurrogate(c));
    }
}

// One U+FFFD for each maximal sequence that is not UTF-8 (the Unicode "maximal subpart"
// rule that text decoders follow): a lead byte with too few continuation bytes is one.
QString decodeUtf8(QByteArrayView bytes)
{
    const auto at = [&bytes](qsizetype i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    QString s;
    s.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned b = at(i++);
        if (b < 0x80) {
            s += QChar(char16_t(b));
            continue;
        }
        int need = 0;
        unsigned lower = 0x80, upper = 0xbf;
        char32_t c = 0;
        if (b >= 0xc2 && b <= 0xdf) {
            need = 1;
            c = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            need = 2;
            c = b & 0x0f;
            lower = b == 0xe0 ? 0xa0 : lower;
            upper = b == 0xed ? 0x9f : upper;
        } else if (b >= 0xf0 && b <= 0xf4) {
            need = 3;
            c = b & 0x07;
            lower = b == 0xf0 ? 0x90 : lower;
            upper = b == 0xf4 ? 0x8f : upper;
        } else {
            s += QChar(replacement);
            continue;
        }
        bool ok = true;
        for (int k = 0; k < need; ++k) {
            if (i >= bytes.size() || at(i) < lower || at(i) > upper) {
                ok = false;
                break;
            }
            c = c << 6 | (at(i++) & 0x3f);
            lower = 0x80;
            upper = 0xbf;
        }
        if (ok)
            appendCodePoint(s, c);
        else
            s += QChar(replacement); // the byte that broke the sequence starts the next one
    }
    return s;
}

// A surrogate without its partner, or an odd byte at the end, becomes U+FFFD.
QString decodeUtf16(QByteArrayView bytes, bool le)
{
    const auto unit = [&bytes, le](qsizetype i) {
        const auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
        return char16_t(hi << 8 | lo);
    };
    QString s;
    s.reserve(bytes.size() / 2 + 1);
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (QChar::isHighSurrogate(u) && i + 3 == bytes.size()) {
            i = bytes.size(); // a surrogate cut off by the end: one U+FFFD for both
            s += QChar(replacement);
            break;
        }
        if (QChar::isHighSurrogate(u) && i + 3 < bytes.size()
            && QChar::isLowSurrogate(unit(i + 2))) {
            s += QChar(u);
            s += QChar(unit(i + 2));
            i += 2;
        } else {
            s += QChar(QChar::isSurrogate(u) ? replacement : u);
        }
    }
    if (i < bytes.size())
        s += QChar(replacement);
    return s;
}

} // namespace

std::optional<TextEncoding> textEncoding(const QString &name)
{
    const QString n = name.toUpper().remove(u'_');
    const auto is = [&n](std::initializer_list<const char *> names) {
        for (const char *candidate : names) {
            if (n == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    if (is({"UTF-8", "UTF8"}))
        return TextEncoding::Utf8;
    if (is({"ASCII", "US-ASCII"}))
        return TextEncoding::Ascii;
    if (is({"ISO-8859-1", "ISO8859-1", "LATIN1", "LATIN-1"}))
        return TextEncoding::Latin1;
    if (is({"WINDOWS-1252", "CP1252"}))
        return TextEncoding::Windows1252;
    if (is({"UTF-16LE", "UTF-16"}))
        return TextEncoding::Utf16LE;
    if (is({"UTF-16BE"}))
        return TextEncoding::Utf16BE;
    if (is({"UTF-32LE"}))
        return TextEncoding::Utf32LE;
    if (is({"UTF-32BE"}))
        return TextEncoding::Utf32BE;
    return std::nullopt;
}

int codeUnitWidth(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    // 0x80 to 0x9f in windows-1252; the five it leaves undefined stay as in Latin-1.
    static const char16_t windows1252[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };
    switch (encoding) {
    case TextEncoding::Utf8:
        return decodeUtf8(bytes);
    case TextEncoding::Ascii:
    case TextEncoding::Latin1:
        return QString::fromLatin1(bytes);
    case TextEncoding::Windows1252: {
        QString s = QString::fromLatin1(bytes);
        for (QChar &c : s) {
            if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
                c = QChar(windows1252[c.unicode() - 0x80]);
        }
        return s;
    }
    case TextEncoding::Utf16LE:
        return decodeUtf16(bytes, true);
    case TextEncoding::Utf16BE:
        return decodeUtf16(bytes, false);
    case TextEncoding::Utf32LE:
        return QStringDecoder(QStringConverter::Utf32LE).decode(bytes);
    case TextEncoding::Utf32BE:
        return QStringDecoder(QStringConverter::Utf32BE).decode(bytes);
    }
    return QString();
}

} // namespace Mission
