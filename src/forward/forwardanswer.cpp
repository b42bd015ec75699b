// SPDX-License-Identifier: GPL-3.0-or-later
// The answers of a telemetry server, one by one.
#include "forwardanswer.h"

namespace ForwardAnswer {

namespace {

// What to check for an answer that says the configuration is wrong.
QString advice(int status, const QUrl &location)
{
    switch (status) {
    case 401:
        return QStringLiteral("the server wants credentials: check the user and password "
                              "(given in the URL, or in ~/.netrc)");
    case 403:
        return QStringLiteral("the server does not take frames from this station: check the "
                              "credentials and the station's registration with the server");
    case 404:
    case 410:
        return QStringLiteral("the server has no such address: check the URL");
    case 405:
        return QStringLiteral("the address takes no POST: check that the URL is the server's "
                              "telemetry endpoint");
    default:
        break;
    }
    if (status >= 300 && status < 400)
        return location.isEmpty()
            ? QStringLiteral("the server sends elsewhere: check the URL")
            : QStringLiteral("the server sends to %1: check the URL, and give that address "
                             "instead if it is the right one")
                  .arg(location.toDisplayString(QUrl::RemoveUserInfo));
    return QStringLiteral("check the URL and the server");
}

} // namespace

qint64 retryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds < 0 ? -1 : qMin<qint64>(seconds, 100LL * 365 * 86400) * 1000;
    // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"): Qt reads it with a numeric zone.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QLatin1String(" GMT")) || date.endsWith(QLatin1String(" UTC")))
        date = date.chopped(4) + QStringLiteral(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return -1;
    return qMax<qint64>(0, now.msecsTo(when));
}

Verdict judge(const QUrl &posted, const Reply &reply, const QDateTime &now)
{
    Verdict v;
    const int status = reply.status;
    if (status == 0) {
        v.answer = reply.networkError;
        return v; // Retry
    }
    v.answer = QStringLiteral("HTTP %1 %2").arg(status).arg(reply.reason).trimmed();
    if (status >= 200 && status < 300) {
        v.kind = Kind::Sent;
        return v;
    }
    if (status == 400 || status == 422) {
        v.kind = Kind::Refused;
        return v;
    }
    if (status == 408 || status == 425 || status == 429 || (status >= 500 && status < 600)) {
        v.retryAfterMs = retryAfterMs(reply.retryAfter, now);
        return v; // Retry
    }
    const QUrl location = reply.location.isEmpty()
        ? QUrl()
        : posted.resolved(QUrl::fromEncoded(reply.location, QUrl::StrictMode));
    // The one redirect followed: the same address moved to https on the same host, which
    // keeps the method and body (307, 308) and sends the frame nowhere it was not meant to go.
    if ((status == 307 || status == 308) && location.isValid()
        && posted.scheme() == QLatin1String("http") && location.scheme() == QLatin1String("https")
        && location.host().compare(posted.host(), Qt::CaseInsensitive) == 0) {
        v.kind = Kind::Upgrade;
        v.upgrade = location;
        v.upgrade.setUserInfo(QString());
        return v;
    }
    v.kind = Kind::Held;
    v.advice = advice(status, location);
    return v;
}

} // namespace ForwardAnswer
