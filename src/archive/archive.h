// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry archive: every frame received, by any station, kept in a database
// through Qt SQL. A file name opens (or creates) an SQLite archive; a
// "postgresql://user@host[:port]/db" URL an archive on a PostgreSQL server, which several
// stations may share. A frame is kept once (by the SHA-256 of its text, in lower case when
// it is hexadecimal digits only); each time a station hears it is a reception of it.
//
// Schema (version 11; each version's step is frozen SQL under the top-level schema/):
//   schema_version(version)                        one row: the layout's version
//   frames(id, hash, <the CSV's decoded columns from destination_callsign to status>,
//          frame_hex)                              one row per distinct frame text
//   receptions(id, frame_id, station, reception_unix_ms, input, position, reader_status,
//              capture, frame_text)
//   forwarded(reception_id, server, state, attempts, last_error)
//                                                  the forwarding queue (see v7.sql)
//   alarm_events(id, at_unix_ms, field, level, high, event, value, bound, frames, station,
//                operator)                         the alarms' event log (see v9.sql)
//   missions(id, name, file_hash, satellite, norad, fields)
//   mission_values(frame_id, mission_id, field_values, parse_error)
//                                                  frames decoded by a mission (see v10.sql)
//   plot_hours(hour, receptions, first_ms, last_ms, <each measurement column's _min, _max>)
//                                                  the charts' hourly summary (see v11.sql)
// Names and units are the CSV's (PostgreSQL folds them to lower case). The times are
// UNIX milliseconds (reception) or seconds (the frame's fields, with their ISO 8601 UTC
// text beside); a field the frame does not hold is NULL. frame_hex is the frame text
// exactly as its first reception read it (a BLOB: a dump may hold any character); a
// reception that read it in another letter case keeps its own text in frame_text. status holds what
// the frame text itself shows; reader_status what the reader saw of this reception (bad-escape,
// bad-time). A reception is unique by (station, reception time, frame) or, without a
// reception time, by (station, capture, position, frame), capture being a fingerprint of
// the input's content (see add()): importing a capture again, under any name, adds
// nothing. SQLite finds a frame by its TM timestamp and its hash's first 8 bytes (index
// frames_tm_hash), then compares the whole hash; PostgreSQL keeps the hash unique.
#pragma once

#include "archivereader.h"
#include "archiveschema.h"
#include "archivetarget.h"
#include "missionrecord.h"
#include "rowbuilder.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ArchiveMissions;
class ArchiveWriter;
class OwnReceptions;
class SqliteWriter;
struct MissionFrame;
namespace Mission {
class Mission;
}

class Archive
{
public:
    // The layout this program writes; older archives are brought up to it on open.
    static constexpr int schemaVersion = ArchiveSchema::currentVersion;

    Archive();
    ~Archive(); // pending frames not committed are lost: call commit() first
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // Opens the archive, creating or migrating its tables. On failure `error` gets one
    // line saying what and why (locked, read-only, not a database, ...).
    // ReadOnly opens an existing archive as it is: no file is created, no layout changed.
    enum class Access { ReadWrite, ReadOnly };
    bool open(const QString &target, QString *error, Access access = Access::ReadWrite);
    bool isOpen() const;
    void close();
    bool isPostgres() const { return m_postgres; }
    // Qt SQL's name for the open connection, for tables beside the frames (QSqlDatabase::
    // database(); used on this object's thread only).
    QString connectionName() const { return m_connection; }
    // The layout version stored in the archive.
    int storedVersion();
    // A line on what open() changed in the rows while bringing the layout up to date
    // (frames merged), or empty: "<target>: ...".
    QString migrationNotice() const
    {
        return m_migrationNotice.isEmpty() ? QString() : describe(m_migrationNotice, QString());
    }
    // SQLite: whether the archive's path still names the file opened (moved, deleted or
    // replaced under this program, it does not); false with `why`. True for PostgreSQL.
    bool isStillAtPath(QString *why) const;

    // SQLite: how long to wait for another writer before giving up (default 5000 ms),
    // from the next statement on.
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }
    // The process is ending at once: from now on no SQLite write waits for another
    // writer, and live writers keep in their spool what the archive has not taken. Safe
    // in a signal handler.
    static void stopWaiting() { s_waitingStopped.store(true); }
    static bool waitingStopped() { return s_waitingStopped.load(); }
    // PostgreSQL: the name the server shows the session by (pg_stat_activity). Set before
    // open().
    void setApplicationName(const QString &name) { m_applicationName = name; }

    // ---- writing

    // Where an SQLite import writes a full batch while the next one is queued: a thread
    // the caller owns, which outlives this object. Without one, each batch is written at
    // once, on the caller's thread.
    class BatchThread
    {
    public:
        virtual ~BatchThread() = default;
        // Runs `work` on the thread; wait() returns once it is done.
        virtual void start(std::function<void()> work) = 0;
        virtual void wait() = 0;
    };
    void setBatchThread(BatchThread *thread) { m_batchThread = thread; }

    // Where the ids of the receptions each commit adds go, before the commit (none: nowhere).
    void setOwnReceptions(std::shared_ptr<OwnReceptions> own);
    // The station name written with the receptions that follow.
    void setStation(const QString &name) { m_station = name; }
    // Queues one reception of a frame its receiver decoded; `position` counts the frames of
    // `input` from 1. Without live mode, the queue is committed once it holds batchFrames()
    // frames (one transaction each; SQLite writes it on a thread of this object's own while
    // the next batch is queued); false if a commit failed (the frames it held stay queued).
    //
    // A reception without a reception time is known by what its input holds rather than
    // by the input's name: a fingerprint of the frame texts of the input without a
    // reception time, in order, up to this one (a chain of SHA-256), with its position.
    // The same capture read again, under any name or from standard input, adds nothing.
    // An input starts over when its name changes or its positions go back.
    // A frame that a mission decoded (`mission`: its parse) keeps the mission's values too
    // (see ArchiveMissions).
    bool add(const DecodedFrame &frame, const QString &input, qint64 position,
             const MissionFrame *mission = nullptr);
    // The same with the parse as the live writer carries it.
    bool add(const DecodedFrame &frame, const QString &input, qint64 position,
             const MissionRecord *mission);
    // The same for a frame nobody decoded yet (read back from a spool, made by a test).
    bool add(const RawFrame &frame, const QString &input, qint64 position);
    // Writes the queued receptions in one transaction (and ends a batch import: see
    // setDeferIndexes()). On failure the queue is kept, the
    // transaction rolled back (nothing committed before is touched) and errorString()
    // says why. A lost PostgreSQL connection is reopened and the transaction tried
    // again; so is a deadlock between writers.
    bool commit();
    qsizetype pending() const { return qsizetype(m_queue.size() + m_writing.size()); }
    int batchFrames() const { return m_batchFrames; }
    void setBatchFrames(int frames) { m_batchFrames = frames; }
    // SQLite batch imports: one large against the archive (more receptions than it held,
    // or more than 100,000) writes its rows with only the indexes deduplication needs and
    // builds the others (the table's sort indexes and receptions_time) once, in the
    // commit() that ends it; an import interrupted before is finished by the next open()
    // to write. Off (set before open()): every index kept up to date row by row.
    void setDeferIndexes(bool defer) { m_deferIndexes = defer; }
    // A writer that chooses its own commits as frames come (LiveArchiveWriter): no
    // commit() is a batch import's (every index kept row by row, a writer's page cache,
    // no log copier), and readers find each commit's frames sorted at once.
    void setLiveCommits() { m_liveCommits = true; }

    // Live mode: each queued frame is committed at most `commitMs` after add() by a
    // timer (the thread needs a running event loop). A commit that fails with the
    // connection lost keeps the frames and tries again every second; `report` gets a
    // line for each loss and recovery (fatal false) and for an error that retrying
    // cannot mend (fatal true: locked, read-only, full or damaged).
    using Reporter = std::function<void(const QString &line, bool fatal)>;
    void setLive(int commitMs, Reporter report);

    // Rows written by this object: new frames, new receptions.
    qint64 newFrames() const { return m_newFrames; }
    qint64 newReceptions() const { return m_newReceptions; }
    QString errorString() const { return m_error; }

    // ---- reading (committed rows only)

    // Calls `each` for every reception the query selects, in reception order (by
    // reception time, receptions without one first, then in the order they were
    // written), until it returns false. False on a database error.
    bool read(const ArchiveQuery &query, const std::function<bool(const ArchivedFrame &)> &each,
              QString *error);
    // The number of receptions the query selects; -1 on error.
    qint64 count(const ArchiveQuery &query, QString *error);
    // Receptions `offset` to `offset + limit - 1` of read()'s order.
    QList<ArchivedFrame> page(const ArchiveQuery &query, qint64 offset, int limit, QString *error);
    // Up to `limit` receptions the query selects, newest first (by reception time, then
    // by id; receptions without a reception time last), starting after `after` (none:
    // from the newest). Each page is an index range from its key, never an OFFSET: the
    // thousandth page costs what the first does.
    QList<ArchivedFrame> newestPage(const ArchiveQuery &query,
                                    const std::optional<ArchiveKey> &after, int limit,
                                    QString *error);
    // The reads that follow, until endSnapshot(), see the archive as it was at the first
    // of them: no commit of another writer shows in some and not in others (a count and
    // its page). False with the reason if the connection cannot.
    bool beginSnapshot(QString *error);
    void endSnapshot();
    // count() without the join to frames when the query only bounds times and stations
    // (every reception has its frame): an index count.
    qint64 quickCount(const ArchiveQuery &query, QString *error);
    // Receptions `offset` to `offset + limit - 1` of the query's receptions sorted by a
    // column of the station's table (see ArchiveSort), either way. The indexes of layout
    // version 6 give every such order without sorting the archive.
    QList<ArchivedFrame> sortedPage(const ArchiveQuery &query, ArchiveSort by, bool descending,
                                    qint64 offset, int limit, QString *error);
    // A measurement over time: the value of `column` (one of seriesColumns()) for each
    // timed reception the query selects, in reception order.
    QList<ArchivePoint> series(const ArchiveQuery &query, const QByteArray &column, QString *error);
    // Measurements for a plot `buckets` wide, decimated by the database where there are
    // many (ArchiveReader::plotSeries()).
    ArchiveSeries plotSeries(const ArchiveQuery &query, const QByteArrayList &columns, int buckets,
                             QString *error);
    // The numeric columns of frames: the CSV's measurement and time columns.
    static QByteArrayList seriesColumns();

    // ---- following other writers (see ArchiveWatcher)

    // The highest reception id; 0 for none, -1 on error.
    qint64 highestReception(QString *error);
    // The ids from `above` (exclusive) to `upTo` that no reception has: given out by
    // PostgreSQL and not committed yet (or never: a rollback burns ids).
    QList<qint64> missingReceptionIds(qint64 above, qint64 upTo, QString *error);
    // Up to `limit` receptions with an id above `above` or in one of `ranges`, by id.
    QList<ArchivedFrame> receptionsById(qint64 above, const QList<ArchiveIdRange> &ranges,
                                        int limit, QString *error);
    // The stations that heard the frame of reception `receptionId`, earliest first.
    QList<ArchiveHearing> hearings(qint64 receptionId, QString *error);
    // Per station, the receptions timed from `sinceMs` on, up to reception id `upToId`.
    QList<ArchiveActivity> activity(qint64 sinceMs, qint64 upToId, QString *error);
    // See ArchiveActivityReader::stations() and currentPass().
    QStringList stations(QString *error);
    ArchiveActivity currentPass(const QString &station, qint64 upToId, qint64 gapMs,
                                QString *error);
    // SQLite: a number that changes each time another connection commits; -1 on error.
    qint64 dataVersion(QString *error);
    // PostgreSQL: this connection listens for the writers' notices of new receptions
    // (they notify in the transaction that adds them, so a notice means committed).
    bool listen(QString *error);
    // The socket the notices arrive on; -1 when not listening.
    int noticeSocket() const;
    // Appends the id ranges noticed since the last call; false once the connection is
    // lost (a server stopped, the session terminated).
    bool takeNotices(QList<ArchiveIdRange> *ranges);

    // ---- layout

    // The decoded columns of frames, in table order (the CSV's, from
    // destination_callsign to frame_hex).
    static QByteArrayList frameColumns();
    // The SQL that takes an archive from version `from` to `from + 1` (from 0: empty).
    static QStringList schemaStep(int from, bool postgres);

private:
    bool connect(QString *error);
    bool reconnect(QString *error);
    bool prepare(QString *error);
    QString writeFailure(QString error) const;
    // SQLite batch imports: a full batch is written on the caller's batch thread while the
    // next one is queued; settle() waits for it (false if it failed: its rows are queued
    // again, first).
    bool commitInBackground();
    bool writeQueue();
    bool settle();
    bool connectionAlive();
    QString describe(const QString &what, const QString &reason) const;
    ArchiveReader reader();
    ArchiveActivityReader activityReader();
    void scheduleCommit(int ms);
    bool addMission(Row &row, const MissionRecord &mission);
    bool queued(); // after a row was queued
    void liveCommit();

    QString m_target;
    ArchiveTarget m_parsed;
    QString m_connection;
    bool m_postgres = false;
    int m_busyTimeoutMs = 5000;
    static inline std::atomic<bool> s_waitingStopped {false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    QString m_applicationName;
    Access m_access = Access::ReadWrite;
    bool m_immutable = false; // read as it is, without locks (read-only media)
    // SQLite: the device and inode of the file opened
    quint64 m_fileDevice = 0, m_fileInode = 0;
    QString m_migrationNotice;
    bool m_receptionTexts = true; // receptions.frame_text exists (layout version 8 on)
    bool m_plotHours = true; // plot_hours exists (layout version 11 on)
    bool m_missionValues = true; // mission_values exists (layout version 10 on)
    int m_batchFrames = 20000;
    bool m_deferIndexes = true;
    QString m_station;
    std::vector<Row> m_queue;
    RowBuilder m_rows;
    // The missions rows of the mission files that decoded frames, looked up once each.
    std::unique_ptr<ArchiveMissions> m_missions;
    MissionRecords m_missionRecords; // each mission's identity made once
    qint64 m_newFrames = 0;
    qint64 m_newReceptions = 0;
    QString m_error;
    std::unique_ptr<ArchiveWriter> m_writer;
    std::shared_ptr<OwnReceptions> m_own;
    SqliteWriter *m_sqlite = nullptr; // m_writer when it is SQLite's
    // Live mode
    int m_liveCommitMs = 0;
    bool m_liveCommits = false; // setLiveCommits(), or setLive()
    Reporter m_report;
    bool m_lost = false;
    bool m_transient = false; // the last commit failed with the connection lost
    bool m_broken = false; // the connection is to be reopened before the next commit
    bool m_listening = false; // listen() succeeded on this connection
    struct Timer;
    std::unique_ptr<Timer> m_timer;
    // SQLite batch imports: the batch the batch thread writes. Until it is waited for, the
    // connection and these are that thread's alone; the rows are made before, so it runs
    // no hashing.
    BatchThread *m_batchThread = nullptr;
    bool m_batchRunning = false;
    std::vector<Row> m_writing;
    bool m_workerOk = true;
    qint64 m_writingFrames = 0;
    qint64 m_writingReceptions = 0;
    QString m_writingError;
};
