// SPDX-License-Identifier: GPL-3.0-or-later
// Dump text to frame text and back to spaced hexadecimal.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Strips the line numbers (everything before the first colon of a line) and every
// separator of a pasted dump. Nothing is checked: any other character passes through.
QByteArray nettoieTrame(QByteArrayView dump);

// Puts `separateur` before every pair of digits, the first one included; a last
// lone digit gets its own separator. The bytes are read as Latin-1.
QString espaceHexa(QByteArrayView trame, char separateur);
