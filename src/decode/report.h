// SPDX-License-Identifier: GPL-3.0-or-later
// The experiment report: the 46 text lines that "Decoder" appends to the result tab
// and that the command-line tool prints.
#pragma once

#include <QByteArrayView>
#include <QStringList>

// Never fails: short or malformed fields show their codec's fallback value.
QStringList rapportExperience(QByteArrayView trame);

// A measured value as the report, the journal and the window show it: six
// significant digits, no trailing zeros, point as decimal separator.
QString texteMesure(double value);
