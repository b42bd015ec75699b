// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files: a temporary beside the name, then rename or link into place.
#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file of its own in the folder of `path`, named ".<name>.<random>.tmp".
int createTemporary(const QString &path, QByteArray *tempName)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempName = folder + "/." + name + '.'
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(tempName->constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

WholeFile writeWholeFile(const QString &path, QByteArrayView bytes, bool replace, QString *reason)
{
    QByteArray temp;
    const int fd = createTemporary(path, &temp);
    if (fd < 0) {
        *reason = systemError(errno);
        return WholeFile::Failed;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    const QByteArray target = QFile::encodeName(path);
    if (ok) {
        // rename() and link() act on the name itself: a link there is never followed.
        if (replace) {
            ok = ::rename(temp.constData(), target.constData()) == 0;
            error = errno;
            if (ok)
                return WholeFile::Written;
        } else {
            ok = ::link(temp.constData(), target.constData()) == 0;
            error = errno;
            if (!ok && error != EEXIST) {
                // A file system without hard links: take the name only if it is free.
                struct stat st;
                if (::lstat(target.constData(), &st) != 0 && errno == ENOENT
                    && (error == EPERM || error == ENOTSUP || error == ENOSYS)) {
                    ok = ::rename(temp.constData(), target.constData()) == 0;
                    error = errno;
                    if (ok)
                        return WholeFile::Written;
                }
            }
            ::unlink(temp.constData());
            if (ok)
                return WholeFile::Written;
            if (error == EEXIST)
                return WholeFile::NameTaken;
            *reason = systemError(error);
            return WholeFile::Failed;
        }
    }
    ::unlink(temp.constData());
    *reason = systemError(error);
    return WholeFile::Failed;
}

bool appendWhole(const QString &path, QByteArrayView bytes, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        *reason = systemError(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *reason = systemError(errno);
        ::close(fd);
        return false;
    }
    const bool regular = S_ISREG(st.st_mode);
    // One write call for the whole report; the sync brings out an error that a file
    // system reports only when the data leaves the cache.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && (!regular || ::fsync(fd) == 0);
    int error = errno;
    if (!ok && regular) {
        if (created)
            ::unlink(name.constData());
        else if (::ftruncate(fd, st.st_size) != 0) {
            // The first error is the one to report; the file keeps its torn end.
        }
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
        if (regular) {
            if (created)
                ::unlink(name.constData());
            else if (::truncate(name.constData(), st.st_size) != 0) {
                // As above: the close's error is the one reported.
            }
        }
    }
    if (!ok)
        *reason = systemError(error);
    return ok;
}
