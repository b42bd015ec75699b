// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiveconnection.h"

#include "archive.h"
#include "archivesql.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

namespace {

// SQLite's busy timeout for the writing connection (`timeoutMs` long), in steps short
// enough that a process ending stops it at once.
int waitForWriter(void *timeoutMs, int count)
{
    constexpr int stepMs = 10;
    if (Archive::waitingStopped() || count * stepMs >= *static_cast<const int *>(timeoutMs))
        return 0;
    sqlite3_sleep(stepMs);
    return 1;
}

} // namespace

namespace ArchiveConnection {

bool isWritable(const QString &file)
{
    const QFileInfo info(file);
    return info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

bool open(const ArchiveTarget &target, const QString &connection, const Settings &settings,
          QString *error)
{
    const bool postgres = target.postgres;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error
            = target.describe(QStringLiteral("cannot open the archive"),
                              QStringLiteral("the Qt SQL driver %1 is not installed (Debian: %2)")
                                  .arg(driver,
                                       postgres ? QStringLiteral("libqt6sql6-psql")
                                                : QStringLiteral("libqt6sql6-sqlite")));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
    if (postgres) {
        db.setDatabaseName(target.database);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setHostName(target.host);
        if (target.port > 0)
            db.setPort(target.port);
        // Without JIT compilation: the archive's queries run in a second or less, and
        // compiling a plot's grouped read takes a tenth of that in each connection.
        QString options = QStringLiteral("connect_timeout=10;options='-c jit=off'");
        if (!settings.applicationName.isEmpty())
            options += QLatin1String(";application_name=") + settings.applicationName;
        db.setConnectOptions(options);
    } else {
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(*settings.busyTimeoutMs);
        if (settings.immutable) {
            // Read-only media: SQLite reads the file as it is, without the lock and
            // shared-memory files it cannot create there.
            db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(target.file).absoluteFilePath())
                                   .toString(QUrl::FullyEncoded)
                               + QLatin1String("?mode=ro&immutable=1"));
            options += QLatin1String(";QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY");
        } else {
            db.setDatabaseName(target.file);
            if (settings.readOnly)
                options += QLatin1String(";QSQLITE_OPEN_READONLY");
        }
        db.setConnectOptions(options);
    }
    if (!db.open()) {
        *error = target.describe(QStringLiteral("cannot open the archive"),
                                 ArchiveSql::errorText(db.lastError()));
        return false;
    }
    if (!postgres && !settings.immutable) {
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite3_busy_handler(*static_cast<sqlite3 *const *>(handle.constData()), &waitForWriter,
                                 const_cast<int *>(settings.busyTimeoutMs));
    }
    return true;
}

QString refusal(const QString &file, bool readOnly)
{
    const QFileInfo info(file);
    if (readOnly && !info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (info.exists() && !info.isFile())
        return QStringLiteral("not a regular file (a FIFO, a device or a socket)");
    if (readOnly && info.size() == 0)
        return QStringLiteral("an empty file, not an archive");
    return QString();
}

bool setUpSqliteWriter(const QSqlDatabase &db, QString *reason)
{
    // A new archive's pages: 16 KiB hold a dozen frames rows where 4 KiB held two with a
    // sixth of each page unused, and a batch is a quarter of the writes. (An existing
    // archive keeps its page size.)
    if (!ArchiveSql::exec(db, QStringLiteral("PRAGMA page_size=16384"), reason))
        return false;
    // WAL: readers go on while one process writes, and a commit is one append.
    // NORMAL: a commit survives the program crashing (not the machine losing power in the
    // same instant), without a sync for each.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        *reason = ArchiveSql::errorText(query.lastError());
        return false;
    }
    if (query.next() && query.value(0).toString() != QLatin1String("wal")) {
        *reason = QStringLiteral("cannot use write-ahead logging");
        return false;
    }
    query.finish();
    return ArchiveSql::exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), reason);
}

} // namespace ArchiveConnection
