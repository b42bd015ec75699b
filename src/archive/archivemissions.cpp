// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivemissions.h"

#include "archivesql.h"
#include "csvcells.h"
#include "missionframe.h"

#include <QSqlError>
#include <QSqlQuery>

using CsvCells::appendJsonString;

QByteArray ArchiveMissions::fieldsJson(const Mission::Mission &mission)
{
    QByteArray out("[");
    bool first = true;
    for (const Mission::MissionField &field : mission.fields()) {
        if (!first)
            out.append(',');
        first = false;
        out.append("{\"name\":");
        appendJsonString(out, field.name);
        out.append(",\"path\":");
        appendJsonString(out, field.path.toUtf8());
        out.append(",\"unit\":");
        appendJsonString(out, field.unit);
        out.append('}');
    }
    out.append(']');
    return out;
}

QByteArray ArchiveMissions::valuesJson(const MissionFrame &parsed)
{
    QByteArray out("{");
    bool first = true;
    const std::vector<Mission::MissionField> &fields = parsed.mission->fields();
    for (std::size_t i = 0; i < fields.size() && i < parsed.values.size(); ++i) {
        // A field the frame does not hold is left out, as a NULL column would be.
        if (parsed.values[i].isNone())
            continue;
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, fields[i].name);
        out.append(':');
        out.append(Mission::cellJson(parsed.values[i]));
    }
    out.append('}');
    return out;
}

bool ArchiveMissions::hasMissions(QString *error)
{
    QSqlQuery query(m_db);
    const QString sql = m_postgres
        ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_name = "
                         "'mission_values' AND table_schema = current_schema()")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                         "'mission_values'");
    if (!query.exec(sql) || !query.next()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    return query.value(0).toInt() > 0;
}

qint64 ArchiveMissions::idOf(const Mission::Mission &mission, QString *error)
{
    const auto known = m_ids.find({mission.name(), mission.description().fileHash()});
    if (known != m_ids.end())
        return known->second;
    MissionIdentity identity;
    identity.name = mission.name();
    identity.fileHash = mission.description().fileHash();
    identity.satellite = mission.satellite();
    identity.norad = mission.norad();
    identity.fieldsJson = fieldsJson(mission);
    return idOf(identity, error);
}

qint64 ArchiveMissions::knownId(const MissionIdentity &identity) const
{
    const auto known = m_ids.find({identity.name, identity.fileHash});
    return known != m_ids.end() ? known->second : 0;
}

qint64 ArchiveMissions::idOf(const MissionIdentity &identity, QString *error)
{
    const std::pair<QString, QByteArray> key {identity.name, identity.fileHash};
    const auto known = m_ids.find(key);
    if (known != m_ids.end())
        return known->second;
    QSqlQuery query(m_db);
    // Another writer may add the same row meanwhile: added if missing, then looked up.
    query.prepare(m_postgres
                      ? QStringLiteral("INSERT INTO missions (name, file_hash, satellite, norad, "
                                       "fields) VALUES (?, ?, ?, ?, ?::jsonb) ON CONFLICT DO "
                                       "NOTHING")
                      : QStringLiteral("INSERT INTO missions (name, file_hash, satellite, norad, "
                                       "fields) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
    query.addBindValue(key.first);
    query.addBindValue(key.second);
    query.addBindValue(identity.satellite.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                    : QVariant(identity.satellite));
    query.addBindValue(identity.norad > 0 ? QVariant(identity.norad)
                                          : QVariant(QMetaType(QMetaType::Int)));
    query.addBindValue(QString::fromUtf8(identity.fieldsJson));
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return 0;
    }
    query.prepare(QStringLiteral("SELECT id FROM missions WHERE name = ? AND file_hash = ?"));
    query.addBindValue(key.first);
    query.addBindValue(key.second);
    if (!query.exec() || !query.next()) {
        *error = ArchiveSql::errorText(query.lastError());
        return 0;
    }
    const qint64 id = query.value(0).toLongLong();
    m_ids.emplace(key, id);
    return id;
}

qint64 ArchiveMissions::staleFrames(const Mission::Mission &mission, QString *error)
{
    const bool has = hasMissions(error);
    if (!has)
        return error->isEmpty() ? 0 : -1;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT count(*) FROM mission_values v JOIN missions m ON m.id = "
                                 "v.mission_id WHERE m.name = ? AND m.file_hash <> ?"));
    query.addBindValue(mission.name());
    query.addBindValue(mission.description().fileHash());
    if (!query.exec() || !query.next()) {
        *error = ArchiveSql::errorText(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong();
}

bool ArchiveMissions::readStale(
    const Mission::Mission &mission,
    const std::function<bool(qint64 frameId, const QByteArray &text)> &each, QString *error)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT v.frame_id, f.frame_hex FROM mission_values v JOIN "
                                 "missions m ON m.id = v.mission_id JOIN frames f ON f.id = "
                                 "v.frame_id WHERE m.name = ? AND m.file_hash <> ? ORDER BY "
                                 "v.frame_id"));
    query.addBindValue(mission.name());
    query.addBindValue(mission.description().fileHash());
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    while (query.next()) {
        if (!each(query.value(0).toLongLong(), query.value(1).toByteArray()))
            break;
    }
    if (query.lastError().isValid()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    return true;
}

bool ArchiveMissions::readUnvalued(
    const Mission::Mission &mission, qint64 *after, int limit,
    const std::function<void(qint64 frameId, const QByteArray &text)> &each, QString *error)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT f.id, f.source_callsign, f.source_ssid, f.frame_hex FROM "
                                 "frames f WHERE f.id > ? AND NOT EXISTS (SELECT 1 FROM "
                                 "mission_values v WHERE v.frame_id = f.id) ORDER BY f.id LIMIT %1")
                      .arg(limit));
    query.addBindValue(*after);
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    qint64 last = 0;
    while (query.next()) {
        last = query.value(0).toLongLong();
        if (mission.claims(query.value(1).toString(), query.value(2).toInt()))
            each(last, query.value(3).toByteArray());
    }
    if (query.lastError().isValid()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    *after = last;
    return true;
}

bool ArchiveMissions::replaceValues(
    const Mission::Mission &mission,
    const std::vector<std::pair<qint64, const MissionFrame *>> &frames, QString *error)
{
    const qint64 missionId = idOf(mission, error);
    if (missionId == 0)
        return false;
    if (!m_db.transaction()) {
        *error = ArchiveSql::errorText(m_db.lastError());
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO mission_values (frame_id, mission_id, field_values, "
                                 "parse_error) VALUES (?, ?, ?%1, ?) ON CONFLICT (frame_id) DO "
                                 "UPDATE SET mission_id = excluded.mission_id, field_values = "
                                 "excluded.field_values, parse_error = excluded.parse_error")
                      .arg(m_postgres ? QLatin1String("::jsonb") : QLatin1String()));
    for (const auto &[frameId, parsed] : frames) {
        query.addBindValue(frameId);
        query.addBindValue(missionId);
        query.addBindValue(QString::fromUtf8(valuesJson(*parsed)));
        query.addBindValue(parsed->error.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                   : QVariant(QString::fromUtf8(parsed->error)));
        if (!query.exec()) {
            *error = ArchiveSql::errorText(query.lastError());
            m_db.rollback();
            return false;
        }
    }
    if (!m_db.commit()) {
        *error = ArchiveSql::errorText(m_db.lastError());
        m_db.rollback();
        return false;
    }
    return true;
}
