// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqliteindexes.h"

#include "archiveschema.h"

#include <QRegularExpression>

#include <algorithm>

namespace SqliteIndexes {

namespace {

bool run(sqlite3 *db, const QString &sql, QString *error)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

std::vector<Index> readLayout()
{
    static const QRegularExpression create(
        QStringLiteral("^CREATE (UNIQUE )?INDEX (\\w+) ON (\\w+) \\((.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dropped(QStringLiteral("^DROP INDEX (\\w+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<Index> indexes;
    for (int from = 0; from < ArchiveSchema::currentVersion; ++from) {
        for (const QString &sql : ArchiveSchema::step(from, false)) {
            const QRegularExpressionMatch gone = dropped.match(sql);
            if (gone.hasMatch()) {
                const QString name = gone.captured(1);
                indexes.erase(
                    std::remove_if(indexes.begin(), indexes.end(),
                                   [&](const Index &index) { return index.name == name; }),
                    indexes.end());
                continue;
            }
            const QRegularExpressionMatch made = create.match(sql);
            if (!made.hasMatch())
                continue;
            const QString table = made.captured(3);
            Index index;
            index.name = made.captured(2);
            index.sql = sql;
            index.deferrable = made.captured(1).isEmpty()
                && (table == QLatin1String("frames") || table == QLatin1String("receptions"))
                && !made.captured(4).contains(QLatin1String("hash"));
            indexes.push_back(index);
        }
    }
    return indexes;
}

} // namespace

const std::vector<Index> &layout()
{
    static const std::vector<Index> indexes = readLayout();
    return indexes;
}

bool missing(sqlite3 *db, std::vector<Index> *indexes, QString *error)
{
    indexes->clear();
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", -1,
                           &query, nullptr)
        != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    bool ok = true;
    for (const Index &index : layout()) {
        if (!index.deferrable)
            continue;
        const QByteArray name = index.name.toUtf8();
        sqlite3_bind_text(query, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const int found = sqlite3_step(query);
        if (found == SQLITE_DONE) {
            indexes->push_back(index);
        } else if (found != SQLITE_ROW) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            ok = false;
        }
        sqlite3_reset(query);
        if (!ok)
            break;
    }
    sqlite3_finalize(query);
    return ok;
}

bool drop(sqlite3 *db, QString *error)
{
    for (const Index &index : layout()) {
        if (index.deferrable
            && !run(db, QStringLiteral("DROP INDEX IF EXISTS ") + index.name, error))
            return false;
    }
    return true;
}

bool buildMissing(sqlite3 *db, qint64 cacheKiB, const std::function<void()> &committed,
                  QString *error)
{
    std::vector<Index> indexes;
    if (!missing(db, &indexes, error))
        return false;
    if (indexes.empty())
        return true;
    run(db, QStringLiteral("PRAGMA cache_size=-%1").arg(cacheKiB), error);
    for (const Index &index : indexes) {
        // Another writer may have built it meanwhile.
        QString sql = index.sql;
        sql.replace(QRegularExpression(QStringLiteral("^CREATE INDEX ")),
                    QStringLiteral("CREATE INDEX IF NOT EXISTS "));
        if (!run(db, QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
        if (!run(db, sql, error) || !run(db, QStringLiteral("COMMIT"), error)) {
            QString ignored;
            run(db, QStringLiteral("ROLLBACK"), &ignored);
            return false;
        }
        if (committed)
            committed();
    }
    return true;
}

} // namespace SqliteIndexes
