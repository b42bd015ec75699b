// SPDX-License-Identifier: GPL-3.0-or-later
// PostgreSQL rows through COPY (binary) on the connection Qt SQL opened: a batch's distinct
// frames and its receptions are copied into temporary tables, then each goes into its table in one
// INSERT ... SELECT ... ON CONFLICT DO NOTHING, which keeps a frame and a reception once.
// Prepared statements of value arrays spent most of their time parsing the arrays.
#include "postgreswriter.h"

#include "archivecolumns.h"
#include "archivesql.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Rows in COPY's binary format: each value's length and its bytes in network order, with
// nothing for the server to parse (the text format's numbers took it most of its time).
class CopyBinder
{
public:
    enum class Kind : quint8 { Int4, Int8, Float8, Text, Bytea };

    explicit CopyBinder(QList<Kind> kinds) : m_kinds(std::move(kinds))
    {
        static constexpr char signature[] = "PGCOPY\n\377\r\n";
        m_data.append(signature, sizeof signature); // its closing zero included
        appendBig(quint32(0)); // flags
        appendBig(quint32(0)); // header extension
    }
    const QByteArray &finish()
    {
        appendBig(quint16(0xffff));
        return m_data;
    }
    void start()
    {
        m_column = 0;
        appendBig(quint16(m_kinds.size()));
    }
    void endRow() { Q_ASSERT(m_column == m_kinds.size()); }
    void bind(int value) { bind(qint64(value)); }
    void bind(qint64 value)
    {
        if (m_kinds.at(m_column++) == Kind::Int4) {
            appendBig(quint32(4));
            appendBig(quint32(qint32(value)));
        } else {
            appendBig(quint32(8));
            appendBig(quint64(value));
        }
    }
    void bind(double value)
    {
        // NaN is no value, as in SQLite.
        if (std::isnan(value))
            return bindNull();
        ++m_column;
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        appendBig(quint32(8));
        appendBig(bits);
    }
    void bindNull()
    {
        ++m_column;
        appendBig(quint32(0xffffffff));
    }
    void bindBlob(const QByteArray &value)
    {
        if (value.isNull())
            return bindNull();
        bytes(value);
    }
    // UTF-8
    void bindText(QByteArrayView utf8) { bytes(utf8); }
    void bindTextOrNull(QByteArrayView utf8)
    {
        if (utf8.isNull())
            return bindNull();
        bytes(utf8);
    }

private:
    template<typename T> void appendBig(T value)
    {
        const T big = qToBigEndian(value);
        m_data.append(reinterpret_cast<const char *>(&big), sizeof big);
    }
    void bytes(QByteArrayView value)
    {
        ++m_column;
        appendBig(quint32(value.size()));
        m_data.append(value);
    }

    QList<Kind> m_kinds;
    QByteArray m_data;
    qsizetype m_column = 0;
};

// The kinds of the frames table's columns from `hash` on, in table order.
QList<CopyBinder::Kind> frameKinds()
{
    using Kind = CopyBinder::Kind;
    QList<Kind> kinds {Kind::Bytea};
    for (const ArchiveColumn &column : archiveColumnPlan()) {
        switch (column.slot) {
        case ArchiveColumn::Slot::Integer:
            kinds << (ArchiveColumns::type(column.field->name) == ArchiveColumns::Type::BigInteger
                          ? Kind::Int8
                          : Kind::Int4);
            break;
        case ArchiveColumn::Slot::Real:
            kinds << Kind::Float8;
            break;
        case ArchiveColumn::Slot::Text:
            kinds << Kind::Text;
            break;
        case ArchiveColumn::Slot::Blob:
            kinds << Kind::Bytea;
            break;
        }
    }
    return kinds;
}

QString frameNames()
{
    QString names = QStringLiteral("hash");
    for (const QByteArray &name : ArchiveColumns::frameColumns())
        names += QLatin1String(", ") + QLatin1String(name);
    return names;
}

constexpr char receptionNames[]
    = "station, reception_unix_ms, input, position, reader_status, capture";

QString resultError(PGconn *connection, PGresult *result)
{
    QString text
        = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection))
              .trimmed();
    text.replace(u'\n', QLatin1String("; "));
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

} // namespace

PostgresWriter::PostgresWriter(const QSqlDatabase &db) : m_db(db) { }

bool PostgresWriter::run(const QString &sql, qint64 *rows, QString *error)
{
    PGresult *result = PQexec(m_connection, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        *error = resultError(m_connection, result);
    else if (rows)
        *rows = QByteArray(PQcmdTuples(result)).toLongLong();
    PQclear(result);
    return ok;
}

bool PostgresWriter::copy(const QString &sql, const QByteArray &data, QString *error)
{
    PGresult *result = PQexec(m_connection, sql.toUtf8().constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        *error = resultError(m_connection, result);
        PQclear(result);
        return false;
    }
    PQclear(result);
    bool ok = true;
    // In pieces of a few MiB: libpq keeps what it has not sent yet.
    constexpr qsizetype piece = 4 << 20;
    for (qsizetype at = 0; ok && at < data.size(); at += piece)
        ok = PQputCopyData(m_connection, data.constData() + at,
                           int(std::min(piece, data.size() - at)))
            == 1;
    if (PQputCopyEnd(m_connection, ok ? nullptr : "not sent") != 1)
        ok = false;
    while ((result = PQgetResult(m_connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
            *error = resultError(m_connection, result);
            ok = false;
        }
        PQclear(result);
    }
    if (!ok && error->isEmpty())
        *error = resultError(m_connection, nullptr);
    return ok;
}

bool PostgresWriter::prepare(QString *error)
{
    const QVariant handle = m_db.driver()->handle();
    m_connection = nullptr;
    // Qt names the type by its typedef or by its struct.
    if (handle.isValid()
        && (qstrcmp(handle.typeName(), "PGconn*") == 0
            || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        m_connection = *static_cast<PGconn *const *>(handle.constData());
    if (!m_connection) {
        *error = QStringLiteral("the Qt SQL driver gives no PostgreSQL connection");
        return false;
    }
    // The batch's rows before they go into their tables: the session's own, emptied by
    // each commit.
    return run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS quendal_frames_in "
                              "ON COMMIT DELETE ROWS AS SELECT %1 FROM frames WITH NO DATA")
                   .arg(frameNames()),
               nullptr, error)
        && run(QStringLiteral(
                   "CREATE TEMP TABLE IF NOT EXISTS quendal_receptions_in "
                   "(ord BIGINT, station TEXT, reception_unix_ms BIGINT, input TEXT, "
                   "position BIGINT, reader_status TEXT, capture TEXT, hash BYTEA, text BYTEA) "
                   "ON COMMIT DELETE ROWS"),
               nullptr, error)
        && run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS quendal_values_in (hash BYTEA, "
                              "mission_id BIGINT, field_values TEXT, parse_error TEXT) "
                              "ON COMMIT DELETE ROWS"),
               nullptr, error);
}

bool PostgresWriter::write(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
                           QString *error)
{
    qint64 frames = 0, receptions = 0;
    m_added.clear();
    bool ok = run(QStringLiteral("BEGIN"), nullptr, error)
        && writeRows(rows, &frames, &receptions, error);
    if (ok)
        adding(m_added);
    ok = ok && run(QStringLiteral("COMMIT"), nullptr, error);
    if (!ok) {
        QString ignored;
        run(QStringLiteral("ROLLBACK"), nullptr, &ignored);
        // Kept as own: a failed COMMIT may have been kept by the server, and PostgreSQL
        // never gives an id twice.
        return false;
    }
    *newFrames += frames;
    *newReceptions += receptions;
    return true;
}

bool PostgresWriter::writeRows(const std::vector<Row> &rows, qint64 *newFrames,
                               qint64 *newReceptions, QString *error)
{
    // The batch's distinct frames, in hash order: they get their ids in that order, and
    // writers that share frames take their rows' locks in the same order.
    std::map<QByteArray, const Row *> frames;
    for (const Row &row : rows)
        frames.emplace(row.hash, &row);
    CopyBinder frameRows(frameKinds());
    for (const auto &[hash, row] : frames) {
        bindFrame(frameRows, *row);
        frameRows.endRow();
    }
    using Kind = CopyBinder::Kind;
    CopyBinder receptionRows({Kind::Int8, Kind::Text, Kind::Int8, Kind::Text, Kind::Int8,
                              Kind::Text, Kind::Text, Kind::Bytea, Kind::Bytea});
    qint64 ord = 0;
    for (const Row &row : rows) {
        bindReception(receptionRows, row, ++ord);
        receptionRows.bindBlob(row.hash);
        receptionRows.bindBlob(row.text);
        receptionRows.endRow();
    }
    const QString names = frameNames();
    // Each reception finds its frame through the hash's index: a join let the planner hash
    // the whole frames table for every batch.
    return copy(QStringLiteral("COPY quendal_frames_in (%1) FROM STDIN (FORMAT binary)").arg(names),
                frameRows.finish(), error)
        && copy(QStringLiteral("COPY quendal_receptions_in (ord, %1, hash, text) FROM STDIN "
                               "(FORMAT binary)")
                    .arg(QLatin1String(receptionNames)),
                receptionRows.finish(), error)
        && run(QStringLiteral("INSERT INTO frames (%1) SELECT %1 FROM quendal_frames_in "
                              "ORDER BY hash ON CONFLICT (hash) DO NOTHING")
                   .arg(names),
               newFrames, error)
        && insertReceptions(newReceptions, error) && insertValues(frames, error);
}

bool PostgresWriter::insertValues(const std::map<QByteArray, const Row *> &frames, QString *error)
{
    using Kind = CopyBinder::Kind;
    CopyBinder valueRows({Kind::Bytea, Kind::Int8, Kind::Text, Kind::Text});
    bool any = false;
    for (const auto &[hash, row] : frames) {
        if (row->missionId == 0)
            continue;
        any = true;
        valueRows.start();
        valueRows.bindBlob(hash);
        valueRows.bind(row->missionId);
        valueRows.bindText(row->missionValues);
        valueRows.bindTextOrNull(row->missionError.isEmpty() ? QByteArrayView()
                                                             : QByteArrayView(row->missionError));
        valueRows.endRow();
    }
    // The board's frames have none: nothing more to do for them.
    if (!any)
        return true;
    // A frame decoded again by another version of its mission's file takes its values.
    return copy(QStringLiteral("COPY quendal_values_in (hash, mission_id, field_values, "
                               "parse_error) FROM STDIN (FORMAT binary)"),
                valueRows.finish(), error)
        && run(QStringLiteral(
                   "INSERT INTO mission_values (frame_id, mission_id, field_values, parse_error) "
                   "SELECT f.id, v.mission_id, v.field_values::jsonb, v.parse_error FROM "
                   "quendal_values_in v CROSS JOIN LATERAL (SELECT id FROM frames WHERE hash = "
                   "v.hash) f ORDER BY f.id ON CONFLICT (frame_id) DO UPDATE SET mission_id = "
                   "excluded.mission_id, field_values = excluded.field_values, parse_error = "
                   "excluded.parse_error WHERE mission_values.mission_id <> excluded.mission_id"),
               nullptr, error);
}

bool PostgresWriter::insertReceptions(qint64 *newReceptions, QString *error)
{
    // The ids added are announced in the same transaction: readers that listen hear of
    // them once they are committed, and read only them.
    PGresult *result = PQexec(
        m_connection,
        // A reception's text is kept where it differs from its frame's (in letter case).
        QStringLiteral("WITH added AS (INSERT INTO receptions (frame_id, %1, frame_text) SELECT "
                       "f.id, r.station, r.reception_unix_ms, r.input, r.position, "
                       "r.reader_status, r.capture, nullif(r.text, f.frame_hex) FROM "
                       "quendal_receptions_in r CROSS JOIN LATERAL (SELECT id, frame_hex FROM "
                       "frames WHERE hash = r.hash) f ORDER BY r.ord ON CONFLICT DO NOTHING "
                       "RETURNING id) "
                       "SELECT count(*), min(id), max(id), string_agg(id::text, ',') FROM added")
            .arg(QLatin1String(receptionNames))
            .toUtf8()
            .constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
        *error = resultError(m_connection, result);
        PQclear(result);
        return false;
    }
    const qint64 added = QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
    const QByteArray range
        = QByteArray(PQgetvalue(result, 0, 1)) + ' ' + QByteArray(PQgetvalue(result, 0, 2));
    for (const QByteArray &id : QByteArray(PQgetvalue(result, 0, 3)).split(','))
        if (!id.isEmpty())
            m_added.push_back(id.toLongLong());
    PQclear(result);
    *newReceptions += added;
    if (added == 0)
        return true;
    return run(QStringLiteral("SELECT pg_notify('%1', '%2')")
                   .arg(QLatin1String(ArchiveSql::receptionsChannel), QLatin1String(range)),
               nullptr, error);
}
