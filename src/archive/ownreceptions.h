// SPDX-License-Identifier: GPL-3.0-or-later
// The reception ids a program's own writer added to the archive, for its own readers to
// know them by: a writer adds the ids of a transaction before it commits them (so that
// no reader can see them first) and forgets them if the commit fails; a reader takes
// each id once it reads it back. Shared between threads.
#pragma once

#include <QMutex>
#include <QSet>

#include <vector>

class OwnReceptions
{
public:
    void add(const std::vector<qint64> &ids)
    {
        QMutexLocker lock(&m_mutex);
        // Ids never read back (a reader that stopped) are forgotten past this.
        if (m_ids.size() > maxIds)
            m_ids.clear();
        for (qint64 id : ids)
            m_ids.insert(id);
    }
    void forget(const std::vector<qint64> &ids)
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : ids)
            m_ids.remove(id);
    }
    // Whether `id` is one of the writer's; it is forgotten.
    bool take(qint64 id)
    {
        QMutexLocker lock(&m_mutex);
        return m_ids.remove(id);
    }

private:
    static constexpr qsizetype maxIds = 1000000;
    QMutex m_mutex;
    QSet<qint64> m_ids;
};
