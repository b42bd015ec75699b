// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiveconnection.h"

#include "archive.h"
#include "archivesql.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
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

} // namespace ArchiveConnection
