// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of the table outputs.
#include "csvcells.h"

namespace CsvCells {

bool needsQuotes(QByteArrayView cell)
{
    for (char c : cell) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

void appendCsv(OutputBuffer &out, QByteArrayView cell)
{
    if (!needsQuotes(cell)) {
        out.append(cell);
        return;
    }
    out.append('"');
    for (char c : cell) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

QByteArray csv(QByteArrayView cell)
{
    if (!needsQuotes(cell))
        return cell.toByteArray();
    QByteArray quoted = "\"";
    for (char c : cell) {
        if (c == '"')
            quoted.append('"');
        quoted.append(c);
    }
    return quoted.append('"');
}

namespace {

// Into an output buffer or a byte array alike.
template<typename Out> void appendJson(Out &out, QByteArrayView utf8, bool quotes)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (quotes)
        out.append('"');
    for (char c : utf8) {
        const quint8 b = quint8(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (b < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xf]};
            out.append(QByteArrayView(escape, 6));
        } else {
            out.append(c);
        }
    }
    if (quotes)
        out.append('"');
}

} // namespace

void appendJsonString(OutputBuffer &out, QByteArrayView utf8, bool quotes)
{
    appendJson(out, utf8, quotes);
}

void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    appendJson(out, utf8, true);
}

} // namespace CsvCells
