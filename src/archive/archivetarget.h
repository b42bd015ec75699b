// SPDX-License-Identifier: GPL-3.0-or-later
// Where an archive is: a file name (SQLite) or a "postgresql://user[:password]@host[:port]/db"
// URL, with libpq's host, port, user, password and dbname parameters also accepted; and
// the target as people see it, its password hidden in every title, message, log line and
// remembered setting that names it.
#pragma once

#include <QString>

struct ArchiveTarget
{
    bool postgres = false;
    QString file;
    QString user, password, host, database;
    int port = -1;
    QString shown; // the target as messages name it (no password)

    // False with `error` on a URL that names no database or a bad port.
    static bool parse(const QString &text, ArchiveTarget *target, QString *error);
    // "<shown>: <what>[: <reason>]", the form of every archive message.
    QString describe(const QString &what, const QString &reason = QString()) const;
};

// The target with the password of a postgresql:// URL (user:password@ and any
// password= parameter) shown as "***"; a file name as it is.
QString maskedArchiveTarget(const QString &target);
// The target without its password at all, to be remembered: reopened later, the password
// comes from PGPASSWORD or ~/.pgpass.
QString archiveTargetWithoutPassword(const QString &target);
