// SPDX-License-Identifier: GPL-3.0-or-later
// The code half of layout version 8's step: the frames of an archive rehashed over their
// text in lower case (Hasher::frameHash()), and those that differ only by letter case merged
// into the first one written, their receptions moved to it with their own text.
#pragma once

#include <QString>

class QSqlDatabase;

namespace FrameCaseMerge {

// Runs in the migration's transaction, after the step's SQL. `merged` gets the frames
// merged into another; false with `error`.
bool run(const QSqlDatabase &db, qint64 *merged, QString *error);

} // namespace FrameCaseMerge
