// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixtures: frames built from bytes (KISS, AX.25 addresses, repeater paths) and a
// strict RFC 4180 reader to parse the CSV output back.
#pragma once

#include "decodedframe.h"
#include "frametext.h"
#include "sampledump.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace fixtures {

// The built-in sample as the window reads it, and its AX.25 bytes (without the KISS
// prefix C0 C0 00 and the closing C0).
inline QByteArray sampleFrameText()
{
    return nettoieTrame(QByteArray(sampleDump));
}

inline QByteArray sampleAx25()
{
    const QByteArray bytes = QByteArray::fromHex(sampleFrameText());
    return bytes.mid(3, bytes.size() - 4);
}

// The frame text that the window's layout gives for AX.25 bytes sent with command 00.
inline QByteArray windowText(const QByteArray &ax25)
{
    return "c0c000" + ax25.toHex() + "c0";
}

inline QByteArray kissEscape(QByteArrayView bytes)
{
    QByteArray out;
    for (char c : bytes) {
        if (quint8(c) == 0xc0)
            out.append("\xdb\xdc", 2);
        else if (quint8(c) == 0xdb)
            out.append("\xdb\xdd", 2);
        else
            out.append(c);
    }
    return out;
}

// FEND, command, escaped payload, FEND.
inline QByteArray kissFrame(const QByteArray &payload, quint8 command = 0x00)
{
    return QByteArray(1, char(0xc0)) + char(command) + kissEscape(payload) + char(0xc0);
}

// The control frame 0x09 with a big-endian 64-bit UNIX time in milliseconds.
inline QByteArray timePayload(qint64 ms)
{
    QByteArray payload;
    for (int i = 7; i >= 0; --i)
        payload.append(char(quint64(ms) >> (8 * i)));
    return payload;
}

inline QByteArray kissTime(qint64 ms, quint8 command = 0x09)
{
    return kissFrame(timePayload(ms), command);
}

// A seven-byte AX.25 address: callsign padded with spaces, SSID byte 0x60 | ssid << 1,
// the H bit (0x80) and the extension bit (0x01) as asked.
inline QByteArray ax25Address(const char *call, int ssid, bool last, bool repeated = false)
{
    QByteArray a = QByteArray(call).leftJustified(6, ' ', true);
    for (char &c : a)
        c = char(c << 1);
    a.append(char((repeated ? 0x80 : 0) | 0x60 | ssid << 1 | (last ? 1 : 0)));
    return a;
}

// AX.25 bytes with repeater addresses inserted after the source address; the source's
// extension bit is cleared when there is a path.
inline QByteArray withPath(QByteArray ax25, const QByteArrayList &repeaters)
{
    if (repeaters.isEmpty())
        return ax25;
    ax25[13] = char(ax25[13] & ~1);
    return ax25.left(14) + repeaters.join() + ax25.mid(14);
}

// A strict RFC 4180 reader: records end in CRLF, fields are separated by commas,
// quoted fields double their quotes. Returns false on anything else.
inline bool parseCsv(const QByteArray &text, QList<QByteArrayList> *records)
{
    records->clear();
    QByteArrayList record;
    QByteArray field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0)
        return true;
    for (;;) {
        field.clear();
        if (i < n && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(text[i++]);
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n' && text[i] != '"')
                field.append(text[i++]);
            if (i < n && text[i] == '"')
                return false;
        }
        record << field;
        if (i < n && text[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n') {
            i += 2;
            *records << record;
            record.clear();
            if (i == n)
                return true;
            continue;
        }
        return false; // a bare LF, a CR alone, or no line end at the end
    }
}

// A frame as the window's text of `ax25`, received at `receptionMs`.
inline RawFrame receivedFrame(const QByteArray &ax25, qint64 receptionMs)
{
    RawFrame raw;
    raw.text = windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = receptionMs;
    return raw;
}

// A file's bytes; empty where it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The records of a CSV file, its header included; -1 while it is not strict CSV.
inline int csvRecordCount(const QString &path)
{
    QList<QByteArrayList> records;
    return parseCsv(fileBytes(path), &records) ? int(records.size()) : -1;
}

} // namespace fixtures
