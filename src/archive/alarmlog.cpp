// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm event log's rows.
#include "alarmlog.h"

#include "archivesql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const char *const kinds[] = {"raised", "worsened", "cleared", "acknowledged"};

QString levelText(int level)
{
    return level >= 2 ? QStringLiteral("alarm") : QStringLiteral("warning");
}

} // namespace

QString AlarmLog::kindText(AlarmEvent::Kind kind)
{
    return QLatin1String(kinds[int(kind)]);
}

bool AlarmLog::kindOf(const QString &text, AlarmEvent::Kind *kind)
{
    for (int i = 0; i < 4; ++i) {
        if (text == QLatin1String(kinds[i])) {
            *kind = AlarmEvent::Kind(i);
            return true;
        }
    }
    return false;
}

bool AlarmLog::append(const QSqlDatabase &db, AlarmEvent *event, QString *error)
{
    QSqlQuery query(db);
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    QString sql = QStringLiteral(
        "INSERT INTO alarm_events (at_unix_ms, field, level, high, event, value, bound, frames, "
        "station, operator) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (postgres)
        sql += QLatin1String(" RETURNING id");
    if (!query.prepare(sql)) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    for (const QVariant &v :
         {QVariant(event->atMs), QVariant(event->field), QVariant(levelText(event->level)),
          postgres ? QVariant(event->high) : QVariant(int(event->high)),
          QVariant(kindText(event->kind)), QVariant(event->value), QVariant(event->bound),
          QVariant(event->frames), QVariant(event->station),
          event->operatorName.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(event->operatorName)})
        query.addBindValue(v);
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    if (postgres)
        event->id = query.next() ? query.value(0).toLongLong() : 0;
    else
        event->id = query.lastInsertId().toLongLong();
    return true;
}

QList<AlarmEvent> AlarmLog::read(const QSqlDatabase &db, qint64 afterId, int limit, bool newest,
                                 QString *error)
{
    QList<AlarmEvent> out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString sql
        = QStringLiteral("SELECT id, at_unix_ms, field, level, high, event, value, bound, "
                         "frames, station, operator FROM alarm_events WHERE id > ? ORDER BY id ")
        + (newest ? QLatin1String("DESC") : QLatin1String("ASC")) + QLatin1String(" LIMIT ?");
    if (!query.prepare(sql)) {
        *error = ArchiveSql::errorText(query.lastError());
        return out;
    }
    query.addBindValue(afterId);
    query.addBindValue(limit);
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return out;
    }
    while (query.next()) {
        AlarmEvent e;
        if (!AlarmLog::kindOf(query.value(5).toString(), &e.kind))
            continue; // a word of a later program's
        e.id = query.value(0).toLongLong();
        e.atMs = query.value(1).toLongLong();
        e.field = query.value(2).toString();
        e.level = query.value(3).toString() == QLatin1String("alarm") ? 2 : 1;
        e.high = query.value(4).toBool();
        e.value = query.value(6).toDouble();
        e.bound = query.value(7).toDouble();
        e.frames = query.value(8).toLongLong();
        e.station = query.value(9).toString();
        e.operatorName = query.value(10).toString();
        out.append(e);
    }
    if (newest)
        std::reverse(out.begin(), out.end());
    return out;
}
