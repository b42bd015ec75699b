// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode as a function: options in, exit status out (0 done, 2 error). Frames
// go to standard output or -o FILE, messages and the summary to standard error.
#pragma once

#include <QStringList>

// `arguments` includes the program name first, as QCoreApplication::arguments().
int runDecodeTool(const QStringList &arguments);
