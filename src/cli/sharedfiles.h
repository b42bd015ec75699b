// SPDX-License-Identifier: GPL-3.0-or-later
// The files of one run kept apart: no two of its roles (inputs, the archive read, the
// archive written with its SQLite companions, the KISS capture, the output, the journal
// folder) may name one file, or one would be written over the other.
#pragma once

#include "options.h"

#include <QString>

// Why the run's files cannot be used together ("<name>: is also <role>; not
// overwritten"), or an empty text. Looks at names only: nothing is opened or created.
QString sharedFileError(const Options &options);
