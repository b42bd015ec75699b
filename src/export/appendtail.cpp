// SPDX-License-Identifier: GPL-3.0-or-later
// Torn records cut off the end of appended files.
#include "appendtail.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 window = 64 * 1024;
constexpr char FEND = char(0xc0);
constexpr char timeCommand = 0x09;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Where the whole records of `bytes` end (the offset after the last record end), or -1.
// `bytes` starts at the file's start when `atStart`.
qsizetype wholeEnd(const QByteArray &bytes, RecordEnd kind, bool atStart)
{
    if (kind == RecordEnd::Line) {
        const qsizetype newline = bytes.lastIndexOf('\n');
        return newline >= 0 ? newline + 1 : -1;
    }
    // A frame's closing FEND follows one of its bytes; the opening FEND follows the
    // previous frame's closing one (or starts the file).
    for (qsizetype p = bytes.size() - 1; p >= 1; --p) {
        if (bytes[p] != FEND || bytes[p - 1] == FEND)
            continue;
        const qsizetype open = bytes.lastIndexOf(FEND, p - 1);
        if (open < 0 && !atStart)
            return p + 1; // its start lies before the window: taken as whole
        // A time frame is only half of a record: the data frame it announces is missing.
        if (open >= 0 && p > open + 1 && bytes[open + 1] == timeCommand)
            return open;
        return p + 1;
    }
    return -1;
}

} // namespace

bool repairAppendTail(int fd, RecordEnd kind, AppendTail *tail, QString *error)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = systemError(errno);
        return false;
    }
    *tail = {};
    tail->size = st.st_size;
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    const qint64 start = qMax<qint64>(0, st.st_size - window);
    QByteArray bytes(st.st_size - start, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n
            = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(start + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? systemError(errno) : QStringLiteral("the file shrank while read");
            return false;
        }
        done += n;
    }
    qsizetype end = wholeEnd(bytes, kind, start == 0);
    if (end < 0) {
        if (start > 0) {
            *error = QStringLiteral("its last %1 bytes end no %2: not appended to")
                         .arg(window)
                         .arg(kind == RecordEnd::Line ? QStringLiteral("row")
                                                      : QStringLiteral("KISS frame"));
            return false;
        }
        end = 0; // not one whole record: all of it is the torn first one
    }
    if (kind == RecordEnd::Line && end > 0) {
        const qsizetype previous = bytes.lastIndexOf('\n', end - 2);
        tail->lastLine = bytes.mid(previous + 1, end - 1 - (previous + 1));
    }
    const qint64 keep = start + end;
    if (keep < st.st_size) {
        if (::ftruncate(fd, off_t(keep)) != 0) {
            *error = systemError(errno);
            return false;
        }
        tail->cut = st.st_size - keep;
        tail->size = keep;
    }
    return true;
}

qint64 leadingIndex(const QByteArray &line)
{
    QByteArrayView text(line);
    if (text.startsWith("{\"index\":"))
        text = text.sliced(9);
    qsizetype digits = 0;
    while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || (digits < text.size() && text[digits] != ','))
        return 0;
    return text.first(digits).toByteArray().toLongLong();
}
