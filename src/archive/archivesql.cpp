// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivesql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ArchiveSql {

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    text.replace(QLatin1String("\r\n"), QLatin1String("; "));
    text.replace(u'\n', QLatin1String("; "));
    return text;
}

bool exec(const QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    *error = errorText(query.lastError());
    return false;
}

} // namespace ArchiveSql
