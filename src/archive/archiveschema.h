// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's layout: each version's step as frozen SQL (a resource file per version and
// per database, schema/<database>/v<N>.sql at the top of the source tree, taking an
// archive from N-1 to N), the version an archive holds, and the migration that brings it
// up to this program's.
#pragma once

#include <QStringList>

class QSqlDatabase;

namespace ArchiveSchema {

// The layout this program writes.
constexpr int currentVersion = 11;

// The statements that take an archive from version `from` to `from + 1` (from 0: empty).
QStringList step(int from, bool postgres);
// 0: no layout and none of our tables; -1 with `error`: a database error, or our tables
// without a version (not an archive of this program).
int storedVersion(const QSqlDatabase &db, bool postgres, QString *error);
// Creates or brings the layout up to currentVersion in one transaction, one writer at a
// time; refuses a newer layout. `notice` gets a line on what a step changed in the rows, if
// anything (frames merged).
bool migrate(const QSqlDatabase &db, bool postgres, QString *error, QString *notice = nullptr);

} // namespace ArchiveSchema
