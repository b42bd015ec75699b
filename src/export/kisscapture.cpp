// SPDX-License-Identifier: GPL-3.0-or-later
// The binary KISS capture writer.
#include "kisscapture.h"

#include <cerrno>
#include <cstring>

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

} // namespace

bool KissCaptureWriter::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    // Unbuffered: each frame goes to the system in one write.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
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
    if (m_file.write(m_out) != m_out.size()) {
        *error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

bool KissCaptureWriter::sync(QString *error)
{
    if (!m_file.isOpen() || ::fdatasync(m_file.handle()) == 0)
        return true;
    *error = m_file.fileName() + QLatin1String(": cannot write: ")
        + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
