// SPDX-License-Identifier: GPL-3.0-or-later
// The kind of an input, guessed from its first bytes.
#pragma once

#include <QByteArrayView>

enum class InputKind { Auto, Dump, HexLines, Kiss, ByteDump };

// Guesses the kind of an input from its first bytes (`complete` if that is all of it):
// binary KISS if it starts with FEND, holds a FEND-delimited frame of plausible length
// (kissLooksBinary), or is mostly bytes that text does not hold; otherwise, on the
// text as TextDecoder gives it: a byte dump if its first lines are a dump tool's
// output; a dump if a line is numbered, or if blank lines separate blocks of two
// lines or more; otherwise hex lines.
InputKind detectInputKind(QByteArrayView head, bool complete);
