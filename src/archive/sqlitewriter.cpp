// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlitewriter.h"

#include "archivecolumns.h"
#include "plothours.h"
#include "sqliteindexes.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>

#include <limits>
#include <vector>

namespace {

// Commits a batch import writes between two waits for the checkpointer: the log holds
// at most about this many batches (some 200 MB with batches of 20,000 frames).
constexpr int commitsPerCopyWait = 8;

// The page cache, taken only as pages are read. A batch import's holds a whole batch's
// pages. A live writer's holds the pages of the sort indexes a burst's random keys land
// in (SQLite's 2 MiB read them again from the system for each commit: a fifth more CPU
// a frame); 8 MiB did as well as 32 MiB for 200,000 frames of random callsigns, with a
// live run's memory under 64 MB at 30,000 frames a second. Readers keep SQLite's 2 MiB: a read of a
// day goes through more pages than that once, and a larger cache only cost a fresh buffer (and its
// page faults) for each.
const char *const batchCache = "PRAGMA cache_size=-65536";
const char *const writerCache = "PRAGMA cache_size=-8192";

// Writes the rows with SQLite's statements; false with `error` on the first failure.
// `newest`: the latest TM timestamp of the frames kept; a frame later than that is new
// without looking.
bool writeLiteRows(sqlite3 *db, SqliteStatement &find, SqliteStatement &insert,
                   SqliteStatement &reception, SqliteStatement &values,
                   const std::vector<Row> &rows, qint64 *newest, qint64 *newFrame,
                   qint64 *newReception, std::vector<qint64> *added, PlotHourSums *hours,
                   QString *error)
{
    const auto failed = [db, error](SqliteStatement &statement) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        statement.reset();
        return false;
    };
    for (const Row &row : rows) {
        qint64 frameId = 0;
        bool known = false;
        bool ownText = false; // the reception's text differs from its frame's
        if (row.tmSeconds <= *newest) {
            find.start();
            find.bind(row.tmSeconds);
            find.bindBlob(row.hash);
            for (;;) {
                const int found = find.step();
                if (found == SQLITE_DONE)
                    break;
                if (found != SQLITE_ROW)
                    return failed(find);
                if (find.blob(1) == row.hash) {
                    frameId = find.column(0);
                    known = true;
                    ownText = find.blob(2) != row.text;
                    break;
                }
            }
            find.reset();
        }
        if (!known) {
            bindFrame(insert, row);
            if (insert.step() != SQLITE_DONE)
                return failed(insert);
            insert.reset();
            frameId = sqlite3_last_insert_rowid(db);
            *newest = std::max(*newest, row.tmSeconds);
            ++*newFrame;
        }
        if (row.missionId != 0) {
            values.start();
            values.bind(frameId);
            values.bind(row.missionId);
            values.bindText(row.missionValues);
            values.bindTextOrNull(row.missionError.isEmpty() ? QByteArrayView()
                                                             : QByteArrayView(row.missionError));
            if (values.step() != SQLITE_DONE)
                return failed(values);
            values.reset();
        }
        bindReception(reception, row, frameId);
        if (ownText)
            reception.bindBlob(row.text);
        else
            reception.bindNull();
        if (reception.step() != SQLITE_DONE)
            return failed(reception);
        reception.reset();
        if (sqlite3_changes(db) > 0) {
            ++*newReception;
            added->push_back(sqlite3_last_insert_rowid(db));
            hours->add(row);
        }
    }
    return true;
}

} // namespace

SqliteWriter::SqliteWriter(sqlite3 *db, const QString &file) : m_db(db), m_file(file) { }

// Stopped before the connection closes: the writer's connection, the last to close, copies
// what is left and removes the log.
SqliteWriter::~SqliteWriter() = default;

bool SqliteWriter::prepare(QString *error)
{
    QString names = QStringLiteral("hash");
    QString marks = QStringLiteral("?");
    for (const QByteArray &name : ArchiveColumns::frameColumns()) {
        names += QLatin1String(", ") + QLatin1String(name);
        marks += QLatin1String(", ?");
    }
    const QString insertReception = QStringLiteral(
        "INSERT INTO receptions (frame_id, station, reception_unix_ms, input, "
        "position, reader_status, capture, frame_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT DO NOTHING");
    // Looked up first, then inserted (no unique index: see schemaStep(2) and (3)); the new
    // frame's id is sqlite3_last_insert_rowid().
    if (!m_insertFrame.prepare(
            m_db, QStringLiteral("INSERT INTO frames (%1) VALUES (%2)").arg(names, marks))
        || !m_newestFrame.prepare(m_db, QStringLiteral("SELECT max(tm_timestamp_unix) FROM frames"))
        || !m_findFrame.prepare(
            m_db,
            QStringLiteral("SELECT id, hash, frame_hex FROM frames WHERE tm_timestamp_unix = ? "
                           "AND substr(hash, 1, 8) = substr(?, 1, 8)"))
        || !m_insertReception.prepare(m_db, insertReception)
        || !m_addHours.prepare(m_db, PlotHours::addHourSql())
        // A frame decoded again by another version of its mission's file takes its values.
        || !m_insertValues.prepare(
            m_db,
            QStringLiteral("INSERT INTO mission_values (frame_id, mission_id, field_values, "
                           "parse_error) VALUES (?, ?, ?, ?) ON CONFLICT (frame_id) DO UPDATE "
                           "SET mission_id = excluded.mission_id, field_values = "
                           "excluded.field_values, parse_error = excluded.parse_error WHERE "
                           "mission_id <> excluded.mission_id"))) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    sqlite3_exec(m_db, writerCache, nullptr, nullptr, nullptr);
    return true;
}

void SqliteWriter::startBatch()
{
    if (!m_batch) {
        m_batch = true;
        m_rowsWritten = 0;
        // The highest id counts the rows closely enough (ids are never reused but for
        // the last after a rollback).
        sqlite3_stmt *query = nullptr;
        m_rowsBefore = std::numeric_limits<qint64>::max();
        if (sqlite3_prepare_v2(m_db, "SELECT coalesce(max(id), 0) FROM receptions", -1, &query,
                               nullptr)
                == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            m_rowsBefore = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
    }
    if (m_checkpointer)
        return;
    sqlite3_exec(m_db, batchCache, nullptr, nullptr, nullptr);
    m_checkpointer = std::make_unique<SqliteCheckpointer>(m_file);
    if (!m_checkpointer->isRunning()
        || sqlite3_exec(m_db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr)
            != SQLITE_OK)
        m_checkpointer.reset();
}

bool SqliteWriter::writeRows(const std::vector<Row> &rows, qint64 *newFrame, qint64 *newReception,
                             QString *error)
{
    // Frames mostly come in the order of their own clock: most are later than any kept.
    qint64 newest = std::numeric_limits<qint64>::min();
    SqliteStatement &latest = m_newestFrame;
    latest.start();
    if (latest.step() != SQLITE_ROW) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        latest.reset();
        return false;
    }
    if (!latest.isNull(0))
        newest = latest.column(0);
    latest.reset();
    return writeLiteRows(m_db, m_findFrame, m_insertFrame, m_insertReception, m_insertValues, rows,
                         &newest, newFrame, newReception, &m_added, &m_hours, error);
}

bool SqliteWriter::addHours(QString *error)
{
    // One statement an hour touched, its values summed as the rows were bound.
    for (const auto &[hour, sums] : m_hours.hours()) {
        PlotHourSums::bindHour(m_addHours, hour, sums);
        if (m_addHours.step() != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            m_addHours.reset();
            return false;
        }
        m_addHours.reset();
    }
    return true;
}

// One transaction of the SQLite writer through SQLite's API alone: it may run on another
// thread than the one Qt SQL's connection belongs to.
bool SqliteWriter::write(const std::vector<Row> &rows, qint64 *newFrame, qint64 *newReception,
                         QString *error)
{
    sqlite3 *db = m_db;
    if (m_checkpointer && ++m_commitsUncopied >= commitsPerCopyWait) {
        m_checkpointer->waitCopied();
        m_commitsUncopied = 0;
    }
    const auto run = [db, error](const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    };
    if (!run("BEGIN IMMEDIATE"))
        return false;
    m_added.clear();
    m_hours.clear();
    const qint64 written = m_rowsWritten + qint64(rows.size());
    // Dropped in the transaction of the batch that makes the import large: a rollback
    // keeps them.
    const bool defer = m_batch && m_deferAllowed && !m_deferring
        && (written > m_rowsBefore || written > deferAbove);
    const bool rowsWritten = (!defer || SqliteIndexes::drop(db, error))
        && writeRows(rows, newFrame, newReception, error) && addHours(error);
    if (rowsWritten)
        adding(m_added);
    if (rowsWritten && run("COMMIT")) {
        if (m_checkpointer)
            m_checkpointer->committed();
        m_rowsWritten = written;
        m_deferring = m_deferring || defer;
        return true;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // SQLite may give a rolled-back id to another writer's reception.
    rolledBack(m_added);
    return false;
}

bool SqliteWriter::finishBatch(QString *error)
{
    m_batch = false;
    if (!m_deferring)
        return true;
    m_deferring = false;
    return buildMissingIndexes(error);
}

bool SqliteWriter::buildMissingIndexes(QString *error)
{
    // CREATE INDEX sorts in runs as large as the page cache, each on a helper thread,
    // then merges them: some sixteen runs of the archive's keys (about 40 bytes a row),
    // from 2 MiB to 64 MiB. One run in a large cache took twice as long at a million.
    qint64 rows = 0;
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT coalesce(max(id), 0) FROM receptions", -1, &query, nullptr)
            == SQLITE_OK
        && sqlite3_step(query) == SQLITE_ROW)
        rows = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
    const qint64 cacheKiB = std::clamp<qint64>(rows * 40 / 1024 / 16, 2048, 65536);
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    sqlite3_exec(m_db, QByteArray("PRAGMA threads=" + QByteArray::number(threads)).constData(),
                 nullptr, nullptr, nullptr);
    SqliteCheckpointer *copier = m_checkpointer.get();
    // Each index reads the whole table: from the database file itself, the log copied
    // first.
    if (copier)
        copier->waitCopied();
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    const bool built = SqliteIndexes::buildMissing(
        m_db, cacheKiB,
        [copier] {
            // Copied while the next is built (the log holds the indexes, a fraction of
            // the archive).
            if (copier)
                copier->committed();
        },
        error);
    if (copier)
        copier->waitCopied();
    sqlite3_exec(m_db, "PRAGMA threads=0", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, m_checkpointer ? batchCache : writerCache, nullptr, nullptr, nullptr);
    return built;
}
