// SPDX-License-Identifier: GPL-3.0-or-later
// The write-ahead log's copier of a batch import into SQLite.
#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Copies the write-ahead log into the database on a connection and thread of its own
// while a batch import goes on: done by the writer after its commits, the copy and its
// syncs took a quarter of an import's time. Passive: it never holds the writer up.
class SqliteCheckpointer
{
public:
    explicit SqliteCheckpointer(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 1000);
        // A connection knows the log only once it has read the database.
        sqlite3_exec(m_db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
        m_thread = std::thread([this] { run(); });
    }
    ~SqliteCheckpointer()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        sqlite3_close(m_db);
    }
    SqliteCheckpointer(const SqliteCheckpointer &) = delete;
    SqliteCheckpointer &operator=(const SqliteCheckpointer &) = delete;

    bool isRunning() const { return m_db != nullptr; }
    // A commit was written: copy it.
    void committed()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_asked;
        }
        m_changed.notify_all();
    }
    // Waits until every commit so far is copied. The writer's next transaction then
    // starts the log over: without a pause now and then, the copy would always be one
    // commit behind and the log would grow without end.
    void waitCopied()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done == m_asked; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_done != m_asked || m_stop; });
            if (m_stop)
                return;
            const quint64 asked = m_asked;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            m_done = asked;
            m_changed.notify_all();
        }
    }

    sqlite3 *m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_asked = 0;
    quint64 m_done = 0;
    bool m_stop = false;
};
