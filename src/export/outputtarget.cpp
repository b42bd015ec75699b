// SPDX-License-Identifier: GPL-3.0-or-later
// Output targets: standard output, regular files (replaced whole or appended to) and
// other files written directly.
#include "outputtarget.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

OutputTarget::~OutputTarget()
{
    cancel();
}

bool OutputTarget::identify(const QByteArray &nativeName, FileId *id)
{
    struct stat st;
    if (::stat(nativeName.constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool OutputTarget::open(const QByteArray &nativeName, const QString &label, Mode mode,
                        QString *error)
{
    m_label = label;
    const auto failed = [&](const QString &reason) {
        *error = m_label + QLatin1String(": ") + reason;
        if (m_ownsFd && m_fd >= 0)
            ::close(m_fd);
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
        m_temporary.clear();
        m_fd = -1;
        return false;
    };
    if (nativeName.isEmpty()) {
        m_fd = STDOUT_FILENO;
        if (::fcntl(m_fd, F_GETFL) < 0)
            return failed(QStringLiteral("closed"));
    } else {
        struct stat st;
        const bool exists = ::stat(nativeName.constData(), &st) == 0;
        if (!exists && errno != ENOENT)
            return failed(QStringLiteral("cannot write: ") + systemError(errno));
        if (exists && S_ISDIR(st.st_mode))
            return failed(QStringLiteral("cannot write: is a folder"));
        m_ownsFd = true;
        if (exists && !S_ISREG(st.st_mode)) {
            // A FIFO, a device, a terminal: written as it is, never replaced.
            m_fd = ::open(nativeName.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (m_fd < 0)
                return failed(QStringLiteral("cannot write: ") + systemError(errno));
        } else if (mode == Mode::Append) {
            // Read too: a torn end is looked for before anything is appended.
            m_fd = ::open(nativeName.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0)
                return failed(QStringLiteral("cannot write: ") + systemError(errno));
        } else {
            // Beside the file a link points to, as the link is meant to stay.
            m_target = nativeName;
            if (exists) {
                if (char *resolved = ::realpath(nativeName.constData(), nullptr)) {
                    m_target = resolved;
                    std::free(resolved);
                }
            }
            const QByteArray folder = m_target.contains('/')
                ? m_target.left(m_target.lastIndexOf('/') + 1)
                : QByteArray();
            const QByteArray base = m_target.mid(folder.size());
            for (int attempt = 0; attempt < 100; ++attempt) {
                m_temporary = folder + '.' + base + '.'
                    + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
                m_fd = ::open(m_temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (m_fd >= 0 || errno != EEXIST)
                    break;
            }
            if (m_fd < 0) {
                const int e = errno;
                m_temporary.clear();
                return failed(QStringLiteral("cannot write: ") + systemError(e));
            }
            if (exists)
                (void)::fchmod(m_fd, st.st_mode & 07777); // the replaced file's permissions
        }
    }
    if (!m_file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle))
        return failed(QStringLiteral("cannot write: ") + m_file.errorString());
    return true;
}

bool OutputTarget::repairTail(AppendTail *tail, QString *error)
{
    // Standard output redirected to a file is the shell's, opened for writing only.
    struct stat st;
    if (m_fd < 0 || !m_ownsFd || !m_temporary.isEmpty() || ::fstat(m_fd, &st) != 0
        || !S_ISREG(st.st_mode))
        return true;
    QString reason;
    if (!repairAppendTail(m_fd, RecordEnd::Line, tail, &reason)) {
        *error = m_label + QLatin1String(": ") + reason;
        return false;
    }
    m_whole = tail->size;
    m_statted = m_whole;
    m_stattedPos = m_file.pos();
    m_sinceStat.start();
    return true;
}

void OutputTarget::markWhole()
{
    if (m_whole < 0)
        return;
    // Between two looks at the file (a live run marks each row), its size is the last
    // one seen and what was written since.
    const qint64 pos = m_file.pos();
    struct stat st;
    if (m_sinceStat.elapsed() >= statIntervalMs && ::fstat(m_fd, &st) == 0) {
        m_statted = st.st_size;
        m_stattedPos = pos;
        m_sinceStat.start();
    }
    m_whole = m_statted + (pos - m_stattedPos);
}

void OutputTarget::cutBack()
{
    if (m_whole >= 0)
        (void)::ftruncate(m_fd, off_t(m_whole));
}

bool OutputTarget::sync(QString *error)
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    if (::fdatasync(m_fd) == 0)
        return true;
    *error = m_label + QLatin1String(": cannot write: ") + systemError(errno);
    return false;
}

bool OutputTarget::finish(QString *error)
{
    m_file.close();
    if (m_fd < 0)
        return true;
    int e = 0;
    // Some file systems report a failed write only when the data leaves the cache.
    struct stat st;
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_fd) != 0)
        e = errno;
    if (m_ownsFd && ::close(m_fd) != 0 && !e)
        e = errno;
    m_fd = -1;
    if (!e && !m_temporary.isEmpty()
        && ::rename(m_temporary.constData(), m_target.constData()) != 0)
        e = errno;
    if (e) {
        *error = m_label + QLatin1String(": cannot write: ") + systemError(e);
        cancel();
        return false;
    }
    m_temporary.clear();
    return true;
}

void OutputTarget::cancel()
{
    m_file.close();
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}
