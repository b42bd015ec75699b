// SPDX-License-Identifier: GPL-3.0-or-later
// What each database's writer does: one queue of receptions in one transaction, on the
// thread that calls it.
#pragma once

#include "ownreceptions.h"
#include "rowbuilder.h"

#include <memory>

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
    // Where the ids of the receptions each transaction adds go (before it commits); none
    // by default.
    void setOwnReceptions(std::shared_ptr<OwnReceptions> own) { m_own = std::move(own); }

protected:
    // Before the commit of `added`: a reader of the writer's own sees them as its own.
    void adding(const std::vector<qint64> &added)
    {
        if (m_own)
            m_own->add(added);
    }
    void rolledBack(const std::vector<qint64> &added)
    {
        if (m_own)
            m_own->forget(added);
    }

private:
    std::shared_ptr<OwnReceptions> m_own;
};
