// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs: dumps in the window's pasted form, hex lines (one frame per line) and
// byte dump tools' output, and the guess of an input's kind. One reader per file; this
// header gathers them.
#pragma once

#include "bytedumpreader.h"
#include "dumpreader.h"
#include "hexlinereader.h"
#include "inputkind.h"
#include "linesplitter.h"
#include "textdecoder.h"
