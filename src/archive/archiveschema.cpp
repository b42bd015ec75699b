// SPDX-License-Identifier: GPL-3.0-or-later
// The layout's steps, read from the frozen SQL resources, and the migration that runs them.
#include "archiveschema.h"

#include "archivesql.h"
#include "framecasemerge.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ArchiveSchema {

namespace {
// Serialises creation and migration between PostgreSQL writers (pg_advisory_xact_lock).
constexpr qint64 migrationLockKey = 0x51454e44414c; // "QENDAL"
} // namespace

QStringList step(int from, bool postgres)
{
    QFile file(QStringLiteral(":/quendal/archive/schema/%1/v%2.sql")
                   .arg(postgres ? QLatin1String("postgresql") : QLatin1String("sqlite"))
                   .arg(from + 1));
    QStringList statements;
    if (!file.open(QIODevice::ReadOnly))
        return statements;
    // One statement per line, ended by ';'; "--" lines are comments.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty() || text.startsWith("--"))
            continue;
        statements << QString::fromUtf8(text.endsWith(';') ? text.chopped(1) : text);
    }
    return statements;
}

int storedVersion(const QSqlDatabase &db, bool postgres, QString *error)
{
    QSqlQuery query(db);
    const bool prepared
        = query.prepare(postgres ? QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                                  "WHERE table_schema = current_schema() "
                                                  "AND table_name = ?")
                                 : QStringLiteral("SELECT count(*) FROM sqlite_master "
                                                  "WHERE type = 'table' AND name = ?"));
    if (!prepared) {
        *error = ArchiveSql::errorText(query.lastError());
        return -1;
    }
    const auto tableExists = [&](const char *name) -> int {
        query.addBindValue(QLatin1String(name));
        if (!query.exec() || !query.next()) {
            *error = ArchiveSql::errorText(query.lastError());
            return -1;
        }
        const int found = query.value(0).toInt() > 0;
        query.finish();
        return found;
    };
    const int hasVersion = tableExists("schema_version");
    if (hasVersion <= 0) {
        if (hasVersion == 0) {
            const int hasFrames = tableExists("frames");
            if (hasFrames < 0)
                return -1;
            if (hasFrames > 0) {
                *error = QStringLiteral("a table 'frames' exists, but no schema_version: not an "
                                        "archive of this program");
                return -1;
            }
            // A file of SQLite's is ours only when it holds nothing else (a PostgreSQL
            // database may hold other programs' tables beside ours).
            if (!postgres) {
                QSqlQuery any(db);
                if (!any.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))
                    || !any.next()) {
                    *error = ArchiveSql::errorText(any.lastError());
                    return -1;
                }
                if (any.value(0).toInt() > 0) {
                    *error = QStringLiteral("another program's database (no schema_version): "
                                            "not an archive of this program");
                    return -1;
                }
            }
        }
        return hasVersion;
    }
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("SELECT max(version) FROM schema_version"))
        || !version.next()) {
        *error = ArchiveSql::errorText(version.lastError());
        return -1;
    }
    return version.value(0).toInt();
}

bool migrate(const QSqlDatabase &db, bool postgres, QString *error, QString *notice)
{
    using ArchiveSql::exec;
    // One writer at a time creates or changes the layout; the others find it done.
    if (!exec(db, postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    const auto rollback = [&db] {
        QString ignored;
        exec(db, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    if (postgres
        && !exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(migrationLockKey),
                 error))
        return rollback();
    const int version = storedVersion(db, postgres, error);
    if (version < 0)
        return rollback();
    if (version > currentVersion) {
        *error = QStringLiteral("layout version %1 is newer than this program's (%2)")
                     .arg(version)
                     .arg(currentVersion);
        return rollback();
    }
    if (version == currentVersion)
        return exec(db, QStringLiteral("COMMIT"), error) || rollback();
    for (int from = version; from < currentVersion; ++from) {
        const QStringList statements = step(from, postgres);
        if (statements.isEmpty() && !postgres) {
            *error = QStringLiteral("no layout step to version %1").arg(from + 1);
            return rollback();
        }
        for (const QString &sql : statements) {
            if (!exec(db, sql, error))
                return rollback();
        }
        // Version 8's rows: what its SQL cannot do (the hash is OpenSSL's).
        qint64 merged = 0;
        if (from + 1 == 8 && version > 0) {
            if (!FrameCaseMerge::run(db, &merged, error))
                return rollback();
            if (notice && merged > 0)
                *notice = QStringLiteral("%1 frames that differed from another only in letter "
                                         "case merged into it, their receptions kept")
                              .arg(merged);
        }
    }
    const QString record = version == 0
        ? QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(currentVersion)
        : QStringLiteral("UPDATE schema_version SET version = %1").arg(currentVersion);
    if (!exec(db, record, error) || !exec(db, QStringLiteral("COMMIT"), error))
        return rollback();
    return true;
}

} // namespace ArchiveSchema
