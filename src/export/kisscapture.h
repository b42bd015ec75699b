// SPDX-License-Identifier: GPL-3.0-or-later
// A binary KISS capture written as frames arrive, which the KISS reader reads back.
#pragma once

#include "decodedframe.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Every data frame as KISS, preceded by a 0x09 time frame (eight bytes, big-endian
// milliseconds since 1970) with its reception time: "C0 09 <time> C0 C0 <command>
// <AX.25 bytes> C0", FEND and FESC escaped. Appended to the file, and each frame handed
// to the system before write() returns, so that a crash loses at most the frame being
// written.
class KissCaptureWriter
{
public:
    // False with the reason in `error`.
    bool open(const QString &path, QString *error);
    // A frame whose text was built from KISS bytes (knownHex); others are skipped. A
    // frame without a reception time goes without a time frame. False with the reason on
    // a failed write.
    bool write(const DecodedFrame &frame, QString *error);
    // Makes what was appended durable; false with the reason if the system cannot.
    bool sync(QString *error);
    void close() { m_file.close(); }

    // The bytes write() appends, for a data frame's command and AX.25 bytes; receptionMs
    // below 0 for no time frame.
    static void encode(qint64 receptionMs, quint8 command, QByteArrayView payload, QByteArray &out);

private:
    QFile m_file;
    QByteArray m_bytes;
    QByteArray m_out;
};
