// SPDX-License-Identifier: GPL-3.0-or-later
// The rows a query gives from an SQLite archive, or from the PostgreSQL server's.
#pragma once

#include "postgresserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

namespace missionfixtures {

inline QList<QVariantList> rowsOf(const QString &archive, PostgresServer *server,
                                  const QString &sql)
{
    if (server)
        return server->rows(sql);
    QList<QVariantList> result;
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&result));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(archive);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql)) {
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                result << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace missionfixtures
