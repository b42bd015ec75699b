// SPDX-License-Identifier: GPL-3.0-or-later
// Small Qt SQL helpers the archive's classes share.
#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

namespace ArchiveSql {

// PostgreSQL: the channel on which each writer's commit announces the receptions it added,
// as "<first id> <last id>" (ids of other writers' concurrent commits may lie between).
constexpr char receptionsChannel[] = "quendal_receptions";

// The driver's message on one line.
QString errorText(const QSqlError &error);
// Runs one statement; false with `error`.
bool exec(const QSqlDatabase &db, const QString &sql, QString *error);

} // namespace ArchiveSql
