// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivereader.h"

#include "archivecolumns.h"
#include "archivesql.h"

#include <QHash>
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

ArchiveReader::ArchiveReader(const QSqlDatabase &db, bool postgres, const QString &shown,
                             bool receptionTexts, bool plotHours, bool missionValues)
    : m_db(db), m_postgres(postgres), m_shown(shown), m_plotHours(plotHours),
      m_sql(postgres, receptionTexts, missionValues)
{
}

QString ArchiveReader::failure(const QString &reason) const
{
    return ArchiveSql::readFailure(m_shown, reason);
}

namespace {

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
    const QString sql
        = m_sql.readColumns() + m_sql.where(request, false, &values) + QLatin1String(readOrder);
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
    if (request.upToId) {
        // Every reception less those past the bound, the last few, found by their ids:
        // a bound on each of a million rows would cost a count more than the count.
        ArchiveQuery all = request;
        all.upToId.reset();
        const qint64 n = countRows(from, all, withFrames, error);
        if (n < 0)
            return n;
        QList<QVariant> values;
        QString where = m_sql.where(all, withFrames, &values);
        where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
        where += QLatin1String("r.id > ?");
        values << *request.upToId;
        QSqlQuery query(m_db);
        if (!runRead(query, QLatin1String("SELECT count(*) FROM ") + from + where, values, error))
            return -1;
        if (!query.next()) {
            *error = failure(ArchiveSql::errorText(query.lastError()));
            return -1;
        }
        return n - query.value(0).toLongLong();
    }
    QList<QVariant> values;
    QSqlQuery query(m_db);
    QString sql
        = QLatin1String("SELECT count(*) FROM ") + from + m_sql.where(request, withFrames, &values);
    // SQLite would take the callsign's OR through both its indexes, keeping the id of
    // every frame that matches in memory to count it once (hundreds of MB for millions
    // of frames): the sum of two disjoint counts, each one index range, keeps none.
    if (withFrames && !m_postgres && !request.manyRows
        && !CallsignPattern::parse(request.callsign).isEmpty()) {
        values.clear();
        const QString select = QLatin1String("(SELECT count(*) FROM ") + from;
        sql = QLatin1String("SELECT ") + select
            + m_sql.where(request, true, &values, ArchiveQuerySql::CallsignPart::Source)
            + QLatin1String(") + ") + select
            + m_sql.where(request, true, &values, ArchiveQuerySql::CallsignPart::DestinationOnly)
            + QLatin1String(")");
    }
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
    if (ArchiveSql::run(query, sql, values, error))
        return true;
    *error = failure(*error);
    return false;
}

QList<ArchivedFrame> ArchiveReader::page(const ArchiveQuery &request, qint64 offset, int limit,
                                         QString *error)
{
    QList<ArchivedFrame> rows;
    QList<QVariant> values;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql = m_sql.readColumns() + m_sql.where(request, true, &values)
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
        QString where = m_sql.where(request, true, &values);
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
        const QString sql = m_sql.readColumns() + where + order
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
    if (request.readsFrames())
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
    // A callsign filter's frames checked as the receptions come in time order, off the
    // callsign indexes: through them SQLite would keep the id of every frame matched in
    // memory (hundreds of MB for millions of frames, for each part read at once).
    ArchiveQuery scan = request;
    scan.manyRows = true;
    QString where = m_sql.where(scan, true, &values);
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

QList<ArchivedFrame> ArchiveReader::sortedPage(const ArchiveQuery &request, ArchiveSort by,
                                               bool descending, qint64 offset, int limit,
                                               QString *error)
{
    QList<ArchivedFrame> rows;
    if (limit <= 0)
        return rows;
    // The page's ids first, from the indexes alone where they can give them (what OFFSET
    // steps over is never joined to the frame's row), then their rows.
    const bool withFrames
        = (by != ArchiveSort::ReceptionTime && by != ArchiveSort::Station) || request.readsFrames();
    QList<QVariant> values;
    QSqlQuery ids(m_db);
    ids.setForwardOnly(true);
    const QString idSql = QLatin1String("SELECT r.id FROM receptions r")
        + (withFrames ? QLatin1String(" JOIN frames f ON f.id = r.frame_id") : QLatin1String())
        + m_sql.where(request, true, &values) + m_sql.order(by, descending)
        + QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(qMax<qint64>(0, offset));
    if (!runRead(ids, idSql, values, error))
        return rows;
    QList<qint64> order;
    QStringList list;
    while (ids.next()) {
        order << ids.value(0).toLongLong();
        list << QString::number(order.constLast());
    }
    if (ids.lastError().isValid()) {
        *error = failure(ArchiveSql::errorText(ids.lastError()));
        return rows;
    }
    if (order.isEmpty())
        return rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql
        = m_sql.readColumns() + QLatin1String(" WHERE r.id IN (") + list.join(u',') + u')';
    if (!runRead(query, sql, {}, error))
        return rows;
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < order.size(); ++i)
        at.insert(order.at(i), i);
    rows.resize(order.size());
    while (query.next()) {
        ArchivedFrame frame;
        fillFrame(query, &frame);
        rows[at.value(frame.receptionId)] = frame;
    }
    // A reception gone between the two reads (none are deleted today) leaves no hole.
    rows.removeIf([](const ArchivedFrame &f) { return f.receptionId == 0; });
    return rows;
}
qint64 ArchiveReader::highestReception(QString *error)
{
    QSqlQuery query(m_db);
    if (!runRead(query, QStringLiteral("SELECT max(id) FROM receptions"), {}, error))
        return -1;
    if (!query.next()) {
        *error = failure(ArchiveSql::errorText(query.lastError()));
        return -1;
    }
    return query.value(0).toLongLong();
}

QList<qint64> ArchiveReader::missingReceptionIds(qint64 above, qint64 upTo, QString *error)
{
    QList<qint64> missing;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!runRead(query,
                 QStringLiteral("SELECT id FROM receptions WHERE id > ? AND id <= ? ORDER BY id"),
                 {above, upTo}, error))
        return missing;
    qint64 next = above + 1;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        for (; next < id; ++next)
            missing.append(next);
        next = id + 1;
    }
    for (; next <= upTo; ++next)
        missing.append(next);
    return missing;
}

QList<ArchivedFrame> ArchiveReader::receptionsById(qint64 above,
                                                   const QList<ArchiveIdRange> &ranges, int limit,
                                                   QString *error)
{
    QList<ArchivedFrame> rows;
    QList<QVariant> values {above};
    QString where = QStringLiteral(" WHERE r.id > ?");
    for (const ArchiveIdRange &range : ranges) {
        where += QLatin1String(" OR r.id BETWEEN ? AND ?");
        values << range.first << range.last;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString sql
        = m_sql.readColumns() + where + QStringLiteral(" ORDER BY r.id LIMIT %1").arg(limit);
    if (!runRead(query, sql, values, error))
        return rows;
    while (query.next()) {
        rows.append(ArchivedFrame());
        fillFrame(query, &rows.last());
    }
    if (query.lastError().isValid())
        *error = failure(ArchiveSql::errorText(query.lastError()));
    return rows;
}

namespace {

// The points of a decimated read's rows (slice, first time, last time, then each column's
// least and greatest value), appended to `series`; the database's error, if any.
QString appendSlices(QSqlQuery &query, qsizetype columns, ArchiveSeries *out)
{
    ArchiveSeries &series = *out;
    while (query.next()) {
        const double first = query.value(1).toDouble(), last = query.value(2).toDouble();
        for (qsizetype c = 0; c < columns; ++c) {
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
    return query.lastError().isValid() ? ArchiveSql::errorText(query.lastError()) : QString();
}

} // namespace

bool ArchiveReader::hourSeries(const QByteArrayList &columns, int buckets, ArchiveSeries *out,
                               bool *read, QString *error)
{
    ArchiveSeries &series = *out;
    QSqlQuery span(m_db);
    const QString spanSql
        = QStringLiteral("SELECT min(first_ms), max(last_ms), sum(receptions) FROM plot_hours");
    if (!runRead(span, spanSql, {}, error))
        return false;
    if (!span.next()) {
        *error = failure(ArchiveSql::errorText(span.lastError()));
        return false;
    }
    const qint64 rows = span.value(2).toLongLong();
    const qint64 firstMs = span.value(0).toLongLong(), lastMs = span.value(1).toLongLong();
    span.finish();
    if (rows == 0) {
        *read = true;
        return true;
    }
    // Hours pay only where several fall in each slice; a shorter span is read frame by
    // frame, as are a few frames.
    const qint64 slices = qMax(1, buckets), length = lastMs - firstMs + 1;
    if (rows <= 2 * slices || length / slices < minHoursPerSlice * hourMs)
        return true;
    *read = true;
    series.firstMs = firstMs;
    series.lastMs = lastMs;
    series.decimated = true;
    // Each hour goes whole to the slice its first reception falls in: a slice's edge moves
    // by less than an hour, and each hour's least and greatest values are drawn.
    QString selected;
    for (const QByteArray &column : columns) {
        const QLatin1String name(column);
        selected += QLatin1String(", min(") + name + QLatin1String("_min), max(") + name
            + QLatin1String("_max)");
    }
    const QString sql = QStringLiteral("SELECT (first_ms - %1) * %2 / %3 AS slice, min(first_ms), "
                                       "max(last_ms)")
                            .arg(firstMs)
                            .arg(slices)
                            .arg(length)
        + selected + QLatin1String(" FROM plot_hours GROUP BY slice ORDER BY slice");
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!runRead(query, sql, {}, error))
        return false;
    const QString reason = appendSlices(query, columns.size(), &series);
    if (!reason.isEmpty()) {
        *error = failure(reason);
        return false;
    }
    return true;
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
    if (m_plotHours && !request.sinceMs && !request.untilMs && request.station.isEmpty()
        && !request.readsFrames()) {
        bool read = false;
        if (!hourSeries(columns, buckets, &series, &read, error) || read)
            return series;
    }
    QList<QVariant> values;
    // A callsign filter's frames checked as the receptions come in time order, off the
    // callsign indexes: through them SQLite would keep the id of every frame matched in
    // memory (hundreds of MB for millions of frames, for each part read at once).
    ArchiveQuery scan = request;
    scan.manyRows = true;
    QString where = m_sql.where(scan, true, &values);
    where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
    where += QLatin1String("r.reception_unix_ms IS NOT NULL");
    // The join only where a filter reads the frame: the span is then an index range.
    const bool join = request.readsFrames();
    const QLatin1String from(" FROM receptions r JOIN frames f ON f.id = r.frame_id");
    QSqlQuery span(m_db);
    const QString spanSql
        = QLatin1String("SELECT min(r.reception_unix_ms), max(r.reception_unix_ms), count(*)")
        + (m_postgres ? QLatin1String(", min(r.frame_id), max(r.frame_id)") : QLatin1String())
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
    // Frames are mostly stored in the order they are received, so the frames of a time
    // range lie in a range of ids: with it, PostgreSQL's join reads those frames and not
    // all of them. SQLite looks each frame up by its id already, and the bounds cost it.
    if (m_postgres) {
        where += QStringLiteral(" AND f.id BETWEEN %1 AND %2")
                     .arg(span.value(3).toLongLong())
                     .arg(span.value(4).toLongLong());
    }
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
    const QString reason = appendSlices(query, columns.size(), &series);
    if (!reason.isEmpty())
        *error = failure(reason);
    return series;
}
