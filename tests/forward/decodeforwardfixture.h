// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of quendal-decode --forward as a process share: the station given on the
// command line, numbered frames as hex lines with reception times, the bodies they become.
#pragma once

#include "forwardform.h"
#include "framefixtures.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace decodeforward {

using namespace fixtures;

// 2026-12-15T18:43:51.890Z.
constexpr qint64 firstMs = 1797360231890;

inline StationIdentity station()
{
    StationIdentity s;
    s.noradId = 99001;
    s.callsign = QStringLiteral("F4ABC-7");
    s.latitude = -33.9249;
    s.longitude = 18.4241;
    s.version = QStringLiteral(QUENDAL_TEST_VERSION);
    return s;
}

inline QStringList stationOptions()
{
    return {QStringLiteral("--norad"), QStringLiteral("99001"), QStringLiteral("--callsign"),
            QStringLiteral("f4abc-7"), QStringLiteral("--position=-33.9249,18.4241")};
}

inline QByteArray ax25(int i)
{
    QByteArray bytes = sampleAx25();
    bytes[bytes.size() - 1] = char(i);
    return bytes;
}

// Hex lines with a reception time, frames i in [first, first + n).
inline QByteArray hexLines(int first, int n)
{
    QByteArray out;
    for (int i = first; i < first + n; ++i) {
        out += QDateTime::fromMSecsSinceEpoch(firstMs + 1000 * i, Qt::UTC)
                   .toString(Qt::ISODateWithMs)
                   .toLatin1()
            + '|' + ax25(i).toHex() + '\n';
    }
    return out;
}

inline QList<QByteArray> expectedBodies(int first, int n)
{
    QList<QByteArray> out;
    QString why;
    for (int i = first; i < first + n; ++i) {
        RawFrame f;
        f.text = windowText(ax25(i));
        f.knownHex = true;
        f.hasReception = true;
        f.receptionMs = firstMs + 1000 * i;
        out << ForwardForm::body(station(), f, &why);
    }
    return out;
}

// Several requests in flight arrive in no order known; the bodies sort by reception time.
inline QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace decodeforward
