// SPDX-License-Identifier: GPL-3.0-or-later
// Small Qt SQL helpers the archive's classes share.
#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

namespace ArchiveSql {

// The driver's message on one line.
QString errorText(const QSqlError &error);
// Runs one statement; false with `error`.
bool exec(const QSqlDatabase &db, const QString &sql, QString *error);

} // namespace ArchiveSql
