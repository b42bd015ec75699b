// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivequerysql.h"

#include "archivereader.h"
#include "callsignpattern.h"

#include <QStringList>

ArchiveQuerySql::ArchiveQuerySql(bool postgres, bool receptionTexts, bool missionValues)
    : m_postgres(postgres), m_receptionTexts(receptionTexts), m_missionValues(missionValues)
{
}

QString ArchiveQuerySql::readColumns() const
{
    // Each reception's text as it was read: its own where it differs from its frame's.
    return QLatin1String("SELECT r.id, r.station, r.input, r.position, r.reception_unix_ms, "
                         "r.reader_status, ")
        + (m_receptionTexts ? QLatin1String("coalesce(r.frame_text, f.frame_hex)")
                            : QLatin1String("f.frame_hex"))
        + QLatin1String(" FROM receptions r JOIN frames f ON f.id = r.frame_id");
}

QString ArchiveQuerySql::where(const ArchiveQuery &query, bool filters, QList<QVariant> *values,
                               CallsignPart part) const
{
    QStringList terms;
    if (query.sinceMs) {
        terms << QStringLiteral("r.reception_unix_ms >= ?");
        *values << *query.sinceMs;
    }
    if (query.untilMs) {
        terms << QStringLiteral("r.reception_unix_ms <= ?");
        *values << *query.untilMs;
    }
    if (!query.station.isEmpty()) {
        terms << QStringLiteral("r.station = ?");
        *values << query.station;
    }
    if (query.upToId) {
        // A unary + keeps SQLite from walking the ids in place of the order's index.
        terms << (m_postgres ? QStringLiteral("r.id <= ?") : QStringLiteral("+r.id <= ?"));
        *values << *query.upToId;
    }
    const CallsignPattern call = CallsignPattern::parse(query.callsign);
    // A unary + keeps SQLite off an index: the callsign indexes are not used.
    const QLatin1String off
        = filters && query.manyRows && !m_postgres ? QLatin1String("+") : QLatin1String();
    if (filters && !call.isEmpty() && part != CallsignPart::Either) {
        // The source's term alone, or the destination's where the source's does not hold
        // ("IS NOT 1": true for a null too, as the OR of both would take it).
        const QString source = call.ssid >= 0
            ? QStringLiteral("(f.source_callsign = ? AND f.source_ssid = ?)")
            : QStringLiteral("(f.source_callsign >= ? AND f.source_callsign < ?)");
        const QString destination = call.ssid >= 0
            ? QStringLiteral("(f.destination_callsign = ? AND f.destination_ssid = ?)")
            : QStringLiteral("(f.destination_callsign >= ? AND f.destination_callsign < ?)");
        const QVariant second
            = call.ssid >= 0 ? QVariant(call.ssid) : QVariant(call.call + QChar(0xffff));
        if (part == CallsignPart::Source) {
            terms << source;
            *values << call.call << second;
        } else {
            terms << destination + QLatin1String(" AND ") + source + QLatin1String(" IS NOT 1");
            *values << call.call << second << call.call << second;
        }
    } else if (filters && !call.isEmpty()) {
        if (call.ssid >= 0) {
            terms << QStringLiteral("((%1f.source_callsign = ? AND f.source_ssid = ?) OR "
                                    "(%1f.destination_callsign = ? AND f.destination_ssid = ?))")
                         .arg(off);
            *values << call.call << call.ssid << call.call << call.ssid;
        } else if (m_postgres) {
            QString like = call.call;
            like.replace(u'\\', QLatin1String("\\\\"))
                .replace(u'%', QLatin1String("\\%"))
                .replace(u'_', QLatin1String("\\_"));
            like += u'%';
            terms << QStringLiteral("(f.source_callsign LIKE ? OR f.destination_callsign LIKE ?)");
            *values << like << like;
        } else {
            // A range of the callsign indexes (SQLite compares text byte by byte): the
            // callsigns from the prefix up to the prefix followed by the last character.
            const QString end = call.call + QChar(0xffff);
            terms << QStringLiteral("((%1f.source_callsign >= ? AND %1f.source_callsign < ?) OR "
                                    "(%1f.destination_callsign >= ? AND "
                                    "%1f.destination_callsign < ?))")
                         .arg(off);
            *values << call.call << end << call.call << end;
        }
    }
    if (filters && !query.sources.isEmpty()) {
        QStringList any;
        for (const auto &[callsign, ssid] : query.sources) {
            if (ssid < 0) {
                any << QStringLiteral("f.source_callsign = ?");
                *values << callsign;
            } else {
                any << QStringLiteral("(f.source_callsign = ? AND f.source_ssid = ?)");
                *values << callsign << ssid;
            }
        }
        const QString joined = any.join(QLatin1String(" OR "));
        terms << (query.sourcesExcluded ? QStringLiteral("NOT (coalesce(%1, FALSE))").arg(joined)
                                        : u'(' + joined + u')');
    }
    if (filters && !query.status.isEmpty()) {
        // A frame a mission decoded has its parse's status ("ok" or "parse-error"), never
        // a word of the board's reading of it: its parse error's length, NULL for others.
        const QLatin1String parse(
            "(SELECT length(coalesce(v.parse_error, '')) FROM mission_values v "
            "WHERE v.frame_id = f.id)");
        const QString board = QStringLiteral("f.status = '' AND r.reader_status = ''");
        if (query.status == QLatin1String("ok")) {
            terms << (m_missionValues ? QStringLiteral("coalesce(%1 = 0, %2)").arg(parse, board)
                                      : board);
        } else if (query.status == QLatin1String("parse-error")) {
            terms << (m_missionValues ? parse + QLatin1String(" > 0") : QStringLiteral("1 = 0"));
        } else {
            terms << QStringLiteral("(';' || f.status || ';' || r.reader_status || ';') LIKE ?")
                    + (m_missionValues ? QLatin1String(" AND ") + parse + QLatin1String(" IS NULL")
                                       : QString());
            *values << QString(QLatin1String("%;") + query.status + QLatin1String(";%"));
        }
    }
    return terms.isEmpty() ? QString()
                           : QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

QString ArchiveQuerySql::order(ArchiveSort by, bool descending) const
{
    const QLatin1String dir = descending ? QLatin1String(" DESC") : QLatin1String(" ASC");
    // Missing values first going up, last going down, as SQLite has them: PostgreSQL is
    // told so.
    const QString nulls = m_postgres
        ? (descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"))
        : QString();
    QStringList keys;
    switch (by) {
    case ArchiveSort::ReceptionTime:
        keys << QLatin1String("r.reception_unix_ms") + dir + nulls;
        break;
    case ArchiveSort::Station:
        keys << QLatin1String("r.station") + dir;
        break;
    case ArchiveSort::Source:
        keys << QLatin1String("f.source_callsign") + dir << QLatin1String("f.source_ssid") + dir;
        break;
    case ArchiveSort::Destination:
        keys << QLatin1String("f.destination_callsign") + dir
             << QLatin1String("f.destination_ssid") + dir;
        break;
    case ArchiveSort::Path:
        keys << QLatin1String("f.repeater_path") + dir + nulls;
        break;
    case ArchiveSort::Type:
        keys << QLatin1String("f.frame_type") + dir;
        break;
    case ArchiveSort::TmTime:
        keys << QLatin1String("f.tm_timestamp_unix") + dir;
        break;
    case ArchiveSort::Status:
        keys << QLatin1String("f.status") + dir;
        break;
    }
    // Equal values by frame, then by reception: the frame's index gives the frames in
    // that order, and each frame's receptions follow by the frame_id index.
    if (by != ArchiveSort::ReceptionTime && by != ArchiveSort::Station)
        keys << QLatin1String("f.id") + dir;
    keys << QLatin1String("r.id") + dir;
    return QLatin1String(" ORDER BY ") + keys.join(QLatin1String(", "));
}
