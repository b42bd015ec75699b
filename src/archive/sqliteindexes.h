// SPDX-License-Identifier: GPL-3.0-or-later
// The indexes of an SQLite archive's current layout, as its steps leave them, and the
// ones a large import leaves out while it writes (the sort indexes: every index on frames
// or receptions that is neither unique nor on the hash, so that nothing deduplication
// looks up is missing), to build them once at its end: CREATE INDEX sorts, where keeping
// random keys in order row by row outgrows the page cache.
#pragma once

#include <QString>

#include <sqlite3.h>

#include <functional>
#include <vector>

namespace SqliteIndexes {

struct Index
{
    QString name;
    QString sql; // its CREATE INDEX statement
    bool deferrable = false; // left out by a large import, built at its end
};

// Every index of the current layout, in the order its steps create them.
const std::vector<Index> &layout();
// The deferrable indexes the archive does not hold; false with `error` on a database
// error.
bool missing(sqlite3 *db, std::vector<Index> *indexes, QString *error);
// Drops the deferrable indexes the archive holds (inside the caller's transaction).
bool drop(sqlite3 *db, QString *error);
// Builds each missing deferrable index, one transaction each (an interruption keeps the
// ones done), calling `committed` after each. `cacheKiB`: the page cache (and the sorter's
// runs) to build them with.
bool buildMissing(sqlite3 *db, qint64 cacheKiB, const std::function<void()> &committed,
                  QString *error);

} // namespace SqliteIndexes
