// SPDX-License-Identifier: GPL-3.0-or-later
#include "forwardsettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ForwardSettings", text);
}

} // namespace

ForwardSettings ForwardSettings::load(const QSettings &settings)
{
    ForwardSettings s;
    s.enabled = settings.value(QStringLiteral("forward/enabled"), false).toBool();
    s.servers = settings.value(QStringLiteral("forward/servers")).toStringList();
    s.noradId = settings.value(QStringLiteral("forward/norad"), 0).toInt();
    s.callsign = settings.value(QStringLiteral("forward/callsign")).toString();
    s.hasPosition = settings.contains(QStringLiteral("forward/latitude"))
        && settings.contains(QStringLiteral("forward/longitude"));
    s.latitude = settings.value(QStringLiteral("forward/latitude"), 0.0).toDouble();
    s.longitude = settings.value(QStringLiteral("forward/longitude"), 0.0).toDouble();
    s.maxPerSecond = settings.value(QStringLiteral("forward/rate"), 20).toInt();
    return s;
}

void ForwardSettings::save(QSettings &settings) const
{
    settings.setValue(QStringLiteral("forward/enabled"), enabled);
    settings.setValue(QStringLiteral("forward/servers"), servers);
    settings.setValue(QStringLiteral("forward/norad"), noradId);
    settings.setValue(QStringLiteral("forward/callsign"), callsign);
    if (hasPosition) {
        settings.setValue(QStringLiteral("forward/latitude"), latitude);
        settings.setValue(QStringLiteral("forward/longitude"), longitude);
    } else {
        settings.remove(QStringLiteral("forward/latitude"));
        settings.remove(QStringLiteral("forward/longitude"));
    }
    settings.setValue(QStringLiteral("forward/rate"), maxPerSecond);
}

QString ForwardSettings::urlProblem(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        return QString();
    return tr("« %1 » n'est pas une URL http:// ou https://").arg(text);
}

QString ForwardSettings::callsignProblem(const QString &text)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9/-]{1,20}$"));
    if (text.isEmpty())
        return tr("l'indicatif de la station manque");
    return valid.match(text).hasMatch() ? QString() : tr("« %1 » n'est pas un indicatif").arg(text);
}

bool ForwardSettings::parsePosition(const QString &text, double *latitude, double *longitude)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return false;
    bool latOk = false, lonOk = false;
    const double lat = parts[0].trimmed().toDouble(&latOk);
    const double lon = parts[1].trimmed().toDouble(&lonOk);
    if (!latOk || !lonOk || !std::isfinite(lat) || !std::isfinite(lon) || qAbs(lat) > 90
        || qAbs(lon) > 180)
        return false;
    *latitude = lat;
    *longitude = lon;
    return true;
}

QStringList ForwardSettings::problems() const
{
    QStringList out;
    if (servers.isEmpty())
        out << tr("aucun serveur n'est donné");
    for (const QString &server : servers) {
        const QString problem = urlProblem(server);
        if (!problem.isEmpty())
            out << problem;
    }
    if (noradId <= 0)
        out << tr("le numéro NORAD du satellite manque");
    const QString call = callsignProblem(callsign);
    if (!call.isEmpty())
        out << call;
    if (!hasPosition || !std::isfinite(latitude) || !std::isfinite(longitude) || qAbs(latitude) > 90
        || qAbs(longitude) > 180)
        out << tr("la position de la station manque");
    if (maxPerSecond < 0)
        out << tr("le débit maximal est négatif");
    return out;
}
