// SPDX-License-Identifier: GPL-3.0-or-later
// An archive target as people see it: a PostgreSQL URL with its password hidden, for
// every window title, message, log line and remembered setting that names it.
#pragma once

#include <QString>

// The target with the password of a postgresql:// URL (user:password@ and any
// password= parameter) shown as "***"; a file name as it is.
QString maskedArchiveTarget(const QString &target);
// The target without its password at all, to be remembered: reopened later, the password
// comes from PGPASSWORD or ~/.pgpass.
QString archiveTargetWithoutPassword(const QString &target);
