// SPDX-License-Identifier: GPL-3.0-or-later
// Where a stream of output goes: standard output, a regular file replaced only once
// complete (or appended to), or anything else (a FIFO, a device, a terminal) written
// directly, never replaced.
#pragma once

#include "appendtail.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sys/types.h>

// A file's identity, to tell whether two names are one file.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
};

class OutputTarget
{
public:
    enum class Mode {
        Replace, // a regular file is written beside the name and renamed over it at the end
        Append, // a regular file is appended to as the run goes
    };

    OutputTarget() = default;
    ~OutputTarget(); // an unfinished replacement is dropped
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    // `nativeName` empty: standard output. False with `error` ("<label>: <reason>").
    bool open(const QByteArray &nativeName, const QString &label, Mode mode, QString *error);
    // Unbuffered: each write reaches the system, and a failed one reports its error.
    QIODevice *device() { return &m_file; }
    QString label() const { return m_label; }
    // Whether the output is a regular file written beside its name.
    bool replaces() const { return !m_temporary.isEmpty(); }

    // Mode::Append on a regular file: a torn last row cut off before anything is written
    // (see repairAppendTail). False with `error` ("<label>: <reason>").
    bool repairTail(AppendTail *tail, QString *error);
    // Mode::Append: everything written so far is whole rows; cutBack() returns to here.
    void markWhole();
    // Mode::Append: a failed write's part of a row cut off again.
    void cutBack();

    // Makes what was written so far durable (a regular file only: fdatasync). False with
    // `error` if the system reports a failed write.
    bool sync(QString *error);
    // The end of a good run: the data made durable and, for a replacement, renamed into
    // place. False with `error` if any of it fails (the earlier file then stays).
    bool finish(QString *error);
    // The end of a failed or interrupted run: a replacement's temporary is removed.
    void cancel();

    // The identity of the file a name stands for (links followed), if it exists.
    static bool identify(const QByteArray &nativeName, FileId *id);

private:
    QFile m_file;
    QString m_label;
    QByteArray m_temporary;
    QByteArray m_target;
    int m_fd = -1;
    bool m_ownsFd = false;
    qint64 m_whole = -1; // Mode::Append on a regular file: the size of its whole rows
    // markWhole() looks at the file at most every statIntervalMs: its size then, and the
    // write position it was at.
    static constexpr qint64 statIntervalMs = 100;
    qint64 m_statted = 0;
    qint64 m_stattedPos = 0;
    QElapsedTimer m_sinceStat;
};
