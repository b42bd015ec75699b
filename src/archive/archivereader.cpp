// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivereader.h"

#include "archivecolumns.h"
#include "archivesql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace {

double nullableNumber(const QVariant &value)
{
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

quint32 flagsOf(const QString &statusText)
{
    quint32 flags = 0;
    for (const QString &word : statusText.split(u';', Qt::SkipEmptyParts))
        flags |= statusFlag(word.toLatin1());
    return flags;
}

} // namespace

ArchiveReader::ArchiveReader(const QSqlDatabase &db, bool postgres, const QString &shown)
    : m_db(db), m_postgres(postgres), m_shown(shown)
{
}

QString ArchiveReader::failure(const QString &reason) const
{
    return m_shown + QLatin1String(": cannot read the archive: ") + reason;
}

QString ArchiveReader::whereClause(const ArchiveQuery &query, bool filters,
                                   QList<QVariant> *values) const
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
    if (filters && !query.callsign.isEmpty()) {
        terms << QStringLiteral("(f.source_callsign = ? OR f.destination_callsign = ?)");
        *values << query.callsign << query.callsign;
    }
    if (filters && !query.status.isEmpty()) {
        if (query.status == QLatin1String("ok")) {
            terms << QStringLiteral("f.status = '' AND r.reader_status = ''");
        } else {
            terms << QStringLiteral("(';' || f.status || ';' || r.reader_status || ';') LIKE ?");
            *values << QString(QLatin1String("%;") + query.status + QLatin1String(";%"));
        }
    }
    return terms.isEmpty() ? QString()
                           : QLatin1String(" WHERE ") + terms.join(QLatin1String(" AND "));
}

namespace {

constexpr char readColumns[] = "SELECT r.id, r.station, r.input, r.position, r.reception_unix_ms, "
                               "r.reader_status, f.frame_hex FROM receptions r "
                               "JOIN frames f ON f.id = r.frame_id";
constexpr char readOrder[] = " ORDER BY r.reception_unix_ms ASC NULLS FIRST, r.id";

void fillFrame(const QSqlQuery &query, ArchivedFrame *frame)
{
    frame->receptionId = query.value(0).toLongLong();
    frame->station = query.value(1).toString();
    frame->input = query.value(2).toString();
    frame->position = query.value(3).toLongLong();
    const QVariant ms = query.value(4);
    frame->raw.hasReception = !ms.isNull();
    frame->raw.receptionMs = ms.isNull() ? 0 : ms.toLongLong();
    frame->raw.flags = flagsOf(query.value(5).toString());
    frame->raw.text = query.value(6).toByteArray();
    frame->raw.knownHex = false;
}

} // namespace

bool ArchiveReader::read(const ArchiveQuery &request,
                         const std::function<bool(const ArchivedFrame &)> &each, QString *error)
{
    QList<QVariant> values;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = QLatin1String(readColumns) + whereClause(request, false, &values)
        + QLatin1String(readOrder);
    if (!runRead(query, sql, values, error))
        return false;
    ArchivedFrame frame;
    while (query.next()) {
        fillFrame(query, &frame);
        if (!each(frame))
            break;
    }
    if (query.lastError().isValid()) {
        *error = failure(ArchiveSql::errorText(query.lastError()));
        return false;
    }
    return true;
}

qint64 ArchiveReader::count(const ArchiveQuery &request, QString *error)
{
    return countRows(QStringLiteral("receptions r JOIN frames f ON f.id = r.frame_id"), request,
                     true, error);
}

qint64 ArchiveReader::countRows(const QString &from, const ArchiveQuery &request, bool withFrames,
                                QString *error)
{
    QList<QVariant> values;
    QSqlQuery query(m_db);
    const QString sql
        = QLatin1String("SELECT count(*) FROM ") + from + whereClause(request, withFrames, &values);
    if (!runRead(query, sql, values, error))
        return -1;
    if (!query.next()) {
        *error = failure(ArchiveSql::errorText(query.lastError()));
        return -1;
    }
    return query.value(0).toLongLong();
}

bool ArchiveReader::runRead(QSqlQuery &query, const QString &sql, const QList<QVariant> &values,
                            QString *error) const
{
    bool ok = query.prepare(sql);
    for (qsizetype i = 0; ok && i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    ok = ok && query.exec();
    if (!ok)
        *error = failure(ArchiveSql::errorText(query.lastError()));
    return ok;
}

QList<ArchivedFrame> ArchiveReader::page(const ArchiveQuery &request, qint64 offset, int limit,
                                         QString *error)
{
    QList<ArchivedFrame> rows;
    QList<QVariant> values;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = QLatin1String(readColumns) + whereClause(request, true, &values)
        + QLatin1String(readOrder) + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
    if (!runRead(query, sql, values, error))
        return rows;
    while (query.next()) {
        rows.append(ArchivedFrame());
        fillFrame(query, &rows.last());
    }
    return rows;
}

QList<ArchivedFrame> ArchiveReader::newestPage(const ArchiveQuery &request,
                                               const std::optional<ArchiveKey> &after, int limit,
                                               QString *error)
{
    QList<ArchivedFrame> rows;
    // Two ranges of the receptions_time index, walked backwards: the timed receptions,
    // then (only without time bounds) the untimed ones.
    const auto run = [&](bool timed) {
        QList<QVariant> values;
        QString where = whereClause(request, true, &values);
        where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
        if (timed) {
            where += QLatin1String("r.reception_unix_ms IS NOT NULL");
            if (after && after->timed) {
                where += QLatin1String(" AND (r.reception_unix_ms, r.id) < (?, ?)");
                values << after->receptionMs << after->receptionId;
            }
        } else {
            where += QLatin1String("r.reception_unix_ms IS NULL");
            if (after && !after->timed) {
                where += QLatin1String(" AND r.id < ?");
                values << after->receptionId;
            }
        }
        const QString order = timed
            ? (m_postgres
                   ? QLatin1String(" ORDER BY r.reception_unix_ms DESC NULLS LAST, r.id DESC")
                   : QLatin1String(" ORDER BY r.reception_unix_ms DESC, r.id DESC"))
            : QLatin1String(" ORDER BY r.id DESC");
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        const QString sql = QLatin1String(readColumns) + where + order
            + QStringLiteral(" LIMIT %1").arg(limit - rows.size());
        if (!runRead(query, sql, values, error))
            return false;
        while (query.next()) {
            rows.append(ArchivedFrame());
            fillFrame(query, &rows.last());
        }
        return true;
    };
    if (limit <= 0)
        return rows;
    if ((!after || after->timed) && !run(true))
        return rows;
    if (rows.size() < limit && !request.sinceMs && !request.untilMs)
        run(false);
    return rows;
}

qint64 ArchiveReader::quickCount(const ArchiveQuery &request, QString *error)
{
    if (!request.callsign.isEmpty() || !request.status.isEmpty())
        return count(request, error);
    return countRows(QStringLiteral("receptions r"), request, false, error);
}

QList<ArchivePoint> ArchiveReader::series(const ArchiveQuery &request, const QByteArray &column,
                                          QString *error)
{
    QList<ArchivePoint> points;
    if (!ArchiveColumns::seriesColumns().contains(column)) {
        *error = QStringLiteral("%1: not a measurement column").arg(QLatin1String(column));
        return points;
    }
    QList<QVariant> values;
    QString where = whereClause(request, true, &values);
    where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
    where += QLatin1String("r.reception_unix_ms IS NOT NULL");
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = QLatin1String("SELECT r.reception_unix_ms, f.") + QLatin1String(column)
        + QLatin1String(" FROM receptions r JOIN frames f ON f.id = r.frame_id") + where
        + QLatin1String(" ORDER BY r.reception_unix_ms, r.id");
    if (!runRead(query, sql, values, error))
        return points;
    while (query.next())
        points.append({query.value(0).toLongLong(), nullableNumber(query.value(1))});
    return points;
}

ArchiveSeries ArchiveReader::plotSeries(const ArchiveQuery &request, const QByteArrayList &columns,
                                        int buckets, QString *error)
{
    ArchiveSeries series;
    const QByteArrayList known = ArchiveColumns::seriesColumns();
    for (const QByteArray &column : columns) {
        if (!known.contains(column)) {
            *error = QStringLiteral("%1: not a measurement column").arg(QLatin1String(column));
            return series;
        }
    }
    series.values.resize(columns.size());
    series.points.resize(columns.size());
    QList<QVariant> values;
    QString where = whereClause(request, true, &values);
    where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
    where += QLatin1String("r.reception_unix_ms IS NOT NULL");
    // The join only where a filter reads the frame: the span is then an index range.
    const bool join = !request.callsign.isEmpty() || !request.status.isEmpty();
    const QLatin1String from(" FROM receptions r JOIN frames f ON f.id = r.frame_id");
    QSqlQuery span(m_db);
    const QString spanSql
        = QLatin1String("SELECT min(r.reception_unix_ms), max(r.reception_unix_ms), count(*)")
        + (join ? QString(from) : QStringLiteral(" FROM receptions r")) + where;
    if (!runRead(span, spanSql, values, error))
        return series;
    if (!span.next()) {
        *error = failure(ArchiveSql::errorText(span.lastError()));
        return series;
    }
    const qint64 rows = span.value(2).toLongLong();
    if (rows == 0)
        return series;
    series.firstMs = span.value(0).toLongLong();
    series.lastMs = span.value(1).toLongLong();
    span.finish();

    QString selected;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (rows <= 2 * qint64(qMax(1, buckets))) {
        for (const QByteArray &column : columns)
            selected += QLatin1String(", f.") + QLatin1String(column);
        const QString sql = QLatin1String("SELECT r.reception_unix_ms") + selected + from + where
            + QLatin1String(" ORDER BY r.reception_unix_ms, r.id");
        if (!runRead(query, sql, values, error))
            return series;
        series.times.reserve(rows);
        for (QList<double> &list : series.values)
            list.reserve(rows);
        while (query.next()) {
            series.times.append(query.value(0).toLongLong());
            for (qsizetype c = 0; c < columns.size(); ++c)
                series.values[c].append(nullableNumber(query.value(int(c) + 1)));
        }
        return series;
    }

    // Slice k holds the times t with (t - first) * buckets / (span + 1) == k: integer
    // arithmetic, the same in both databases, and well within 64 bits for centuries of
    // milliseconds times a few thousand slices.
    series.decimated = true;
    for (const QByteArray &column : columns) {
        selected += QLatin1String(", min(f.") + QLatin1String(column) + QLatin1String("), max(f.")
            + QLatin1String(column) + QLatin1String(")");
    }
    const QString slice = QStringLiteral("(r.reception_unix_ms - %1) * %2 / %3")
                              .arg(series.firstMs)
                              .arg(buckets)
                              .arg(series.lastMs - series.firstMs + 1);
    const QString sql = QLatin1String("SELECT ") + slice
        + QLatin1String(" AS slice, min(r.reception_unix_ms), max(r.reception_unix_ms)") + selected
        + from + where + QLatin1String(" GROUP BY slice ORDER BY slice");
    if (!runRead(query, sql, values, error))
        return series;
    while (query.next()) {
        const double first = query.value(1).toDouble(), last = query.value(2).toDouble();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant lo = query.value(3 + 2 * int(c)), hi = query.value(4 + 2 * int(c));
            if (lo.isNull())
                continue;
            QList<QPointF> &points = series.points[c];
            const double low = lo.toDouble(), high = hi.toDouble();
            if (low == high || first == last) {
                points.append(QPointF(first, low));
                if (low != high)
                    points.append(QPointF(first, high));
                continue;
            }
            // Which came first is not read: the one nearer the point before is taken
            // first, so that a slope draws as a slope and not as a zigzag.
            const bool falling = !points.isEmpty() && points.constLast().y() > (low + high) / 2;
            points.append(QPointF(first, falling ? high : low));
            points.append(QPointF(last, falling ? low : high));
        }
    }
    if (query.lastError().isValid())
        *error = failure(ArchiveSql::errorText(query.lastError()));
    return series;
}
