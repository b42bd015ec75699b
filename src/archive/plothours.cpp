// SPDX-License-Identifier: GPL-3.0-or-later
#include "plothours.h"

#include "archivecolumns.h"

namespace PlotHours {

QString addReceptionsSql()
{
    // The hour of a time before 1970 rounded down as well.
    const QLatin1String hour("CASE WHEN r.reception_unix_ms >= 0 THEN r.reception_unix_ms / "
                             "3600000 ELSE (r.reception_unix_ms + 1) / 3600000 - 1 END");
    QString names = QStringLiteral("hour, receptions, first_ms, last_ms");
    QString values
        = hour + QLatin1String(", count(*), min(r.reception_unix_ms), max(r.reception_unix_ms)");
    QString update = QStringLiteral("receptions = receptions + excluded.receptions, first_ms = "
                                    "min(first_ms, excluded.first_ms), last_ms = max(last_ms, "
                                    "excluded.last_ms)");
    for (const QByteArray &column : ArchiveColumns::seriesColumns()) {
        const QLatin1String name(column);
        values += QLatin1String(", min(f.") + name + QLatin1String("), max(f.") + name + u')';
        for (const QLatin1String end : {QLatin1String("_min"), QLatin1String("_max")}) {
            const QString kept = name + end;
            names += QLatin1String(", ") + kept;
            // SQLite's min() and max() of two values are NULL if either is.
            update += QLatin1String(", ") + kept + QLatin1String(" = coalesce(")
                + QLatin1String(end == QLatin1String("_min") ? "min(" : "max(") + kept
                + QLatin1String(", excluded.") + kept + QLatin1String("), ") + kept
                + QLatin1String(", excluded.") + kept + u')';
        }
    }
    return QLatin1String("INSERT INTO plot_hours (") + names + QLatin1String(") SELECT ") + values
        + QLatin1String(" FROM receptions r JOIN frames f ON f.id = r.frame_id WHERE r.id "
                        "BETWEEN ?1 AND ?2 AND r.reception_unix_ms IS NOT NULL GROUP BY 1 "
                        "ORDER BY 1 ON CONFLICT (hour) DO UPDATE SET ")
        + update;
}

} // namespace PlotHours
