// SPDX-License-Identifier: GPL-3.0-or-later
// What each database's writer does: one queue of receptions in one transaction, on the
// thread that calls it.
#pragma once

#include "rowbuilder.h"

#include <vector>

class ArchiveWriter
{
public:
    virtual ~ArchiveWriter() = default;
    // Prepares the writer's statements on the open connection; false with `error`.
    virtual bool prepare(QString *error) = 0;
    // Writes the rows in one transaction: every row or none (rolled back), `error` saying
    // why. Adds the rows it wrote to the counts.
    virtual bool write(const std::vector<Row> &rows, qint64 *newFrames, qint64 *newReceptions,
                       QString *error)
        = 0;
};
