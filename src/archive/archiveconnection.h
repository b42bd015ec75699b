// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt SQL connection to an archive target: the driver, the connection's options
// (PostgreSQL's timeout and application name; SQLite's busy timeout, read-only and
// immutable modes) and SQLite's busy handler, which a process that is ending stops at once.
#pragma once

#include "archivetarget.h"

#include <QString>

class QSqlDatabase;

namespace ArchiveConnection {

struct Settings
{
    // SQLite: how long a statement waits for another writer; read by the busy handler at
    // each wait, so it must outlive the connection.
    const int *busyTimeoutMs = nullptr;
    bool readOnly = false;
    bool immutable = false; // read as it is, without locks (read-only media)
    QString applicationName; // PostgreSQL: the name the server shows the session by
};

// Adds and opens the connection named `connection`; false with `error` ("<target>:
// cannot open the archive: ...").
bool open(const ArchiveTarget &target, const QString &connection, const Settings &settings,
          QString *error);
// Whether this process could change the file or make files beside it.
bool isWritable(const QString &file);
// Why an SQLite file cannot be opened as asked (a folder; to be read: missing or empty),
// or empty. Nothing is created to be read: a missing or empty file is no archive.
QString refusal(const QString &file, bool readOnly);
// A writer's SQLite settings, on a new or existing archive: false with `reason`.
bool setUpSqliteWriter(const QSqlDatabase &db, QString *reason);

} // namespace ArchiveConnection
