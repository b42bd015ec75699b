// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a file that a run appends records to: a run cut short (a full disk, a crash)
// may leave part of a record there, which the next record would be glued to.
#pragma once

#include <QByteArray>
#include <QString>

enum class RecordEnd {
    Line, // a row of text ends with '\n'
    KissFrame, // a KISS frame ends with the FEND after its last byte
};

struct AppendTail
{
    qint64 size = 0; // the file's size once repaired: its whole records
    qint64 cut = 0; // bytes of a torn record cut off its end
    QByteArray lastLine; // Line: the last whole row, without its '\n'
};

// Cuts a torn last record off the regular file open as `fd`. For KISS, a time frame left
// without the data frame it announces goes too. False with `error` if the file cannot be
// read or cut, or if its last 64 KiB hold no record end (not a file of such records).
bool repairAppendTail(int fd, RecordEnd kind, AppendTail *tail, QString *error);

// The index that opens a CSV row ("12,...") or a JSON line ({"index":12,...}); 0 if none.
qint64 leadingIndex(const QByteArray &line);
