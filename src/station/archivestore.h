// SPDX-License-Identifier: GPL-3.0-or-later
// The archive as the station's frame store: every frame received is kept there, so that
// closing the window loses nothing, and the table pages through it. Frames are written on
// a thread of their own (LiveArchiveThread), so that opening the archive, a commit (a disk
// sync, a wait for a lock, a lost PostgreSQL server) never holds up the window; frames
// wait in its queue, then its spool, until the archive takes them.
#pragma once

#include "archive.h"
#include "archivetarget.h"
#include "framestore.h"
#include "livearchivethread.h"

#include <deque>
#include <functional>
#include <memory>

class QObject;

class ArchiveFrameStore : public FrameStore
{
public:
    ArchiveFrameStore();
    // Writes what is still queued first.
    ~ArchiveFrameStore() override;

    // Opens (or creates) the archive to read: an SQLite file or a PostgreSQL URL.
    bool open(const QString &target, QString *error);
    // Opens it to keep live frames too: append() hands them to the writing thread, which
    // opens the archive (tried again while it cannot be: locked, server out of reach) and
    // commits them within `commitMs`. `report` gets, on the caller's thread, a line for
    // each write problem and recovery. SQLite waits `busyTimeoutMs` for another writer.
    void openLive(const QString &target, const QString &station, int commitMs, int busyTimeoutMs,
                  LiveArchiveWriter::Reporter report);
    // Writes everything queued (waiting at most `waitMs` for the archive; what is left
    // stays in the spool for the next run) and ends the writing thread; false with the
    // reason and how many if frames could be kept nowhere. `outcome`: what went where.
    bool finishWriting(QString *error, qsizetype *unwritten = nullptr, int waitMs = 3000,
                       LiveArchiveWriter::Outcome *outcome = nullptr);
    // Says on standard error, where a service's log keeps it, what finishWriting() left in
    // the spool and what it could keep nowhere (the window may be gone).
    void sayEnd(const LiveArchiveWriter::Outcome &outcome) const;
    QString target() const { return m_target; }
    // Whether the writing thread has the archive open (made, if it was new).
    bool isWriterOpen() const { return m_writer && m_writer->isOpen(); }
    // From any thread, for as long as the caller keeps it: whether this store's writer is
    // still making or opening the archive (a read meanwhile may find a file without its
    // layout yet). False once its first opening was tried, and without a writer.
    std::function<bool()> writerOpening() const;
    // The reception ids of the frames appended, known before their commit ends; none
    // before openLive().
    std::shared_ptr<OwnReceptions> ownReceptions() const
    {
        return m_writer ? m_writer->ownReceptions() : nullptr;
    }

    bool append(StoredFrame &frame, const DecodedFrame &decoded) override;
    qint64 count(const FrameFilter &filter) override;
    std::optional<qint64> quickCount(const FrameFilter &filter) override;
    // On its own connection: a count over a million receptions takes a while.
    CountJob countJob(const FrameFilter &filter) override;
    QList<StoredFrame> newestAfter(const FrameFilter &filter, const StoredFrame *after,
                                   int limit) override;
    QList<StoredFrame> oldestAfter(const FrameFilter &filter, const StoredFrame *after,
                                   qint64 offset, int limit) override;
    // Decimated by the database where there are more than 2 * `buckets` frames.
    SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns,
                        int buckets = 0) override;
    PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset, int limit,
                    bool withCount) override;
    QString errorString() const override { return m_error; }
    // As shown: a PostgreSQL password hidden.
    QString description() const override { return maskedArchiveTarget(m_target); }

    QList<FrameHearing> hearings(const StoredFrame &frame) override;
    // The highest reception id committed; -1 when the archive cannot be read (yet).
    qint64 highestReception();
    // Per station, the receptions timed from `sinceMs` on, up to reception id `upToId`.
    QList<ArchiveActivity> activity(qint64 sinceMs, qint64 upToId);

    // Frames handed to the writing thread and not yet known to be committed.
    qsizetype unwritten() const;

    static ArchiveQuery query(const FrameFilter &filter);

private:
    // The read connection, opened once the archive can be.
    bool reader();
    // Frames appended whose commit is not yet acknowledged: reads on this thread's
    // connection merge them in, so that the table never misses a frame just received.
    struct Unwritten
    {
        qint64 sequence;
        StoredFrame frame;
    };
    void dropWritten();
    void dropWritten(qint64 written); // the first `written` frames appended are in the archive
    // Reads on this thread's connection go up to the reception id the writer has committed
    // up to: the frames appended after those it returns (how many) are not in them.
    qint64 boundRead();
    ArchiveQuery boundedQuery(const FrameFilter &filter) const;
    std::optional<qint64> m_readUpTo;

    Archive m_archive; // reads on the caller's thread
    QString m_target;
    std::shared_ptr<LiveArchiveThread> m_writer;
    std::unique_ptr<QObject> m_context; // where the writer's reports are delivered
    std::deque<Unwritten> m_unwritten;
    qint64 m_sequence = 0;
    // The last count, kept until a frame is appended.
    std::optional<FrameFilter> m_countFilter;
    qint64 m_count = -1;
    QString m_error;
};
