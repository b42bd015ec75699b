// SPDX-License-Identifier: GPL-3.0-or-later
// The form a telemetry server takes for one frame: the fields of the community's
// convention for shared downlinks, form-encoded (application/x-www-form-urlencoded).
#pragma once

#include "decodedframe.h"

#include <QByteArray>
#include <QString>

// What a station says once about itself, sent with every frame.
struct StationIdentity
{
    int noradId = 0;
    QString callsign;
    double latitude = 0; // decimal degrees, north positive
    double longitude = 0; // decimal degrees, east positive
    QString version;
};

namespace ForwardForm {

// "2.3522E", "0.1278W", "48.8566N", "33.9249S": four decimals (about 10 m), the hemisphere
// as a letter.
QByteArray longitudeText(double degrees);
QByteArray latitudeText(double degrees);
// "2026-12-15T18:43:51.890Z".
QByteArray timestampText(qint64 receptionMs);
// The AX.25 bytes of a frame as upper-case hex, without the KISS framing; false if the
// frame text is not whole hexadecimal bytes.
bool ax25Hex(const RawFrame &frame, QByteArray *hex);
// Whether a reception time can be written as a UTC date of the years 1970 to 9999.
bool receptionInRange(qint64 receptionMs);
// Whether a position is not finite degrees within -90..90 and -180..180, with `why`.
bool positionProblem(double latitude, double longitude, QString *why);
// Whether a frame can be forwarded (a reception time that is a date of 1970 to 9999,
// whole hexadecimal bytes); `why` if not.
bool forwardable(const RawFrame &frame, QString *why);
// The request body for one frame; empty if the frame cannot be forwarded (no reception
// time, or not hexadecimal bytes), with `why`.
QByteArray body(const StationIdentity &station, const RawFrame &frame, QString *why);
// Form encoding of one value: unreserved characters kept, space as '+', the rest %XX.
QByteArray encode(const QString &value);

} // namespace ForwardForm
