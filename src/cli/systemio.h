// SPDX-License-Identifier: GPL-3.0-or-later
// What quendal-decode needs from the system beyond Qt: file names as the bytes given on
// the command line, standard streams that were closed, and SIGINT/SIGTERM.
#pragma once

#include <QByteArray>
#include <QString>

// Called first thing in main: remembers the arguments' bytes, so that a file name that
// is not valid in the local encoding can still be opened; and fills closed standard
// streams with /dev/null, so that no file opened later takes their number.
void prepareProcess(int argc, char **argv);

// The bytes of a file name given as an argument (or its local encoding otherwise).
QByteArray nativeFileName(const QString &name);

// Whether standard input (0) or output (1) was closed when the process started.
bool standardStreamClosed(int fd);

// SIGINT and SIGTERM set a flag instead of ending the process; a blocking read returns
// early (EINTR) so that the run can stop cleanly.
void catchInterrupts();
// The signal received, or 0.
int interruptSignal();
