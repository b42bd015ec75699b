// SPDX-License-Identifier: GPL-3.0-or-later
// Small Qt SQL helpers the archive's classes share.
#pragma once

#include <QString>

#include <QList>
#include <QVariant>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace ArchiveSql {

// PostgreSQL: the channel on which each writer's commit announces the receptions it added,
// as "<first id> <last id>" (ids of other writers' concurrent commits may lie between).
constexpr char receptionsChannel[] = "quendal_receptions";

// The driver's message on one line.
QString errorText(const QSqlError &error);
// Runs one statement; false with `error`.
bool exec(const QSqlDatabase &db, const QString &sql, QString *error);
// Prepares `sql` on `query`, binds `values` in order and runs it; false with `reason`.
bool run(QSqlQuery &query, const QString &sql, const QList<QVariant> &values, QString *reason);
// "<shown>: cannot read the archive: <reason>"
QString readFailure(const QString &shown, const QString &reason);

} // namespace ArchiveSql
