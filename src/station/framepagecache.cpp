// SPDX-License-Identifier: GPL-3.0-or-later
#include "framepagecache.h"

const FrameTableRow *FramePageCache::find(qint64 row) const
{
    auto it = m_runs.upperBound(row);
    if (it == m_runs.cbegin())
        return nullptr;
    --it;
    const qint64 at = row - it.key();
    if (at >= it->rows.size())
        return nullptr;
    it->used = ++m_clock;
    return &it->rows.at(at);
}

void FramePageCache::keep(qint64 first, QList<FrameTableRow> rows)
{
    if (rows.isEmpty())
        return;
    const qint64 end = first + rows.size();
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it.key() < end && it.key() + it->rows.size() > first) {
            m_size -= it->rows.size();
            it = m_runs.erase(it);
        } else {
            ++it;
        }
    }
    m_size += rows.size();
    m_runs.insert(first, Run {std::move(rows), ++m_clock});
    while (m_size > m_most && m_runs.size() > 1) {
        auto oldest = m_runs.begin();
        for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
            if (it->used < oldest->used)
                oldest = it;
        }
        m_size -= oldest->rows.size();
        m_runs.erase(oldest);
    }
}

void FramePageCache::shift(qint64 count)
{
    QMap<qint64, Run> moved;
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it)
        moved.insert(it.key() + count, std::move(*it));
    m_runs = std::move(moved);
}

void FramePageCache::clear()
{
    m_runs.clear();
    m_size = 0;
}

bool FramePageCache::holds(qint64 key) const
{
    for (const Run &run : m_runs) {
        for (const FrameTableRow &row : run.rows) {
            if (row.frame.key == key)
                return true;
        }
    }
    return false;
}
