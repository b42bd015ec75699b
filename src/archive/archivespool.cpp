// SPDX-License-Identifier: GPL-3.0-or-later
// The live archive's spool in an SQLite file of its own, through SQLite's API.
#include "archivespool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

// Spools of one archive that may be held at the same time (one per running program).
constexpr int maxSpools = 16;

// A statement that finalises itself.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *operator*() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *stmt, int index)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)),
                             sqlite3_column_bytes(stmt, index));
}

constexpr char spoolSelect[] = "SELECT key, station, input, position, has_reception, "
                               "reception_unix_ms, flags, known_hex, frame, mission FROM spool "
                               "ORDER BY key";
// A spool written before mission frames kept their parse (read when damaged: the column is
// added to it otherwise).
constexpr char oldSpoolSelect[] = "SELECT key, station, input, position, has_reception, "
                                  "reception_unix_ms, flags, known_hex, frame, NULL FROM spool "
                                  "ORDER BY key";

// The frame of a row of spoolSelect, decoded.
SpooledFrame spooledFrame(sqlite3_stmt *s)
{
    SpooledFrame f;
    RawFrame raw;
    f.station = columnText(s, 1);
    f.input = columnText(s, 2);
    f.position = sqlite3_column_int64(s, 3);
    raw.hasReception = sqlite3_column_int(s, 4) != 0;
    raw.receptionMs = sqlite3_column_int64(s, 5);
    raw.flags = quint32(sqlite3_column_int64(s, 6));
    raw.knownHex = sqlite3_column_int(s, 7) != 0;
    raw.text = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 8)),
                          sqlite3_column_bytes(s, 8));
    decodeFrame(raw, f.frame);
    if (sqlite3_column_bytes(s, 9) > 0) {
        auto record = std::make_shared<MissionRecord>();
        const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(s, 9)),
                               sqlite3_column_bytes(s, 9));
        // One a later program wrote: the frame is kept without, its values made again by
        // a redecoding.
        if (MissionRecord::deserialize(bytes, record.get()))
            f.mission = std::move(record);
    }
    return f;
}

QString spoolPath(const QString &base, int n)
{
    return base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".spool");
}

} // namespace

ArchiveSpool::ArchiveSpool() = default;

ArchiveSpool::~ArchiveSpool()
{
    close();
}

QString ArchiveSpool::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/quendal/spool");
}

QString ArchiveSpool::pathFor(const QString &target)
{
    QString key = target;
    QString stem;
    if (target.startsWith(QLatin1String("postgres"))) {
        // Not the password: a new one still finds the spool.
        key.remove(QRegularExpression(QStringLiteral("password=[^&]*")));
        key.replace(QRegularExpression(QStringLiteral("^([a-z]+://[^/:@]*):[^/@]*@")),
                    QStringLiteral("\\1@"));
        stem = QStringLiteral("postgresql");
    } else {
        const QFileInfo info(target);
        key = info.absoluteFilePath();
        stem = info.fileName();
    }
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return folder() + u'/' + stem + u'-' + QString::fromLatin1(hash.toHex().left(12));
}

QStringList ArchiveSpool::pathsFor(const QString &target)
{
    const QString base = pathFor(target);
    QStringList paths;
    for (int n = 1; n <= maxSpools; ++n) {
        if (QFileInfo::exists(spoolPath(base, n)))
            paths << spoolPath(base, n);
    }
    return paths;
}

bool ArchiveSpool::openFor(const QString &target, bool create, QString *error)
{
    const QString base = pathFor(target);
    for (int n = 1; n <= maxSpools; ++n) {
        const QString path = spoolPath(base, n);
        if (!create && !QFileInfo::exists(path))
            continue;
        error->clear();
        if (open(path, create, error))
            return true;
        if (!error->isEmpty())
            return false; // not a lock held elsewhere: a real failure
    }
    if (create && error->isEmpty())
        *error = QStringLiteral("%1: every spool of this archive is held by a running program")
                     .arg(base);
    return false;
}

QString ArchiveSpool::failure(const QString &what) const
{
    return QStringLiteral("%1: %2: %3")
        .arg(m_path, what, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
}

bool ArchiveSpool::exec(const char *sql, QString *error)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = failure(QStringLiteral("cannot write the spool"));
    return false;
}

bool ArchiveSpool::open(const QString &path, bool create, QString *error)
{
    close();
    m_path = path;
    const QFileInfo info(path);
    if (create && !QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("%1: cannot create the folder").arg(info.absolutePath());
        return false;
    }
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock left by a program that has ended is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            *error = QStringLiteral("%1: cannot lock the spool").arg(path);
        else
            error->clear(); // held by a running program
        m_path.clear();
        return false;
    }
    m_lock = std::move(lock);
    m_notice.clear();
    if (openFile(create, error))
        return true;
    if (!isDamaged()) {
        close();
        return false;
    }
    // What can still be read goes to a new file; the damaged one is kept for a look.
    const QList<SpooledFrame> frames = readable();
    const QString damagedPath = m_path;
    if (!setAside(error)) {
        close();
        return false;
    }
    if (!openFile(true, error) || !append(frames, error)) {
        close();
        return false;
    }
    m_notice = QStringLiteral("%1: the spool is damaged: moved aside to %2; %3 frames could "
                              "still be read from it, written to the archive first")
                   .arg(damagedPath, m_aside)
                   .arg(frames.size());
    return true;
}

bool ArchiveSpool::openFile(bool create, QString *error)
{
    m_read = false;
    m_count = 0;
    const QByteArray name = QFile::encodeName(m_path);
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        *error = failure(QStringLiteral("cannot open the spool"));
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA synchronous=NORMAL", error)
        || !exec("CREATE TABLE IF NOT EXISTS spool (key INTEGER PRIMARY KEY, station TEXT, "
                 "input TEXT, position INTEGER, has_reception INTEGER, reception_unix_ms "
                 "INTEGER, flags INTEGER, known_hex INTEGER, frame BLOB)",
                 error))
        return false;
    // A spool of an earlier version gets the column of missions' parses.
    if (!Statement(m_db, "SELECT mission FROM spool LIMIT 0")
        && !exec("ALTER TABLE spool ADD COLUMN mission BLOB", error))
        return false;
    Statement range(m_db, "SELECT count(*), min(key), max(key) FROM spool");
    if (!range || sqlite3_step(*range) != SQLITE_ROW) {
        *error = failure(QStringLiteral("cannot read the spool"));
        return false;
    }
    m_count = sqlite3_column_int64(*range, 0);
    m_first = m_count > 0 ? sqlite3_column_int64(*range, 1) : 1;
    m_next = m_count > 0 ? sqlite3_column_int64(*range, 2) + 1 : 1;
    m_read = true;
    return true;
}

bool ArchiveSpool::isDamaged() const
{
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

QList<SpooledFrame> ArchiveSpool::readable()
{
    // In order, up to the first row that cannot be read. (A file shorter than its header
    // says is read as far as it goes only with the schema writable.)
    QList<SpooledFrame> frames;
    sqlite3_exec(m_db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    const bool current = bool(Statement(m_db, spoolSelect));
    Statement select(m_db, current ? spoolSelect : oldSpoolSelect);
    if (select) {
        // A row without a frame is what is left of a page cut short.
        while (sqlite3_step(*select) == SQLITE_ROW) {
            if (sqlite3_column_bytes(*select, 8) > 0)
                frames << spooledFrame(*select);
        }
    }
    return frames;
}

bool ArchiveSpool::setAside(QString *error)
{
    sqlite3_close(m_db);
    m_db = nullptr;
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(m_path, aside)) {
        *error = QStringLiteral("%1: the spool is damaged and cannot be moved aside").arg(m_path);
        return false;
    }
    // The log goes with its file; the shared memory index is made again from it.
    QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_aside = aside;
    return true;
}

void ArchiveSpool::close()
{
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
        if (m_read && m_count == 0) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(m_path + QLatin1String(suffix));
        }
    }
    m_lock.reset();
    m_count = 0;
    m_read = false;
}

bool ArchiveSpool::insert(const QList<SpooledFrame> &frames, qint64 firstKey, QString *error)
{
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    Statement insert(m_db,
                     "INSERT INTO spool (key, station, input, position, has_reception, "
                     "reception_unix_ms, flags, known_hex, frame, mission) VALUES (?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?)");
    bool ok = bool(insert);
    qint64 key = firstKey;
    for (const SpooledFrame &f : frames) {
        if (!ok)
            break;
        sqlite3_stmt *s = *insert;
        sqlite3_bind_int64(s, 1, key++);
        bindText(s, 2, f.station);
        bindText(s, 3, f.input);
        sqlite3_bind_int64(s, 4, f.position);
        // The frame as its reader handed it on: the flags are the reader's.
        sqlite3_bind_int(s, 5, f.frame.hasReception);
        sqlite3_bind_int64(s, 6, f.frame.receptionMs);
        sqlite3_bind_int64(s, 7, f.frame.status & readerStatusFlags);
        sqlite3_bind_int(s, 8, f.frame.knownHex);
        sqlite3_bind_blob(s, 9, f.frame.frameText.constData(), int(f.frame.frameText.size()),
                          SQLITE_STATIC);
        QByteArray mission;
        if (f.mission)
            mission = f.mission->serialized();
        if (mission.isEmpty())
            sqlite3_bind_null(s, 10);
        else
            sqlite3_bind_blob(s, 10, mission.constData(), int(mission.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    if (ok && exec("COMMIT", error))
        return true;
    if (!ok)
        *error = failure(QStringLiteral("cannot write the spool"));
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool ArchiveSpool::append(const QList<SpooledFrame> &frames, QString *error)
{
    if (frames.isEmpty())
        return true;
    if (!insert(frames, m_next, error))
        return false;
    if (m_count == 0)
        m_first = m_next;
    m_next += frames.size();
    m_count += frames.size();
    return true;
}

bool ArchiveSpool::prepend(const QList<SpooledFrame> &frames, QString *error)
{
    if (frames.isEmpty())
        return true;
    const qint64 first = (m_count > 0 ? m_first : m_next) - frames.size();
    if (!insert(frames, first, error))
        return false;
    if (m_count == 0)
        m_next = first + frames.size();
    m_first = first;
    m_count += frames.size();
    return true;
}

bool ArchiveSpool::head(int limit, QList<SpooledFrame> *frames, qint64 *last, QString *error)
{
    frames->clear();
    const QByteArray sql = QByteArray(spoolSelect) + " LIMIT ?";
    Statement select(m_db, sql.constData());
    if (!select) {
        *error = failure(QStringLiteral("cannot read the spool"));
        return false;
    }
    sqlite3_stmt *s = *select;
    sqlite3_bind_int(s, 1, limit);
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        *last = sqlite3_column_int64(s, 0);
        frames->append(spooledFrame(s));
    }
    if (step != SQLITE_DONE) {
        *error = failure(QStringLiteral("cannot read the spool"));
        return false;
    }
    return true;
}

bool ArchiveSpool::dropHead(qint64 last, QString *error)
{
    Statement drop(m_db, "DELETE FROM spool WHERE key <= ?");
    if (!drop) {
        *error = failure(QStringLiteral("cannot write the spool"));
        return false;
    }
    sqlite3_bind_int64(*drop, 1, last);
    if (sqlite3_step(*drop) != SQLITE_DONE) {
        *error = failure(QStringLiteral("cannot write the spool"));
        return false;
    }
    m_count -= sqlite3_changes(m_db);
    m_first = last + 1;
    return true;
}
