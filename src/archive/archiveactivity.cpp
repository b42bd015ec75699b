// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiveactivity.h"

#include "archivesql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool ArchiveActivityReader::run(QSqlQuery &query, const QString &sql, const QList<QVariant> &values,
                                QString *error) const
{
    if (ArchiveSql::run(query, sql, values, error))
        return true;
    *error = ArchiveSql::readFailure(m_shown, *error);
    return false;
}

QList<ArchiveHearing> ArchiveActivityReader::hearings(qint64 receptionId, QString *error)
{
    QList<ArchiveHearing> out;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Untimed receptions (imported captures) after the timed ones.
    const QString sql = QStringLiteral(
        "SELECT station, min(reception_unix_ms), count(*) FROM receptions "
        "WHERE frame_id = (SELECT frame_id FROM receptions WHERE id = ?) GROUP BY station "
        "ORDER BY min(reception_unix_ms) IS NULL, min(reception_unix_ms), station");
    if (!run(query, sql, {receptionId}, error))
        return out;
    while (query.next()) {
        ArchiveHearing h;
        h.station = query.value(0).toString();
        if (!query.value(1).isNull())
            h.firstMs = query.value(1).toLongLong();
        h.receptions = query.value(2).toLongLong();
        out.append(h);
    }
    return out;
}

QList<ArchiveActivity> ArchiveActivityReader::activity(qint64 sinceMs, qint64 upToId,
                                                       QString *error)
{
    QList<ArchiveActivity> out;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = QStringLiteral(
        "SELECT station, count(*), max(reception_unix_ms) FROM receptions "
        "WHERE reception_unix_ms >= ? AND id <= ? GROUP BY station ORDER BY station");
    if (!run(query, sql, {sinceMs, upToId}, error))
        return out;
    while (query.next())
        out.append({query.value(0).toString(),
                    query.value(1).toLongLong(),
                    query.value(2).toLongLong(),
                    {}});
    return out;
}

QStringList ArchiveActivityReader::stations(QString *error)
{
    QStringList out;
    // The next name above the last one, on the station index: a few steps, not a scan.
    for (;;) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        const bool first = out.isEmpty();
        const QString sql = first ? QStringLiteral("SELECT min(station) FROM receptions")
                                  : QStringLiteral("SELECT min(station) FROM receptions "
                                                   "WHERE station > ?");
        if (!run(query, sql, first ? QList<QVariant>() : QList<QVariant> {out.constLast()}, error))
            return out;
        if (!query.next() || query.value(0).isNull())
            return out;
        out.append(query.value(0).toString());
    }
}

ArchiveActivity ArchiveActivityReader::currentPass(const QString &station, qint64 upToId,
                                                   qint64 gapMs, QString *error)
{
    ArchiveActivity pass;
    pass.station = station;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Newest first on an index that holds the time (and, in SQLite, the id): the walk stops
    // at the first gap.
    QList<QVariant> values;
    QString sql = QStringLiteral("SELECT reception_unix_ms FROM receptions WHERE "
                                 "reception_unix_ms IS NOT NULL AND id <= ?");
    values.append(upToId);
    if (!station.isEmpty()) {
        sql += QLatin1String(" AND station = ?");
        values.append(station);
        sql += QLatin1String(" ORDER BY station DESC, reception_unix_ms DESC");
    } else {
        sql += QLatin1String(" ORDER BY reception_unix_ms DESC");
    }
    if (!run(query, sql, values, error))
        return pass;
    qint64 previous = 0;
    while (query.next()) {
        const qint64 at = query.value(0).toLongLong();
        if (pass.receptions == 0)
            pass.lastMs = at;
        else if (previous - at > gapMs)
            break;
        previous = at;
        ++pass.receptions;
        if (at > pass.lastMs - 60000)
            pass.lastMinuteMs.append(at);
    }
    if (query.lastError().isValid())
        *error = ArchiveSql::readFailure(m_shown, ArchiveSql::errorText(query.lastError()));
    return pass;
}
