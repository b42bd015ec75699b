// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's reads for a reader that follows other writers: what is new since an id,
// SQLite's data version, and PostgreSQL's notices of new receptions (LISTEN through libpq
// on the connection Qt SQL opened: Qt's own notification signal does not tell when the
// connection is lost).
#include "archive.h"

#include "archivesql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

namespace {

PGconn *postgresHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by its typedef or by its struct.
    if (handle.isValid()
        && (qstrcmp(handle.typeName(), "PGconn*") == 0
            || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn *const *>(handle.constData());
    return nullptr;
}

} // namespace

qint64 Archive::highestReception(QString *error)
{
    return reader().highestReception(error);
}

QList<qint64> Archive::missingReceptionIds(qint64 above, qint64 upTo, QString *error)
{
    return reader().missingReceptionIds(above, upTo, error);
}

QList<ArchivedFrame> Archive::receptionsById(qint64 above, const QList<ArchiveIdRange> &ranges,
                                             int limit, QString *error)
{
    return reader().receptionsById(above, ranges, limit, error);
}

QList<ArchiveHearing> Archive::hearings(qint64 receptionId, QString *error)
{
    return activityReader().hearings(receptionId, error);
}

QList<ArchiveActivity> Archive::activity(qint64 sinceMs, qint64 upToId, QString *error)
{
    return activityReader().activity(sinceMs, upToId, error);
}

QStringList Archive::stations(QString *error)
{
    return activityReader().stations(error);
}

ArchiveActivity Archive::currentPass(const QString &station, qint64 upToId, qint64 gapMs,
                                     QString *error)
{
    return activityReader().currentPass(station, upToId, gapMs, error);
}

bool Archive::beginSnapshot(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // SQLite: a deferred transaction reads one version of the file from its first read on.
    if (!query.exec(m_postgres ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                               : QStringLiteral("BEGIN"))) {
        *error = describe(QStringLiteral("cannot read the archive"),
                          ArchiveSql::errorText(query.lastError()));
        return false;
    }
    return true;
}

void Archive::endSnapshot()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.exec(QStringLiteral("COMMIT"));
}

qint64 Archive::dataVersion(QString *error)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        *error = describe(QStringLiteral("cannot read the archive"),
                          ArchiveSql::errorText(query.lastError()));
        return -1;
    }
    return query.value(0).toLongLong();
}

bool Archive::listen(QString *error)
{
    PGconn *connection = postgresHandle(QSqlDatabase::database(m_connection, false));
    if (!connection) {
        *error = describe(QStringLiteral("cannot listen for new receptions"),
                          QStringLiteral("not a PostgreSQL connection"));
        return false;
    }
    PGresult *result = PQexec(
        connection, QByteArray("LISTEN ").append(ArchiveSql::receptionsChannel).constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        *error = describe(QStringLiteral("cannot listen for new receptions"),
                          QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    PQclear(result);
    m_listening = ok;
    return ok;
}

int Archive::noticeSocket() const
{
    PGconn *connection = postgresHandle(QSqlDatabase::database(m_connection, false));
    return m_listening && connection ? PQsocket(connection) : -1;
}

bool Archive::takeNotices(QList<ArchiveIdRange> *ranges)
{
    PGconn *connection = postgresHandle(QSqlDatabase::database(m_connection, false));
    if (!m_listening || !connection || !PQconsumeInput(connection)
        || PQstatus(connection) != CONNECTION_OK)
        return false;
    while (PGnotify *notice = PQnotifies(connection)) {
        const QList<QByteArray> ids = QByteArray(notice->extra).split(' ');
        bool okFirst = false, okLast = false;
        if (ids.size() == 2) {
            const ArchiveIdRange range {ids.at(0).toLongLong(&okFirst),
                                        ids.at(1).toLongLong(&okLast)};
            if (okFirst && okLast && range.first <= range.last)
                ranges->append(range);
        }
        PQfreemem(notice);
    }
    return true;
}
