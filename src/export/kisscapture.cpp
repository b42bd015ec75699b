// SPDX-License-Identifier: GPL-3.0-or-later
// The binary KISS capture writer.
#include "kisscapture.h"

#include "appendtail.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char FEND = char(0xc0);
constexpr char FESC = char(0xdb);
constexpr char TFEND = char(0xdc);
constexpr char TFESC = char(0xdd);

void appendEscaped(QByteArray &out, char c)
{
    if (c == FEND) {
        out.append(FESC);
        out.append(TFEND);
    } else if (c == FESC) {
        out.append(FESC);
        out.append(TFESC);
    } else {
        out.append(c);
    }
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool KissCaptureWriter::open(const QString &path, QString *error)
{
    close();
    m_path = path;
    m_repaired = 0;
    // No buffer of its own: each frame goes to the system in one write.
    // A regular file is read too, for a torn end; anything else (a FIFO, a device) is
    // only written.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    const bool special = ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode);
    m_fd = ::open(name.constData(),
                  (special ? O_WRONLY : O_RDWR) | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        *error = path + QLatin1String(": cannot write: ") + systemError(errno);
        return false;
    }
    m_whole = -1;
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        AppendTail tail;
        QString reason;
        if (!repairAppendTail(m_fd, RecordEnd::KissFrame, &tail, &reason)) {
            *error = path + QLatin1String(": ") + reason;
            close();
            return false;
        }
        m_whole = tail.size;
        m_repaired = tail.cut;
    }
    return true;
}

void KissCaptureWriter::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void KissCaptureWriter::encode(qint64 receptionMs, quint8 command, QByteArrayView payload,
                               QByteArray &out)
{
    out.clear();
    if (receptionMs >= 0) {
        out.append(FEND);
        out.append(char(0x09));
        for (int shift = 56; shift >= 0; shift -= 8)
            appendEscaped(out, char(quint64(receptionMs) >> shift));
        out.append(FEND);
    }
    out.append(FEND);
    appendEscaped(out, char(command));
    for (char c : payload)
        appendEscaped(out, c);
    out.append(FEND);
}

bool KissCaptureWriter::write(const DecodedFrame &frame, QString *error)
{
    // Frame text: C0 C0 <command> <AX.25 bytes> C0, as hexadecimal.
    if (!frame.knownHex || frame.frameText.size() < 8)
        return true;
    m_bytes = QByteArray::fromHex(frame.frameText);
    // The command is the prefix's last byte; the closing byte follows the AX.25 bytes.
    constexpr qsizetype prefix = FrameLayout::kissPrefix.bytes;
    const QByteArrayView payload(m_bytes.constData() + prefix, m_bytes.size() - prefix - 1);
    encode(frame.hasReception ? frame.receptionMs : -1, quint8(m_bytes.at(prefix - 1)), payload,
           m_out);
    const char *data = m_out.constData();
    qsizetype left = m_out.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without saying why has met a full disk.
            const int reason = n < 0 ? errno : ENOSPC;
            // The part written is cut off again: the capture ends with a whole frame.
            if (m_whole >= 0)
                (void)::ftruncate(m_fd, off_t(m_whole));
            *error = m_path + QLatin1String(": cannot write: ") + systemError(reason);
            return false;
        }
        data += n;
        left -= n;
    }
    if (m_whole >= 0)
        m_whole += m_out.size();
    return true;
}

bool KissCaptureWriter::sync(QString *error)
{
    if (m_fd < 0 || m_whole < 0 || ::fdatasync(m_fd) == 0)
        return true;
    *error = m_path + QLatin1String(": cannot write: ") + systemError(errno);
    return false;
}
