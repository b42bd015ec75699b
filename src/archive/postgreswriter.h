// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL writer: a queue's distinct frames, then its receptions, through COPY on the
// connection Qt SQL opened (libpq).
#pragma once

#include "archivewriter.h"

#include <map>

#include <QSqlDatabase>

typedef struct pg_conn PGconn;

class PostgresWriter : public ArchiveWriter
{
public:
    explicit PostgresWriter(const QSqlDatabase &db);

    bool prepare(QString *error) override;
    bool write(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
               QString *error) override;

private:
    bool writeRows(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
                   QString *error);
    // The receptions copied in, into their table, announced to the readers that listen.
    bool insertReceptions(qint64 *newReceptions, QString *error);
    // The values of the batch's mission frames (by hash), into their table.
    bool insertValues(const std::map<QByteArray, const Row *> &frames, QString *error);
    std::vector<qint64> m_added; // ids of the receptions the transaction adds

    // One statement through libpq; `rows`: the rows it inserted.
    bool run(const QString &sql, qint64 *rows, QString *error);
    // A COPY ... FROM STDIN with its rows.
    bool copy(const QString &sql, const QByteArray &data, QString *error);

    QSqlDatabase m_db;
    PGconn *m_connection = nullptr;
};
