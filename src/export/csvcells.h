// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of the table outputs, whatever the fields: a CSV cell as RFC 4180 quotes it
// (only when it holds a comma, a quote or a line end) and a JSON string, both UTF-8.
// Every writer of the board's and the missions' rows writes its cells through these.
#pragma once

#include "outputbuffer.h"

#include <QByteArray>
#include <QByteArrayView>

namespace CsvCells {

// Whether a cell needs quotes.
bool needsQuotes(QByteArrayView cell);
// The cell, quoted where needed.
void appendCsv(OutputBuffer &out, QByteArrayView cell);
QByteArray csv(QByteArrayView cell);
// The text as a JSON string: '"' and '\' escaped, control characters as \u00XX; without
// `quotes`, only its inside.
void appendJsonString(OutputBuffer &out, QByteArrayView utf8, bool quotes = true);
void appendJsonString(QByteArray &out, QByteArrayView utf8);

} // namespace CsvCells
