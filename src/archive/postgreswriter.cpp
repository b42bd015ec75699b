// SPDX-License-Identifier: GPL-3.0-or-later
#include "postgreswriter.h"

#include "archivecolumns.h"
#include "archivesql.h"

#include <QSqlError>

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Gathers the values of rows, column by column, into PostgreSQL array literals: a whole
// chunk of rows goes in one run of a prepared statement (unnest), parsed and planned once.
// A statement of rows of values spent ten times longer being parsed and planned than
// being run.
class ArrayBinder
{
public:
    void start() { m_index = 0; }
    void bind(int value) { number(QByteArray::number(value)); }
    void bind(qint64 value) { number(QByteArray::number(value)); }
    void bind(double value)
    {
        // NaN is no value, as in SQLite.
        if (std::isnan(value))
            return bindNull();
        if (std::isinf(value))
            return number(value > 0 ? "Infinity" : "-Infinity");
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        number(QByteArrayView(text, end - text));
    }
    void bindNull() { number("NULL"); }
    // As hexadecimal text, decoded by the statement; quoted, so that an empty one is
    // still an element.
    void bindBlob(const QByteArray &value)
    {
        if (value.isNull())
            return bindNull();
        next() += '"' + value.toHex() + '"';
    }
    void bindText(QByteArrayView utf8)
    {
        QByteArray &array = next();
        array += '"';
        for (const char c : utf8) {
            if (c == '"' || c == '\\')
                array += '\\';
            array += c;
        }
        array += '"';
    }
    void bindTextOrNull(QByteArrayView utf8)
    {
        if (utf8.isNull())
            return bindNull();
        bindText(utf8);
    }
    // Binds the arrays to the query's placeholders in order, and starts over.
    void bindTo(QSqlQuery &query)
    {
        for (qsizetype i = 0; i < m_arrays.size(); ++i) {
            QByteArray &array = m_arrays[i];
            array.prepend('{');
            array += '}';
            query.bindValue(int(i), QString::fromUtf8(array));
        }
        m_arrays.clear();
        m_index = 0;
    }

private:
    QByteArray &next()
    {
        if (m_index == m_arrays.size())
            m_arrays.append(QByteArray());
        QByteArray &array = m_arrays[m_index++];
        if (!array.isEmpty())
            array += ',';
        return array;
    }
    void number(QByteArrayView text) { next() += text; }

    QList<QByteArray> m_arrays;
    qsizetype m_index = 0;
};

// Rows per run of a PostgreSQL statement.
constexpr qsizetype pgRowsPerRun = 5000;

// The statements the PostgreSQL writer prepares: arrays of values in, rows out.
QString pgInsertFrames()
{
    QString names = QStringLiteral("hash");
    QString values = QStringLiteral("decode(u.c0, 'hex')");
    QString arrays = QStringLiteral("?::text[]");
    QString aliases = QStringLiteral("c0");
    int i = 0;
    for (const QByteArray &name : ArchiveColumns::frameColumns()) {
        const QString alias = QStringLiteral("c%1").arg(++i);
        names += QLatin1String(", ") + QLatin1String(name);
        aliases += QLatin1String(", ") + alias;
        switch (ArchiveColumns::type(name)) {
        case ArchiveColumns::Type::Text:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::text[]");
            break;
        case ArchiveColumns::Type::Integer:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::integer[]");
            break;
        case ArchiveColumns::Type::BigInteger:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::bigint[]");
            break;
        case ArchiveColumns::Type::Real:
            values += QLatin1String(", u.") + alias;
            arrays += QLatin1String(", ?::double precision[]");
            break;
        case ArchiveColumns::Type::Blob:
            values += QStringLiteral(", decode(u.%1, 'hex')").arg(alias);
            arrays += QLatin1String(", ?::text[]");
            break;
        }
    }
    return QStringLiteral("INSERT INTO frames (%1) SELECT %2 FROM unnest(%3) AS u(%4) "
                          "ON CONFLICT (hash) DO NOTHING RETURNING id, hash")
        .arg(names, values, arrays, aliases);
}

} // namespace

PostgresWriter::PostgresWriter(const QSqlDatabase &db) : m_db(db) { }

bool PostgresWriter::prepare(QString *error)
{
    m_insertFrame = QSqlQuery(m_db);
    m_findFrame = QSqlQuery(m_db);
    m_insertReception = QSqlQuery(m_db);
    for (QSqlQuery *query : {&m_insertFrame, &m_findFrame, &m_insertReception})
        query->setForwardOnly(true);
    const bool ok = m_insertFrame.prepare(pgInsertFrames())
        && m_findFrame.prepare(QStringLiteral("SELECT id, hash FROM frames WHERE hash IN "
                                              "(SELECT decode(h, 'hex') FROM unnest(?::text[]) "
                                              "AS h)"))
        && m_insertReception.prepare(QStringLiteral(
            "INSERT INTO receptions (frame_id, station, reception_unix_ms, input, position, "
            "reader_status, capture) SELECT * FROM unnest(?::bigint[], ?::text[], ?::bigint[], "
            "?::text[], ?::bigint[], ?::text[], ?::text[]) ON CONFLICT DO NOTHING"));
    if (!ok) {
        for (const QSqlQuery *query : {&m_insertFrame, &m_findFrame, &m_insertReception}) {
            if (query->lastError().isValid())
                *error = ArchiveSql::errorText(query->lastError());
        }
    }
    return ok;
}

bool PostgresWriter::write(const QList<ArchiveReception> &queue, qint64 *newFrames,
                           qint64 *newReceptions, QString *error)
{
    qint64 frames = 0, receptions = 0;
    bool ok = ArchiveSql::exec(m_db, QStringLiteral("BEGIN"), error)
        && writeRows(queue, &frames, &receptions, error)
        && ArchiveSql::exec(m_db, QStringLiteral("COMMIT"), error);
    if (!ok) {
        QString ignored;
        ArchiveSql::exec(m_db, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    *newFrames += frames;
    *newReceptions += receptions;
    return true;
}

bool PostgresWriter::writeRows(const QList<ArchiveReception> &queue, qint64 *newFrame,
                               qint64 *newReception, QString *error)
{
    const auto run = [error](QSqlQuery &query) {
        if (query.exec())
            return true;
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    };
    // The batch's distinct frames, in hash order: writers that share frames take their
    // rows' locks in the same order.
    struct Frame
    {
        const Row *row;
        qint64 id = -1; // -1 until known
    };
    std::vector<Row> rows(size_t(queue.size()));
    std::map<QByteArray, Frame> frames;
    Hasher hasher;
    Utf8Cache station, input;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const ArchiveReception &p = queue.at(i);
        Row &row = rows[size_t(i)];
        makeRow(p.frame, station(p.station), input(p.input), p.position, hasher, row);
        row.capture = p.capture;
        frames.emplace(row.hash, Frame {&row});
    }

    ArrayBinder binder;
    for (auto chunk = frames.begin(); chunk != frames.end();) {
        auto end = chunk;
        for (qsizetype n = 0; end != frames.end() && n < pgRowsPerRun; ++end, ++n)
            bindFrame(binder, *end->second.row);
        binder.bindTo(m_insertFrame);
        if (!run(m_insertFrame))
            return false;
        while (m_insertFrame.next()) {
            frames[m_insertFrame.value(1).toByteArray()].id = m_insertFrame.value(0).toLongLong();
            ++*newFrame;
        }
        m_insertFrame.finish();
        // Frames already kept: their ids.
        bool known = false;
        for (auto it = chunk; it != end; ++it) {
            if (it->second.id < 0) {
                binder.start();
                binder.bindBlob(it->first);
                known = true;
            }
        }
        if (known) {
            binder.bindTo(m_findFrame);
            if (!run(m_findFrame))
                return false;
            while (m_findFrame.next())
                frames[m_findFrame.value(1).toByteArray()].id = m_findFrame.value(0).toLongLong();
            m_findFrame.finish();
        }
        for (auto it = chunk; it != end; ++it) {
            if (it->second.id < 0) {
                *error = QStringLiteral("a frame vanished while written");
                return false;
            }
        }
        chunk = end;
    }

    for (size_t first = 0; first < rows.size(); first += size_t(pgRowsPerRun)) {
        const size_t last = std::min(first + size_t(pgRowsPerRun), rows.size());
        for (size_t i = first; i < last; ++i) {
            const Row &row = rows[i];
            bindReception(binder, row, frames[row.hash].id);
        }
        binder.bindTo(m_insertReception);
        if (!run(m_insertReception))
            return false;
        *newReception += qMax(0, m_insertReception.numRowsAffected());
        m_insertReception.finish();
    }
    return true;
}
