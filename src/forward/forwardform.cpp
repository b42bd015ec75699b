// SPDX-License-Identifier: GPL-3.0-or-later
// The form of one forwarded frame.
#include "forwardform.h"

#include "framelayout.h"

#include <QDateTime>

#include <cmath>

namespace {

QByteArray degreesText(double degrees, char positive, char negative)
{
    // Rounded first, so that -0.00001 is not written "0.0000W".
    const double rounded = std::round(degrees * 10000.0) / 10000.0;
    return QByteArray::number(std::fabs(rounded), 'f', 4) + (rounded < 0 ? negative : positive);
}

bool isHex(QByteArrayView text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The AX.25 bytes' digits in the frame text, which is the KISS prefix (FEND, FEND-or-port,
// command), the AX.25 bytes and the closing FEND, as hexadecimal digits; empty if the text
// is not whole hexadecimal bytes.
QByteArrayView ax25Digits(const RawFrame &frame)
{
    constexpr qsizetype prefixDigits = 2 * FrameLayout::kissPrefix.bytes;
    const QByteArrayView text(frame.text);
    if (text.size() % 2 != 0 || text.size() <= prefixDigits + 2
        || (!frame.knownHex && !isHex(text)))
        return {};
    return text.sliced(prefixDigits, text.size() - prefixDigits - 2);
}

} // namespace

namespace ForwardForm {

QByteArray longitudeText(double degrees)
{
    return degreesText(degrees, 'E', 'W');
}

QByteArray latitudeText(double degrees)
{
    return degreesText(degrees, 'N', 'S');
}

QByteArray timestampText(qint64 receptionMs)
{
    // Qt::UTC, not a UTC time zone: the zone writes "+00:00" where the form wants "Z".
    return QDateTime::fromMSecsSinceEpoch(receptionMs, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toLatin1();
}

bool ax25Hex(const RawFrame &frame, QByteArray *hex)
{
    const QByteArrayView digits = ax25Digits(frame);
    if (digits.isEmpty())
        return false;
    *hex = digits.toByteArray().toUpper();
    return true;
}

bool receptionInRange(qint64 receptionMs)
{
    // 9999-12-31T23:59:59.999Z: the last time the form's four-digit year can write.
    return receptionMs >= 0 && receptionMs <= maxReceptionMs;
}

bool positionProblem(double latitude, double longitude, QString *why)
{
    if (std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
        && std::fabs(longitude) <= 180)
        return false;
    *why = QStringLiteral("the station's position %1,%2 is not a latitude (-90 to 90) and a "
                          "longitude (-180 to 180)")
               .arg(latitude)
               .arg(longitude);
    return true;
}

bool forwardable(const RawFrame &frame, QString *why)
{
    if (!frame.hasReception) {
        *why = QStringLiteral("no reception time");
        return false;
    }
    if (!receptionInRange(frame.receptionMs)) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(frame.receptionMs, Qt::UTC);
        const QString text
            = frame.receptionMs >= minReceptionMs && frame.receptionMs <= maxReceptionMs
            ? when.toString(Qt::ISODateWithMs)
            : QStringLiteral("%1 ms from 1970").arg(frame.receptionMs);
        *why
            = QStringLiteral("reception time %1 is not a date of the years 1970 to 9999").arg(text);
        return false;
    }
    if (ax25Digits(frame).isEmpty()) {
        *why = QStringLiteral("not whole hexadecimal bytes");
        return false;
    }
    return true;
}

QByteArray encode(const QString &value)
{
    return value.toUtf8().toPercentEncoding().replace("%20", "+");
}

QByteArray body(const StationIdentity &station, const RawFrame &frame, QString *why)
{
    QByteArray hex;
    if (!forwardable(frame, why) || !ax25Hex(frame, &hex))
        return {};
    QByteArray out;
    out.reserve(hex.size() + 200);
    out += "noradID=" + QByteArray::number(station.noradId);
    out += "&source=" + encode(station.callsign);
    out += "&timestamp=" + encode(QString::fromLatin1(timestampText(frame.receptionMs)));
    out += "&frame=" + hex;
    out += "&locator=longLat";
    out += "&longitude=" + longitudeText(station.longitude);
    out += "&latitude=" + latitudeText(station.latitude);
    out += "&version=" + encode(station.version);
    return out;
}

} // namespace ForwardForm
