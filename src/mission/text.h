// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings of `str` fields and `to_s`: bytes to text as the reference runtime reads
// them (ASCII as one code point a byte; ISO-8859-1 as browsers read it, windows-1252).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace Mission {

enum class TextEncoding : std::uint8_t {
    Utf8,
    Ascii,
    Windows1252,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE
};

std::optional<TextEncoding> textEncoding(const QString &name);
QString decodeText(const QByteArray &bytes, TextEncoding encoding);
// Bytes per code unit: what a strz's terminator spans.
int codeUnitWidth(TextEncoding encoding);

} // namespace Mission
