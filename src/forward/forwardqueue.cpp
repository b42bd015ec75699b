// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue in an SQLite file, through SQLite's API.
#include "forwardqueue.h"

#include "archivespool.h"
#include "sqlitestatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUrl>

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
    m_held = false;
    m_notice.clear();
    bool held = false;
    if (!path.isEmpty()) {
        if (openFile(path, &held, error))
            return true;
        if (held)
            *error = QStringLiteral("%1: held by a running program").arg(path);
        return false;
    }
    const QString base = defaultPath().chopped(6); // without ".queue"
    // A file that cannot be written (read-only, another owner) is passed over for the next:
    // forwarding goes on, and the line says why.
    QString unusable;
    for (int n = 1; n <= maxQueues; ++n) {
        const QString candidate
            = base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".queue");
        if (openFile(candidate, &held, error)) {
            if (!unusable.isEmpty())
                m_notice
                    = QStringLiteral("%1; frames queued in %2 instead%3")
                          .arg(unusable, candidate,
                               m_notice.isEmpty() ? QString() : QStringLiteral("; ") + m_notice);
            return true;
        }
        if (!held && unusable.isEmpty())
            unusable = *error;
    }
    *error = !unusable.isEmpty()
        ? unusable
        : QStringLiteral("%1: every forwarding queue is held by a running program")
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
        m_held = *held;
        *error = QStringLiteral("%1: cannot lock the forwarding queue").arg(path);
        m_path.clear();
        return false;
    }
    m_lock = std::move(lock);
    int code = SQLITE_OK;
    if (openDatabase(error, &code))
        return true;
    // Not a queue any more (garbage, cut short): kept aside, never deleted.
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return moveAside(error);
    close();
    return false;
}

bool ForwardQueue::openDatabase(QString *error, int *code)
{
    const QByteArray name = QFile::encodeName(m_path);
    const auto failed = [&](const QString &what) {
        *error = failure(what);
        *code = m_db ? (sqlite3_extended_errcode(m_db) & 0xff) : SQLITE_CANTOPEN;
        sqlite3_close(m_db);
        m_db = nullptr;
        m_counts.clear();
        return false;
    };
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK)
        return failed(QStringLiteral("cannot open the forwarding queue"));
    sqlite3_busy_timeout(m_db, 2000);
    const char *setup[]
        = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
           // AUTOINCREMENT: a key is never given again, even once the queue has emptied, so
           // that a frame added then is not taken for one already read.
           "CREATE TABLE IF NOT EXISTS queue (key INTEGER PRIMARY KEY AUTOINCREMENT, "
           "server TEXT NOT NULL, body BLOB NOT NULL)",
           "CREATE INDEX IF NOT EXISTS queue_server ON queue (server, key)"};
    for (const char *sql : setup) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(QStringLiteral("cannot write the forwarding queue"));
    }
    SqliteStatement counts;
    if (!counts.prepare(m_db, QStringLiteral("SELECT server, count(*) FROM queue GROUP BY server")))
        return failed(QStringLiteral("cannot read the forwarding queue"));
    int step;
    while ((step = counts.step()) == SQLITE_ROW)
        m_counts.insert(QString::fromUtf8(counts.blob(0)), counts.column(1));
    if (step != SQLITE_DONE)
        return failed(QStringLiteral("cannot read the forwarding queue"));
    return true;
}

bool ForwardQueue::moveAside(QString *error)
{
    const QString why = *error;
    // What can still be read, in the order of arrival, up to the first damaged page.
    QList<QPair<QString, QByteArray>> rows;
    // Immutable: read as it is, without a journal or a lock, so that the file moved aside
    // is the file that was found.
    const QByteArray uri
        = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3 *old = nullptr;
    if (sqlite3_open_v2(uri.constData(), &old, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
        == SQLITE_OK) {
        // Reads on past a file shorter than its header says (SQLite refuses it otherwise).
        sqlite3_exec(old, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
        SqliteStatement select;
        if (select.prepare(old, QStringLiteral("SELECT server, body FROM queue ORDER BY key"))) {
            while (select.step() == SQLITE_ROW) {
                QByteArray body(select.blob(1));
                body.detach();
                rows.append({QString::fromUtf8(select.blob(0)), body});
            }
        }
    }
    sqlite3_close(old);
    const QString aside = m_path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(suffix))) {
            *error = QStringLiteral("%1: %2, and it cannot be moved aside to %3")
                         .arg(m_path, why, aside + QLatin1String(suffix));
            close();
            return false;
        }
    }
    int code = SQLITE_OK;
    if (!openDatabase(error, &code)) {
        close();
        return false;
    }
    QStringList servers;
    QHash<QString, QList<QByteArray>> bodies;
    for (const auto &[server, body] : std::as_const(rows)) {
        if (!bodies.contains(server))
            servers << server;
        bodies[server] << body;
    }
    for (const QString &server : std::as_const(servers)) {
        if (!add({server}, bodies.value(server), error)) {
            close();
            return false;
        }
    }
    m_notice = QStringLiteral("%1 was damaged (%2): moved aside as %3; %4 frames could still be "
                              "read and are queued again in a new file")
                   .arg(m_path, why, QFileInfo(aside).fileName())
                   .arg(rows.size());
    return true;
}

bool ForwardQueue::adoptOthers(const QStringList &servers, QStringList *notes, QString *error)
{
    const QFileInfo me(m_path);
    const QDir folder = me.absoluteDir();
    const QStringList names
        = folder.entryList({QStringLiteral("forward*.queue")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path) == me)
            continue;
        ForwardQueue other;
        QString ignored;
        // Held by a running program, or unreadable: its own forwarder's, or left as it is.
        if (!other.open(path, &ignored))
            continue;
        if (!other.notice().isEmpty())
            *notes << other.notice();
        qint64 moved = 0;
        for (const QString &server : servers) {
            for (qint64 after = 0;;) {
                QList<QueuedFrame> frames;
                if (!other.next(server, after, 512, &frames, error))
                    return false;
                if (frames.isEmpty())
                    break;
                QList<QByteArray> taken;
                for (const QueuedFrame &f : std::as_const(frames))
                    taken << f.body;
                // Here first, then gone there: a crash between the two sends twice, never
                // loses.
                if (!add({server}, taken, error))
                    return false;
                for (const QueuedFrame &f : std::as_const(frames))
                    other.settle(server, f.key, Outcome::Sent, QString(), error);
                if (!other.flush(error))
                    return false;
                moved += frames.size();
                after = frames.constLast().key;
            }
        }
        if (moved > 0)
            *notes << QStringLiteral("%1 frames taken over from %2").arg(moved).arg(path);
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
