// SPDX-License-Identifier: GPL-3.0-or-later
// How live frames reach the archive: queued, committed on a timer, retried with a growing
// wait while the archive cannot take them (locked by another program, a full disk, a
// PostgreSQL server gone), never dropped. Memory holds a bounded number of frames (see
// Settings::memoryFrames and memoryBytes); beyond it they go, in order, to a local spool
// (ArchiveSpool), which is forwarded before newer frames once the archive takes them again,
// by this run or the next. A frame forwarded twice (a commit that failed after the server
// kept it, a spool cut short by a crash) is kept once: the archive keeps each frame and
// each reception once. The spools other programs left for the same archive are forwarded
// too, each as soon as it is free. An SQLite archive's file moved, deleted or replaced
// under the writer is never written to again: the path is opened anew (a new archive, or
// the archive now there).
//
// Single-threaded: it lives on the thread that made it, which needs a running event loop
// (LiveArchiveThread gives it one of its own).
#pragma once

#include "archive.h"
#include "archivespool.h"
#include "ownreceptions.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QTimer;

class LiveArchiveWriter
{
public:
    struct Settings
    {
        QString target; // a file or a PostgreSQL URL, as Archive::open() takes it
        QString station;
        int commitMs = 50; // a frame is committed at most this long after add()
        // SQLite: how long one attempt waits for another writer; short, so that frames
        // go on reaching the queue and the spool while a lock is held.
        int busyTimeoutMs = 1000;
        // Frames held in memory while the archive cannot take them, before the spool
        // takes them.
        qsizetype memoryFrames = 10000;
        // While it can, a burst waits in memory, decoded, up to this many bytes (each
        // frame counted as its decoded form and its texts: some 1,700 bytes, so about
        // 5,000 frames), and is written in larger batches; beyond it the spool takes
        // the frames (read back and decoded again), unless waitForRoom.
        qsizetype memoryBytes = 8 * 1024 * 1024;
        // LiveArchiveThread::add() waits while memoryBytes are held and the archive takes
        // frames, rather than the spool taking them: the frames are received no faster
        // than the archive is written, as when writing directly. For a thread with
        // nothing else to do meanwhile (not a window's).
        bool waitForRoom = false;
        int batchFrames = 2000; // frames in one transaction (in a burst, up to five times more)
        int firstRetryMs = 250; // waits between attempts, doubled up to maxRetryMs
        int maxRetryMs = 8000;
    };
    // A line on the archive's state: a problem (frames kept, retried), or a recovery or
    // what the spool holds (`problem` false).
    using Reporter = std::function<void(const QString &line, bool problem)>;

    LiveArchiveWriter(const Settings &settings, Reporter report);
    ~LiveArchiveWriter(); // frames not written are lost: call finish() first
    LiveArchiveWriter(const LiveArchiveWriter &) = delete;
    LiveArchiveWriter &operator=(const LiveArchiveWriter &) = delete;

    // Takes the spool an earlier run left (forwarded first) and opens the archive. False
    // with `error` if the archive cannot be opened now; it is tried again all the same.
    bool start(QString *error);
    // Whether an error may mend by itself (a lock, a full disk, a lost server): worth
    // waiting for, where a wrong target or a damaged file is not.
    static bool mayMend(const QString &error);

    // `mission`: the frame's parse by a mission, if one decoded it.
    void add(const DecodedFrame &frame, const QString &input, qint64 position,
             std::shared_ptr<const MissionRecord> mission = nullptr);
    // The same, the frame taken over (its station is this writer's).
    void add(SpooledFrame &&frame);
    // What a frame held in memory counts for Settings::memoryBytes.
    static qsizetype bytesOf(const SpooledFrame &frame);
    // Writes what is queued now, as long as the archive takes it (no retry wait); with
    // nothing left to write, tells the archive's highest id as committed (Progress).
    void writeNow();

    bool isOpen() const { return m_archive != nullptr; }
    qint64 committed() const { return m_committed; } // frames of add() in the archive
    // How far the commits have gone, told to other threads: the frames of add() in the
    // archive and the highest reception id the archive held just after, taken as one. A
    // reader that reads receptions up to that id holds exactly those frames of add(): the
    // ones after get higher ids.
    struct Committed
    {
        qint64 frames = 0;
        qint64 upToId = -1; // -1: the archive not read yet
    };
    struct Progress
    {
        Committed committed() const
        {
            QMutexLocker lock(&mutex);
            return last;
        }
        void set(Committed now)
        {
            QMutexLocker lock(&mutex);
            last = now;
        }
        mutable QMutex mutex;
        Committed last;
        // The bytes of the frames held in memory (queued, and in the batch being
        // written; see Settings::memoryBytes), and whether the archive takes frames (open,
        // its last commit done).
        std::atomic<qint64> heldBytes {0};
        std::atomic<bool> taking {false};
    };
    void setProgress(std::shared_ptr<Progress> progress) { m_progress = std::move(progress); }
    // Where the ids of the receptions of add() go as they are committed.
    void setOwnReceptions(std::shared_ptr<OwnReceptions> own) { m_own = std::move(own); }
    qint64 spooled() const { return m_spool.isOpen() ? m_spool.count() : 0; }
    QString errorString() const { return m_error; }

    struct Outcome
    {
        qint64 written = 0; // frames of this run in the archive
        qint64 spooled = 0; // frames (of any run) left in the spool for the next one
        qint64 lost = 0; // frames kept nowhere
        QString spoolPath;
        QString error; // why frames were left
    };
    // Ends the writing: tries for up to `waitMs` to write everything (not at all once
    // Archive::stopWaiting() was called), then keeps what is left in the spool.
    Outcome finish(int waitMs);

private:
    enum class Step { Idle, Written, Failed };
    bool openArchive();
    Step writeBatch();
    bool fillBatch();
    bool giveBatch(); // m_batch to the archive
    void spill();
    bool openSpool(bool create);
    bool takeOtherSpool();
    void lookAgainLater();
    void schedule(int ms);
    void timeout();
    void failed(const QString &error);
    void report(const QString &line, bool problem);
    void noteHeld();
    void noteCommitted(); // in m_progress, with the archive's highest id

    Settings m_settings;
    Reporter m_report;
    std::unique_ptr<Archive> m_archive;
    ArchiveSpool m_spool;
    // A spool another program left for the archive, forwarded before this run's memory
    ArchiveSpool m_other;
    bool m_lookForSpools = true;
    std::unique_ptr<QTimer> m_lookTimer; // runs while another program holds a spool
    std::unique_ptr<QTimer> m_timer;
    std::deque<SpooledFrame> m_queue; // newer than the spool's frames
    qsizetype m_queueBytes = 0; // of m_queue (see Settings::memoryBytes)
    qsizetype m_batchBytes = 0; // of m_batch
    // The batch given to the archive, older than anything else held: retried as it is.
    QList<SpooledFrame> m_batch;
    qint64 m_batchOwn = 0; // frames of add() in it
    qint64 m_batchSpoolKey = -1; // read from the spool up to this key; -1: from memory
    ArchiveSpool *m_batchSpool = nullptr; // the spool it was read from
    qint64 m_spoolForeign = 0; // frames at the spool's head left by an earlier run
    qint64 m_added = 0;
    qint64 m_committed = 0;
    std::shared_ptr<Progress> m_progress;
    std::shared_ptr<OwnReceptions> m_own;
    int m_retryMs = 0;
    bool m_failing = false;
    bool m_spillReported = false;
    qsizetype m_spillFailedAt = 0; // memory size at the last spool failure
    QString m_error;
    QString m_reported;
};
