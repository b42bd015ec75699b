// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationsettings.h"

#include "archivetarget.h"

#include <QSettings>

namespace StationSettings {

LastSource lastSource()
{
    QSettings settings;
    LastSource last;
    last.kind = settings.value(QStringLiteral("source/last")).toString();
    if (last.kind == QLatin1String("capture"))
        last.where = settings.value(QStringLiteral("source/capture")).toString();
    else if (last.kind == QLatin1String("archive"))
        last.where = settings.value(QStringLiteral("source/archive")).toString();
    return last;
}

void rememberLink(bool tcp)
{
    QSettings().setValue(QStringLiteral("source/last"),
                         tcp ? QStringLiteral("tcp") : QStringLiteral("serial"));
}

void rememberCapture(const QString &path)
{
    QSettings settings;
    settings.setValue(QStringLiteral("source/capture"), path);
    settings.setValue(QStringLiteral("source/last"), QStringLiteral("capture"));
}

void rememberArchive(const QString &target)
{
    // Without its password, which PGPASSWORD or ~/.pgpass gives when reopened.
    QSettings settings;
    settings.setValue(QStringLiteral("source/archive"), archiveTargetWithoutPassword(target));
    settings.setValue(QStringLiteral("source/last"), QStringLiteral("archive"));
}

} // namespace StationSettings
