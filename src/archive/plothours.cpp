// SPDX-License-Identifier: GPL-3.0-or-later
#include "plothours.h"

#include "archivecolumns.h"

#include <cmath>

namespace PlotHours {

QString addHourSql()
{
    QString names = QStringLiteral("hour, receptions, first_ms, last_ms");
    QString marks = QStringLiteral("?, ?, ?, ?");
    QString update = QStringLiteral("receptions = receptions + excluded.receptions, first_ms = "
                                    "min(first_ms, excluded.first_ms), last_ms = max(last_ms, "
                                    "excluded.last_ms)");
    for (const QByteArray &column : ArchiveColumns::seriesColumns()) {
        const QLatin1String name(column);
        for (const QLatin1String end : {QLatin1String("_min"), QLatin1String("_max")}) {
            const QString kept = name + end;
            names += QLatin1String(", ") + kept;
            marks += QLatin1String(", ?");
            // SQLite's min() and max() of two values are NULL if either is.
            update += QLatin1String(", ") + kept + QLatin1String(" = coalesce(")
                + QLatin1String(end == QLatin1String("_min") ? "min(" : "max(") + kept
                + QLatin1String(", excluded.") + kept + QLatin1String("), ") + kept
                + QLatin1String(", excluded.") + kept + u')';
        }
    }
    return QLatin1String("INSERT INTO plot_hours (") + names + QLatin1String(") VALUES (") + marks
        + QLatin1String(") ON CONFLICT (hour) DO UPDATE SET ") + update;
}

} // namespace PlotHours

const std::vector<ArchiveColumn> &PlotHourSums::seriesPlan()
{
    static const std::vector<ArchiveColumn> plan = [] {
        std::vector<ArchiveColumn> columns;
        const QByteArrayList names = ArchiveColumns::seriesColumns();
        for (const QByteArray &name : names) {
            for (const ArchiveColumn &column : archiveColumnPlan()) {
                if (column.field->name == name) {
                    columns.push_back(column);
                    break;
                }
            }
        }
        if (columns.size() != std::size_t(names.size()))
            qFatal("A series column of the archive has no place in its rows");
        return columns;
    }();
    return plan;
}

void PlotHourSums::clear()
{
    m_hours.clear();
    m_last = m_hours.end();
}

void PlotHourSums::add(const Row &row)
{
    if (!row.hasReception)
        return;
    const qint64 ms = row.receptionMs;
    // The hour of a time before 1970 rounded down as well.
    const qint64 hour = ms >= 0 ? ms / 3600000 : (ms + 1) / 3600000 - 1;
    const std::vector<ArchiveColumn> &plan = seriesPlan();
    if (m_last == m_hours.end() || m_last->first != hour) {
        m_last = m_hours.try_emplace(hour).first;
        if (m_last->second.receptions == 0) {
            m_last->second.firstMs = ms;
            m_last->second.lastMs = ms;
            m_last->second.columns.resize(plan.size());
        }
    }
    Hour &sums = m_last->second;
    ++sums.receptions;
    sums.firstMs = std::min(sums.firstMs, ms);
    sums.lastMs = std::max(sums.lastMs, ms);
    for (std::size_t c = 0; c < plan.size(); ++c) {
        Extremes &e = sums.columns[c];
        if (plan[c].slot == ArchiveColumn::Slot::Integer) {
            const qint64 value = row.integers[plan[c].index];
            if (!e.held) {
                e.held = true;
                e.lowInteger = e.highInteger = value;
            } else {
                e.lowInteger = std::min(e.lowInteger, value);
                e.highInteger = std::max(e.highInteger, value);
            }
            continue;
        }
        const double value = row.reals[plan[c].index];
        // SQLite binds a NaN as NULL.
        if (std::isnan(value))
            continue;
        if (!e.held) {
            e.held = true;
            e.low = e.high = value;
        } else {
            e.low = std::min(e.low, value);
            e.high = std::max(e.high, value);
        }
    }
}
