// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue in an SQLite file, through SQLite's API.
#include "forwardqueue.h"

#include "archivespool.h"
#include "sqlitestatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sqlite3.h>

namespace {

// Queues that may be held at the same time (one per running program).
constexpr int maxQueues = 16;

} // namespace

ForwardQueue::ForwardQueue() = default;

ForwardQueue::~ForwardQueue()
{
    close();
}

QString ForwardQueue::defaultPath()
{
    return ArchiveSpool::folder() + QStringLiteral("/forward.queue");
}

QString ForwardQueue::failure(const QString &what) const
{
    return QStringLiteral("%1: %2: %3")
        .arg(m_path, what, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
}

bool ForwardQueue::exec(const char *sql, QString *error)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = failure(QStringLiteral("cannot write the forwarding queue"));
    return false;
}

bool ForwardQueue::open(const QString &path, QString *error)
{
    close();
    bool held = false;
    if (!path.isEmpty()) {
        if (openFile(path, &held, error))
            return true;
        if (held)
            *error = QStringLiteral("%1: held by a running program").arg(path);
        return false;
    }
    const QString base = defaultPath().chopped(6); // without ".queue"
    for (int n = 1; n <= maxQueues; ++n) {
        const QString candidate
            = base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".queue");
        if (openFile(candidate, &held, error))
            return true;
        if (!held)
            return false;
    }
    *error = QStringLiteral("%1: every forwarding queue is held by a running program")
                 .arg(defaultPath());
    return false;
}

bool ForwardQueue::openFile(const QString &path, bool *held, QString *error)
{
    m_path = path;
    *held = false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("%1: cannot create the folder").arg(info.absolutePath());
        return false;
    }
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock left by a program that has ended is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        *held = lock->error() == QLockFile::LockFailedError;
        *error = QStringLiteral("%1: cannot lock the forwarding queue").arg(path);
        m_path.clear();
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        *error = failure(QStringLiteral("cannot open the forwarding queue"));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    m_lock = std::move(lock);
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec("PRAGMA journal_mode=WAL", error)
        || !exec("PRAGMA synchronous=NORMAL", error)
        // AUTOINCREMENT: a key is never given again, even once the queue has emptied, so
        // that a frame added then is not taken for one already read.
        || !exec("CREATE TABLE IF NOT EXISTS queue (key INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "server TEXT NOT NULL, body BLOB NOT NULL)",
                 error)
        || !exec("CREATE INDEX IF NOT EXISTS queue_server ON queue (server, key)", error)) {
        close();
        return false;
    }
    SqliteStatement counts;
    if (!counts.prepare(m_db,
                        QStringLiteral("SELECT server, count(*) FROM queue GROUP BY server"))) {
        *error = failure(QStringLiteral("cannot read the forwarding queue"));
        close();
        return false;
    }
    int step;
    while ((step = counts.step()) == SQLITE_ROW)
        m_counts.insert(QString::fromUtf8(counts.blob(0)), counts.column(1));
    if (step != SQLITE_DONE) {
        *error = failure(QStringLiteral("cannot read the forwarding queue"));
        close();
        return false;
    }
    return true;
}

void ForwardQueue::close()
{
    if (m_db) {
        QString ignored;
        flush(&ignored);
        sqlite3_close(m_db);
        m_db = nullptr;
        if (count() == 0) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(m_path + QLatin1String(suffix));
        }
    }
    m_lock.reset();
    m_counts.clear();
    m_forgotten.clear();
}

qint64 ForwardQueue::count() const
{
    qint64 total = 0;
    for (qint64 n : m_counts)
        total += n;
    return total;
}

bool ForwardQueue::add(const QStringList &servers, const QList<QByteArray> &bodies, QString *error)
{
    if (servers.isEmpty() || bodies.isEmpty())
        return true;
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    SqliteStatement insert;
    bool ok
        = insert.prepare(m_db, QStringLiteral("INSERT INTO queue (server, body) VALUES (?, ?)"));
    for (const QByteArray &body : bodies) {
        for (const QString &server : servers) {
            if (!ok)
                break;
            const QByteArray name = server.toUtf8();
            insert.start();
            insert.bindText(name);
            insert.bindBlob(body);
            ok = insert.step() == SQLITE_DONE;
            insert.reset();
        }
    }
    if (ok && exec("COMMIT", error)) {
        for (const QString &server : servers)
            m_counts[server] += bodies.size();
        return true;
    }
    if (!ok)
        *error = failure(QStringLiteral("cannot write the forwarding queue"));
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool ForwardQueue::next(const QString &server, qint64 after, int limit, QList<QueuedFrame> *frames,
                        QString *error)
{
    frames->clear();
    SqliteStatement select;
    if (!select.prepare(m_db,
                        QStringLiteral("SELECT key, body FROM queue WHERE server = ? AND key > ? "
                                       "ORDER BY key LIMIT ?"))) {
        *error = failure(QStringLiteral("cannot read the forwarding queue"));
        return false;
    }
    const QByteArray name = server.toUtf8();
    select.start();
    select.bindText(name);
    select.bind(after);
    select.bind(limit);
    int step;
    while ((step = select.step()) == SQLITE_ROW) {
        QueuedFrame f;
        f.key = select.column(0);
        f.body = QByteArray(select.blob(1)); // a copy: the view ends with the statement
        f.body.detach();
        frames->append(f);
    }
    if (step != SQLITE_DONE) {
        *error = failure(QStringLiteral("cannot read the forwarding queue"));
        return false;
    }
    return true;
}

bool ForwardQueue::settle(const QString &server, qint64 key, Outcome outcome, const QString &,
                          QString *)
{
    if (outcome == Outcome::Failed)
        return true;
    m_forgotten.append({server.toUtf8(), key});
    qint64 &n = m_counts[server];
    n = qMax<qint64>(0, n - 1);
    return true;
}

bool ForwardQueue::flush(QString *error)
{
    if (m_forgotten.isEmpty() || !m_db)
        return true;
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    SqliteStatement drop;
    bool ok = drop.prepare(m_db, QStringLiteral("DELETE FROM queue WHERE server = ? AND key = ?"));
    for (const auto &[server, key] : std::as_const(m_forgotten)) {
        if (!ok)
            break;
        drop.start();
        drop.bindText(server);
        drop.bind(key);
        ok = drop.step() == SQLITE_DONE;
        drop.reset();
    }
    if (ok && exec("COMMIT", error)) {
        m_forgotten.clear();
        return true;
    }
    if (!ok)
        *error = failure(QStringLiteral("cannot write the forwarding queue"));
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
