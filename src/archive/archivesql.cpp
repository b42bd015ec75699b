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

bool run(QSqlQuery &query, const QString &sql, const QList<QVariant> &values, QString *reason)
{
    bool ok = query.prepare(sql);
    for (qsizetype i = 0; ok && i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    ok = ok && query.exec();
    if (!ok)
        *reason = errorText(query.lastError());
    return ok;
}

QString readFailure(const QString &shown, const QString &reason)
{
    return shown + QLatin1String(": cannot read the archive: ") + reason;
}

} // namespace ArchiveSql
