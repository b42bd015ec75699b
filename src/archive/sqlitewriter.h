// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite writer: rows through SQLite's own API on the connection Qt SQL opened. Qt SQL's
// binding (a QVariant and a placeholder name built for each of ~70 values a frame) cost more
// than SQLite's work.
#pragma once

#include "archivewriter.h"
#include "plothours.h"
#include "sqlitecheckpointer.h"
#include "sqlitestatement.h"

#include <memory>

class SqliteWriter : public ArchiveWriter
{
public:
    // `db`: the open connection (used by one thread at a time); `file`: its file.
    SqliteWriter(sqlite3 *db, const QString &file);
    ~SqliteWriter() override;

    bool prepare(QString *error) override;
    bool write(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
               QString *error) override;
    // A batch import: a larger page cache, and the log copied on a connection of its own.
    // Once the import is large against the archive (more rows than it held, or more than
    // deferAbove), the sort indexes are dropped with the next batch and built again by
    // finishBatch().
    void startBatch();
    // The end of a batch import: builds the sort indexes it left out.
    bool finishBatch(QString *error);
    // Builds any sort index the archive lacks (an import that was interrupted).
    bool buildMissingIndexes(QString *error);
    // Off: every index is kept up to date row by row, however large the import.
    void setDeferIndexes(bool defer) { m_deferAllowed = defer; }
    static constexpr qint64 deferAbove = 100000;

private:
    // The transaction's receptions taken into plot_hours.
    bool addHours(QString *error);
    bool writeRows(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
                   QString *error);

    sqlite3 *m_db;
    QString m_file;
    SqliteStatement m_insertFrame;
    SqliteStatement m_findFrame;
    SqliteStatement m_newestFrame;
    SqliteStatement m_insertReception;
    SqliteStatement m_insertValues;
    SqliteStatement m_addHours; // one hour of the transaction's receptions into plot_hours
    std::unique_ptr<SqliteCheckpointer> m_checkpointer;
    int m_commitsUncopied = 0;
    bool m_batch = false; // startBatch() was called
    bool m_deferAllowed = true;
    bool m_deferring = false; // the sort indexes are dropped until finishBatch()
    std::vector<qint64> m_added; // ids of the receptions the transaction adds
    PlotHourSums m_hours; // their hours
    qint64 m_rowsBefore = 0; // receptions the archive held when the import started
    qint64 m_rowsWritten = 0; // rows this import wrote
};
