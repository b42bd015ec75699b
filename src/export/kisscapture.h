// SPDX-License-Identifier: GPL-3.0-or-later
// A binary KISS capture written as frames arrive, which the KISS reader reads back.
#pragma once

#include "decodedframe.h"

#include <QByteArray>
#include <QString>

// Every data frame as KISS, preceded by a 0x09 time frame (eight bytes, big-endian
// milliseconds since 1970) with its reception time: "C0 09 <time> C0 C0 <command>
// <AX.25 bytes> C0", FEND and FESC escaped. Appended to the file, and each frame handed
// to the system before write() returns, so that a crash loses at most the frame being
// written. A write that fails is cut off again (the file ends with a whole frame), and a
// torn frame an earlier run left at the end is cut off on open.
class KissCaptureWriter
{
public:
    KissCaptureWriter() = default;
    ~KissCaptureWriter() { close(); }
    KissCaptureWriter(const KissCaptureWriter &) = delete;
    KissCaptureWriter &operator=(const KissCaptureWriter &) = delete;

    // False with the reason in `error`.
    bool open(const QString &path, QString *error);
    // The bytes of a torn frame open() cut off the end.
    qint64 repairedBytes() const { return m_repaired; }
    // A frame whose text was built from KISS bytes (knownHex); others are skipped. A
    // frame without a reception time goes without a time frame. False with the reason on
    // a failed write.
    bool write(const DecodedFrame &frame, QString *error);
    // Makes what was appended durable; false with the reason if the system cannot.
    bool sync(QString *error);
    void close();

    // The bytes write() appends, for a data frame's command and AX.25 bytes; receptionMs
    // below 0 for no time frame.
    static void encode(qint64 receptionMs, quint8 command, QByteArrayView payload, QByteArray &out);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_whole = -1; // the size of the file's whole frames (-1: not a regular file)
    qint64 m_repaired = 0;
    QByteArray m_bytes;
    QByteArray m_out;
};
