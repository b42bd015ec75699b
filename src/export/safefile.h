// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files written so that a failure never leaves a half file: every byte is checked
// before the file takes its name, and no symbolic link at the name is ever followed.
#pragma once

#include <QByteArrayView>
#include <QString>

enum class WholeFile { Written, NameTaken, Failed };

// Writes `bytes` into a temporary file beside `path`, checks that every byte reached it,
// then gives it the name: with `replace`, over whatever is at the name (a symbolic link
// there is replaced, its target left alone); without, only if the name is free
// (NameTaken otherwise, nothing written). On Failed, `reason` says why (the system's
// text, such as "No space left on device") and nothing is left behind.
WholeFile writeWholeFile(const QString &path, QByteArrayView bytes, bool replace, QString *reason);

// Appends `bytes` to the file (created if missing) in one go, then checks they reached
// the file; on failure the file is cut back to its former size (removed if this call
// created it) and `reason` says why.
bool appendWhole(const QString &path, QByteArrayView bytes, QString *reason);

// Writes all of `bytes` to the descriptor, through short writes and signals; false with
// errno set on failure.
bool writeAll(int fd, const char *data, qint64 size);
