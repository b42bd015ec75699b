// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's facade: opens the target, keeps the layout current, queues receptions for
// its database's writer, commits them (in batches, or by a timer in live mode), and hands
// reads to a reader.
#include "archive.h"

#include "archivecolumns.h"
#include "archiveconnection.h"
#include "archivemissions.h"
#include "archivesql.h"
#include "missionframe.h"
#include "postgreswriter.h"
#include "sqlitewriter.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr int commitAttempts = 4;
constexpr int retryMs = 1000;

QAtomicInt connectionCounter;

using ArchiveSql::errorText;

} // namespace

struct Archive::Timer
{
    QTimer timer;
};

QByteArrayList Archive::frameColumns()
{
    return ArchiveColumns::frameColumns();
}

ArchiveSeries Archive::plotSeries(const ArchiveQuery &query, const QByteArrayList &columns,
                                  int buckets, QString *error)
{
    return reader().plotSeries(query, columns, buckets, error);
}

QByteArrayList Archive::seriesColumns()
{
    return ArchiveColumns::seriesColumns();
}

QStringList Archive::schemaStep(int from, bool postgres)
{
    return ArchiveSchema::step(from, postgres);
}

Archive::Archive()
    : m_connection(
        QStringLiteral("quendal-archive-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Archive::~Archive()
{
    close();
}

bool Archive::isOpen() const
{
    return QSqlDatabase::contains(m_connection)
        && QSqlDatabase::database(m_connection, false).isOpen();
}

void Archive::close()
{
    settle();
    m_timer.reset();
    // The writer's statements and log copier go before the connection they use.
    m_sqlite = nullptr;
    m_writer.reset();
    m_missions.reset();
    m_listening = false;
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            QString moved;
            // SQLite leaves the log of a file moved away where it was: emptied first into
            // the file it belongs to, it is nothing to the file now at the path.
            if (db.isOpen() && !isStillAtPath(&moved))
                QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString Archive::describe(const QString &what, const QString &reason) const
{
    return m_parsed.describe(what, reason);
}

bool Archive::connect(QString *error)
{
    m_postgres = m_parsed.postgres;
    ArchiveConnection::Settings settings;
    settings.busyTimeoutMs = &m_busyTimeoutMs;
    settings.readOnly = m_access == Access::ReadOnly;
    settings.immutable = m_immutable;
    settings.applicationName = m_applicationName;
    return ArchiveConnection::open(m_parsed, m_connection, settings, error);
}

bool Archive::open(const QString &target, QString *error, Access access)
{
    // SQLite counts each allocation under a process-wide lock unless told otherwise before
    // it starts (a no-op once it has).
    [[maybe_unused]] static const int noMemoryStatistics
        = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    close();
    m_target = target;
    m_error.clear();
    m_access = access;
    m_immutable = false;
    m_fileDevice = m_fileInode = 0;
    m_migrationNotice.clear();
    m_receptionTexts = true;
    m_plotHours = true;
    m_missionValues = true;
    m_parsed = ArchiveTarget();
    if (!ArchiveTarget::parse(target, &m_parsed, error))
        return false;
    const ArchiveTarget &parsed = m_parsed;
    if (!parsed.postgres) {
        const QString refusal = ArchiveConnection::refusal(parsed.file, access == Access::ReadOnly);
        if (!refusal.isEmpty()) {
            *error = describe(QStringLiteral("cannot open the archive"), refusal);
            return false;
        }
    }
    if (!connect(error)) {
        close();
        return false;
    }
    QString reason;
    const auto fail = [&](const QString &what) {
        *error = describe(what, reason);
        close();
        return false;
    };
    // Qt SQL's handle is looked up for each use: close() removes the connection, which
    // no copy may outlive.
    const auto db = [this] {
        return QSqlDatabase::database(m_connection, false);
    };
    // The file SQLite holds open: it reads and locks it through a descriptor while the
    // path is looked up again only for the files beside it.
    const auto noteFile = [this, &parsed] {
        struct stat file = {};
        if (!m_postgres && ::stat(QFile::encodeName(parsed.file).constData(), &file) == 0) {
            m_fileDevice = quint64(file.st_dev);
            m_fileInode = quint64(file.st_ino);
        }
    };
    // The file is looked at before anything is changed: only our own layout (or a new,
    // empty file opened to write) is ever written to.
    // (A PostgreSQL writer looks under the migration's lock, as others may be creating the
    // layout at this moment.)
    if (m_postgres && access == Access::ReadWrite) {
        if (!ArchiveSchema::migrate(db(), m_postgres, &reason, &m_migrationNotice)
            || !prepare(&reason))
            return fail(QStringLiteral("cannot prepare the archive"));
        return true;
    }
    int version = ArchiveSchema::storedVersion(db(), m_postgres, &reason);
    if (version < 0 && !m_postgres && access == Access::ReadOnly
        && !ArchiveConnection::isWritable(parsed.file)) {
        // A write-ahead-logged archive on read-only media: SQLite cannot make the
        // shared-memory file it reads through.
        close();
        m_immutable = true;
        if (!connect(error)) {
            close();
            return false;
        }
        version = ArchiveSchema::storedVersion(db(), m_postgres, &reason);
    }
    const QString refused = access == Access::ReadOnly
        ? QStringLiteral("cannot read the archive")
        : QStringLiteral("cannot prepare the archive");
    if (version < 0)
        return fail(refused);
    if (version > schemaVersion) {
        reason = QStringLiteral("layout version %1 is newer than this program's (%2)")
                     .arg(version)
                     .arg(schemaVersion);
        return fail(refused);
    }
    if (access == Access::ReadOnly) {
        if (version < 1) {
            reason = QStringLiteral("not an archive (no schema version)");
            return fail(refused);
        }
        // An older layout read as it is: its receptions have no text of their own.
        m_receptionTexts = version >= 8;
        m_plotHours = version >= 11;
        m_missionValues = version >= 10;
        noteFile();
        return true;
    }
    if (!m_postgres && !ArchiveConnection::setUpSqliteWriter(db(), &reason))
        return fail(QStringLiteral("cannot open the archive"));
    if (!ArchiveSchema::migrate(db(), m_postgres, &reason, &m_migrationNotice))
        return fail(QStringLiteral("cannot prepare the archive"));
    if (!prepare(&reason))
        return fail(QStringLiteral("cannot prepare the archive"));
    // An import that was interrupted left sort indexes out: built before anything else.
    if (m_sqlite && !m_sqlite->buildMissingIndexes(&reason))
        return fail(QStringLiteral("cannot index the archive"));
    noteFile();
    return true;
}

bool Archive::isStillAtPath(QString *why) const
{
    if (m_postgres || m_fileInode == 0)
        return true;
    struct stat now = {};
    if (::stat(QFile::encodeName(m_parsed.file).constData(), &now) != 0) {
        *why = m_parsed.describe(QStringLiteral("the file is gone (deleted or moved away)"));
        return false;
    }
    // An inode is not reused while SQLite holds the file open: a path naming the same
    // device and inode names the file opened, which still has that link.
    if (quint64(now.st_dev) != m_fileDevice || quint64(now.st_ino) != m_fileInode
        || now.st_nlink == 0) {
        *why = m_parsed.describe(QStringLiteral("the file was replaced by another"));
        return false;
    }
    return true;
}

int Archive::storedVersion()
{
    settle();
    QString error;
    return ArchiveSchema::storedVersion(QSqlDatabase::database(m_connection, false), m_postgres,
                                        &error);
}

void Archive::setOwnReceptions(std::shared_ptr<OwnReceptions> own)
{
    m_own = std::move(own);
    if (m_writer)
        m_writer->setOwnReceptions(m_own);
}

bool Archive::prepare(QString *error)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    m_sqlite = nullptr;
    if (m_postgres) {
        m_writer = std::make_unique<PostgresWriter>(db);
    } else {
        sqlite3 *handle = nullptr;
        const QVariant driverHandle = db.driver()->handle();
        if (driverHandle.isValid() && qstrcmp(driverHandle.typeName(), "sqlite3*") == 0)
            handle = *static_cast<sqlite3 *const *>(driverHandle.constData());
        if (!handle) {
            *error = QStringLiteral("the Qt SQL driver gives no SQLite connection");
            return false;
        }
        auto writer = std::make_unique<SqliteWriter>(handle, m_parsed.file);
        m_sqlite = writer.get();
        m_writer = std::move(writer);
    }
    m_writer->setOwnReceptions(m_own);
    if (!m_writer->prepare(error)) {
        m_sqlite = nullptr;
        m_writer.reset();
        return false;
    }
    if (m_sqlite)
        m_sqlite->setDeferIndexes(m_deferIndexes);
    return true;
}

bool Archive::reconnect(QString *error)
{
    m_sqlite = nullptr;
    m_writer.reset();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    QString reason;
    if (!connect(error))
        return false;
    if (!prepare(&reason)) {
        *error = describe(QStringLiteral("cannot prepare the archive"), reason);
        return false;
    }
    return true;
}

bool Archive::connectionAlive()
{
    if (!isOpen())
        return false;
    QSqlQuery probe(QSqlDatabase::database(m_connection, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

// ---- writing

bool Archive::add(const DecodedFrame &frame, const QString &input, qint64 position,
                  const MissionFrame *mission)
{
    if (!mission)
        return add(frame, input, position, static_cast<const MissionRecord *>(nullptr));
    return add(frame, input, position, m_missionRecords.make(*mission).get());
}

bool Archive::add(const DecodedFrame &frame, const QString &input, qint64 position,
                  const MissionRecord *mission)
{
    m_queue.emplace_back();
    m_rows.make(frame, m_station, input, position, mission, m_queue.back());
    if (mission && !addMission(m_queue.back(), *mission)) {
        m_queue.pop_back();
        return false;
    }
    return queued();
}

bool Archive::addMission(Row &row, const MissionRecord &mission)
{
    qint64 id = m_missions ? m_missions->knownId(*mission.identity) : 0;
    if (id == 0) {
        // As for a parse: the connection is the batch's until it is written.
        if (!settle())
            return false;
        if (!m_missions)
            m_missions = std::make_unique<ArchiveMissions>(
                QSqlDatabase::database(m_connection, false), m_postgres);
        QString error;
        id = m_missions->idOf(*mission.identity, &error);
        if (id == 0) {
            m_error = writeFailure(error);
            return false;
        }
    }
    row.missionId = id;
    return true;
}

bool Archive::queued()
{
    if (m_liveCommitMs > 0) {
        if (!m_lost)
            scheduleCommit(m_liveCommitMs);
        return true;
    }
    return qsizetype(m_queue.size()) < m_batchFrames || commitInBackground();
}

bool Archive::add(const RawFrame &frame, const QString &input, qint64 position)
{
    return add(decodeFrame(frame), input, position);
}

QString Archive::writeFailure(QString error) const
{
    // SQLite names a failed write (a full disk among others) only "disk I/O error".
    if (error == QLatin1String("disk I/O error"))
        error += QLatin1String(" (disk full or failing?)");
    return describe(QStringLiteral("cannot write to the archive"), error);
}

bool Archive::settle()
{
    if (!m_batchRunning)
        return true;
    m_batchThread->wait();
    m_batchRunning = false;
    if (m_workerOk) {
        m_newFrames += m_writingFrames;
        m_newReceptions += m_writingReceptions;
        m_writing.clear();
        return true;
    }
    // Kept, in order, ahead of what came since.
    m_writing.insert(m_writing.end(), std::make_move_iterator(m_queue.begin()),
                     std::make_move_iterator(m_queue.end()));
    m_queue = std::move(m_writing);
    m_writing.clear();
    m_error = writeFailure(m_writingError);
    return false;
}

bool Archive::commitInBackground()
{
    if (!settle())
        return false;
    if (!m_sqlite || !m_batchThread || m_liveCommits || m_broken)
        return writeQueue();
    m_sqlite->startBatch();
    m_writing.swap(m_queue);
    m_writingFrames = m_writingReceptions = 0;
    m_writingError.clear();
    m_batchRunning = true;
    m_batchThread->start([this] {
        m_workerOk
            = m_sqlite->write(m_writing, &m_writingFrames, &m_writingReceptions, &m_writingError);
    });
    return true;
}

bool Archive::commit()
{
    if (!writeQueue())
        return false;
    if (!m_sqlite || m_liveCommits)
        return true;
    QString error;
    if (!m_sqlite->finishBatch(&error)) {
        m_error = writeFailure(error);
        return false;
    }
    return true;
}

bool Archive::writeQueue()
{
    m_transient = false;
    if (!settle())
        return false;
    if (m_queue.empty())
        return true;
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("the archive is not open");
        return false;
    }
    QString error;
    if (m_sqlite && !m_liveCommits)
        m_sqlite->startBatch();
    for (int attempt = 1;; ++attempt) {
        if (m_broken || !m_writer) {
            if (!reconnect(&error)) {
                m_error = error;
                m_transient = m_postgres;
                return false;
            }
            m_broken = false;
        }
        qint64 frames = 0, receptions = 0;
        if (m_writer->write(m_queue, &frames, &receptions, &error)) {
            m_queue.clear();
            m_newFrames += frames;
            m_newReceptions += receptions;
            m_error.clear();
            return true;
        }
        if (m_postgres && attempt < commitAttempts) {
            // A deadlock or serialisation failure between writers: the transaction is
            // simply tried again. A dropped connection: reopened first.
            if (!connectionAlive()) {
                m_broken = true;
                continue;
            }
            const QString state
                = QSqlDatabase::database(m_connection, false).lastError().nativeErrorCode();
            if (error.contains(QLatin1String("deadlock")) || state == QLatin1String("40P01")
                || state == QLatin1String("40001"))
                continue;
        }
        m_transient = !connectionAlive();
        if (m_transient)
            m_broken = true;
        m_error = writeFailure(error);
        return false;
    }
}

void Archive::setLive(int commitMs, Reporter report)
{
    m_liveCommitMs = commitMs;
    m_liveCommits = commitMs > 0;
    m_report = std::move(report);
}

void Archive::scheduleCommit(int ms)
{
    if (!m_timer) {
        m_timer = std::make_unique<Timer>();
        m_timer->timer.setSingleShot(true);
        QObject::connect(&m_timer->timer, &QTimer::timeout, [this] { liveCommit(); });
    }
    if (!m_timer->timer.isActive())
        m_timer->timer.start(ms);
}

void Archive::liveCommit()
{
    const qsizetype queued = m_queue.size();
    if (commit()) {
        if (m_lost) {
            m_lost = false;
            if (m_report)
                m_report(
                    describe(QStringLiteral("connection back, %1 kept frames written").arg(queued),
                             QString()),
                    false);
        }
        return;
    }
    if (m_transient) {
        if (!m_lost && m_report)
            m_report(m_error + QLatin1String(" (frames kept, trying again every second)"), false);
        m_lost = true;
        scheduleCommit(retryMs);
        return;
    }
    if (m_report)
        m_report(m_error, true);
}

// ---- reading

ArchiveReader Archive::reader()
{
    settle();
    return ArchiveReader(QSqlDatabase::database(m_connection, false), m_postgres, m_parsed.shown,
                         m_receptionTexts, m_plotHours,
                         m_missionValues);
}

ArchiveActivityReader Archive::activityReader()
{
    settle();
    return ArchiveActivityReader(QSqlDatabase::database(m_connection, false), m_parsed.shown);
}

bool Archive::read(const ArchiveQuery &query,
                   const std::function<bool(const ArchivedFrame &)> &each, QString *error)
{
    return reader().read(query, each, error);
}

qint64 Archive::count(const ArchiveQuery &query, QString *error)
{
    return reader().count(query, error);
}

QList<ArchivedFrame> Archive::page(const ArchiveQuery &query, qint64 offset, int limit,
                                   QString *error)
{
    return reader().page(query, offset, limit, error);
}

QList<ArchivedFrame> Archive::newestPage(const ArchiveQuery &query,
                                         const std::optional<ArchiveKey> &after, int limit,
                                         QString *error)
{
    return reader().newestPage(query, after, limit, error);
}

QList<ArchivedFrame> Archive::sortedPage(const ArchiveQuery &query, ArchiveSort by, bool descending,
                                         qint64 offset, int limit, QString *error)
{
    return reader().sortedPage(query, by, descending, offset, limit, error);
}

qint64 Archive::quickCount(const ArchiveQuery &query, QString *error)
{
    return reader().quickCount(query, error);
}

QList<ArchivePoint> Archive::series(const ArchiveQuery &query, const QByteArray &column,
                                    QString *error)
{
    return reader().series(query, column, error);
}
