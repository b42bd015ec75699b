// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL writer: a queue's distinct frames, then its receptions, in a few runs of
// prepared statements over Qt SQL's connection.
#pragma once

#include "archivewriter.h"

#include <QSqlDatabase>
#include <QSqlQuery>

class PostgresWriter : public ArchiveWriter
{
public:
    explicit PostgresWriter(const QSqlDatabase &db);

    bool prepare(QString *error) override;
    bool write(const QList<ArchiveReception> &queue, qint64 *newFrames, qint64 *newReceptions,
               QString *error) override;

private:
    bool writeRows(const QList<ArchiveReception> &queue, qint64 *newFrames, qint64 *newReceptions,
                   QString *error);

    QSqlDatabase m_db;
    QSqlQuery m_insertFrame;
    QSqlQuery m_findFrame;
    QSqlQuery m_insertReception;
};
