// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings of `str` fields and `to_s`: bytes to text as the reference runtime reads
// them (ASCII and ISO-8859-1 as one code point a byte; windows-1252 with its own
// characters at 0x80 to 0x9f).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace Mission {

enum class TextEncoding : std::uint8_t {
    Utf8,
    Ascii,
    Latin1,
    Windows1252,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE
};

std::optional<TextEncoding> textEncoding(const QString &name);
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
// Bytes per code unit: what a strz's terminator spans.
int codeUnitWidth(TextEncoding encoding);

} // namespace Mission
