// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include <QStringDecoder>

namespace Mission {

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
    if (is({"ISO-8859-1", "ISO8859-1", "LATIN1", "LATIN-1", "WINDOWS-1252", "CP1252"}))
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

QString decodeText(const QByteArray &bytes, TextEncoding encoding)
{
    // 0x80 to 0x9f in windows-1252; the five it leaves undefined stay as in Latin-1.
    static const char16_t windows1252[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };
    switch (encoding) {
    case TextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TextEncoding::Ascii:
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
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    case TextEncoding::Utf32LE:
        return QStringDecoder(QStringConverter::Utf32LE).decode(bytes);
    case TextEncoding::Utf32BE:
        return QStringDecoder(QStringConverter::Utf32BE).decode(bytes);
    }
    return QString();
}

} // namespace Mission
