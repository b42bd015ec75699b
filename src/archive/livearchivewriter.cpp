// SPDX-License-Identifier: GPL-3.0-or-later
// The live commit policy: queue, timer, retries, spool.
#include "livearchivewriter.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

LiveArchiveWriter::LiveArchiveWriter(const Settings &settings, Reporter report)
    : m_settings(settings), m_report(std::move(report)), m_retryMs(settings.firstRetryMs)
{
}

LiveArchiveWriter::~LiveArchiveWriter() = default;

bool LiveArchiveWriter::mayMend(const QString &error)
{
    // SQLite's and libpq's own words for a lock, a full disk and a server out of reach.
    static const char *const passing[]
        = {"locked",         "busy",           "disk I/O error",    "database or disk is full",
           "No space left",  "File too large", "could not connect", "connection",
           "server closed",  "terminating",    "shutting down",     "starting up",
           "timeout expired"};
    return std::any_of(std::begin(passing), std::end(passing),
                       [&error](const char *word) { return error.contains(QLatin1String(word)); });
}

void LiveArchiveWriter::report(const QString &line, bool problem)
{
    if (m_report)
        m_report(line, problem);
}

bool LiveArchiveWriter::openSpool(bool create)
{
    if (m_spool.isOpen())
        return true;
    QString error;
    if (m_spool.openFor(m_settings.target, create, &error)) {
        if (!m_spool.notice().isEmpty())
            report(m_spool.notice(), true);
        return true;
    }
    if (!error.isEmpty() && error != m_reported)
        report(m_reported = error, true);
    return false;
}

bool LiveArchiveWriter::start(QString *error)
{
    if (openSpool(false) && m_spool.count() > 0) {
        m_spoolForeign = m_spool.count();
        report(QStringLiteral("archive: %1 frames kept by an earlier run in %2 go first")
                   .arg(m_spool.count())
                   .arg(m_spool.path()),
               false);
    }
    const bool opened = openArchive();
    if (!opened)
        *error = m_error;
    // At once: the spools of other runs are looked for at the first commit.
    schedule(opened ? 0 : m_retryMs);
    return opened;
}

bool LiveArchiveWriter::takeOtherSpool()
{
    if (m_other.isOpen()) {
        if (m_other.count() > 0)
            return true;
        m_other.close(); // emptied: its file goes
        m_lookForSpools = true;
    }
    if (!m_lookForSpools)
        return false;
    m_lookForSpools = false;
    bool held = false;
    for (const QString &path : ArchiveSpool::pathsFor(m_settings.target)) {
        if (m_spool.isOpen() && path == m_spool.path())
            continue;
        QString error;
        if (!m_other.open(path, false, &error)) {
            held = held || error.isEmpty();
            if (!error.isEmpty() && error != m_reported)
                report(m_reported = error, true);
            continue;
        }
        if (!m_other.notice().isEmpty())
            report(m_other.notice(), true);
        if (m_other.count() > 0) {
            report(QStringLiteral("archive: %1 frames kept by another run in %2 go first")
                       .arg(m_other.count())
                       .arg(m_other.path()),
                   false);
            return true;
        }
        m_other.close();
    }
    if (held)
        lookAgainLater();
    return false;
}

void LiveArchiveWriter::lookAgainLater()
{
    // A spool held by a running program is taken once that program ends.
    if (!m_lookTimer) {
        m_lookTimer = std::make_unique<QTimer>();
        m_lookTimer->setSingleShot(true);
        QObject::connect(m_lookTimer.get(), &QTimer::timeout, [this] {
            m_lookForSpools = true;
            schedule(0);
        });
    }
    m_lookTimer->start(m_settings.maxRetryMs);
}

bool LiveArchiveWriter::openArchive()
{
    if (m_archive)
        return true;
    auto archive = std::make_unique<Archive>();
    archive->setBusyTimeout(m_settings.busyTimeoutMs);
    // Batches are this object's to choose: the archive never commits on its own.
    archive->setBatchFrames(std::numeric_limits<int>::max());
    archive->setLiveCommits();
    QString error;
    if (!archive->open(m_settings.target, &error)) {
        failed(error);
        return false;
    }
    m_archive = std::move(archive);
    // Before anything of this run is given to it: what readers may read up to so far.
    noteCommitted();
    if (!m_archive->migrationNotice().isEmpty())
        report(m_archive->migrationNotice(), false);
    if (m_failing) {
        m_failing = false;
        m_error.clear();
        m_reported.clear();
        report(QStringLiteral("archive: open"), false);
    }
    noteHeld();
    // A batch read before the archive was lost goes in again.
    return giveBatch();
}

bool LiveArchiveWriter::giveBatch()
{
    for (const SpooledFrame &f : std::as_const(m_batch)) {
        m_archive->setStation(f.station);
        if (!m_archive->add(f.frame, f.input, f.position, f.mission.get())) {
            // A mission's row that could not be added: the whole batch is given again to
            // an archive opened anew, as after any failed commit.
            failed(m_archive->errorString());
            m_archive.reset();
            return false;
        }
    }
    return true;
}

qsizetype LiveArchiveWriter::bytesOf(const SpooledFrame &f)
{
    // The texts' own blocks too (Qt's header of some 24 bytes each).
    const qsizetype mission = f.mission ? qsizetype(sizeof(MissionRecord))
            + f.mission->values.size() + f.mission->error.size() + 2 * 24
                                        : 0;
    return qsizetype(sizeof(SpooledFrame)) + f.frame.frameText.size() + f.frame.trame.size()
        + f.frame.path.size() * qsizetype(sizeof(Address)) + 3 * 24 + mission;
}

void LiveArchiveWriter::noteHeld()
{
    if (m_progress) {
        m_progress->heldBytes.store(m_queueBytes + m_batchBytes, std::memory_order_relaxed);
        m_progress->taking.store(m_archive && !m_failing, std::memory_order_relaxed);
    }
}

void LiveArchiveWriter::add(const DecodedFrame &frame, const QString &input, qint64 position,
                            std::shared_ptr<const MissionRecord> mission)
{
    add(SpooledFrame {frame, QString(), input, position, std::move(mission)});
}

void LiveArchiveWriter::add(SpooledFrame &&frame)
{
    frame.station = m_settings.station;
    m_queue.push_back(std::move(frame));
    m_queueBytes += bytesOf(m_queue.back());
    ++m_added;
    // While the archive takes frames, a burst waits here rather than being spooled and
    // decoded again (see Settings::memoryBytes); with waitForRoom, the frames' sender
    // waits instead.
    if (qsizetype(m_queue.size()) > m_settings.memoryFrames
        && qsizetype(m_queue.size()) > m_spillFailedAt + m_settings.memoryFrames
        && (m_failing || !m_archive
            || (!m_settings.waitForRoom && m_queueBytes > m_settings.memoryBytes)))
        spill();
    noteHeld();
    schedule(m_settings.commitMs);
}

void LiveArchiveWriter::spill()
{
    QList<SpooledFrame> frames(m_queue.begin(), m_queue.end());
    QString error;
    if (openSpool(true) && m_spool.append(frames, &error)) {
        if (!m_spillReported)
            report(QStringLiteral("archive: frames beyond %1 kept in %2 until the archive "
                                  "takes them")
                       .arg(m_settings.memoryFrames)
                       .arg(m_spool.path()),
                   false);
        m_spillReported = true;
        m_queue.clear();
        m_queueBytes = 0;
        m_spillFailedAt = 0;
        noteHeld();
        return;
    }
    // Kept in memory, then: nothing else holds them.
    if (!error.isEmpty() && error != m_reported) {
        m_reported = error;
        report(error + QStringLiteral(" (frames kept in memory)"), true);
    }
    m_spillFailedAt = qsizetype(m_queue.size());
}

void LiveArchiveWriter::schedule(int ms)
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { timeout(); });
    }
    // A retry already waiting is not brought forward by a new frame.
    if (!m_timer->isActive())
        m_timer->start(ms);
}

void LiveArchiveWriter::timeout()
{
    for (;;) {
        switch (writeBatch()) {
        case Step::Idle:
            return;
        case Step::Failed:
            // Frames beyond the memory bound wait in the spool from now on.
            if (qsizetype(m_queue.size()) > m_settings.memoryFrames
                && qsizetype(m_queue.size()) > m_spillFailedAt + m_settings.memoryFrames)
                spill();
            schedule(m_retryMs);
            m_retryMs = std::min(m_retryMs * 2, m_settings.maxRetryMs);
            return;
        case Step::Written:
            // More is waiting: after the frames that came meanwhile are queued.
            if (!m_batch.isEmpty() || !m_queue.empty() || spooled() > 0 || m_other.count() > 0)
                schedule(0);
            return;
        }
    }
}

void LiveArchiveWriter::writeNow()
{
    Step step = Step::Written;
    while (step == Step::Written)
        step = writeBatch();
    if (step != Step::Idle)
        return;
    // Another file at the path (the window's readers read it): its ids are the ones
    // that count from now on.
    QString moved;
    if (!m_archive->isStillAtPath(&moved)) {
        m_archive.reset();
        openArchive();
        return;
    }
    // Nothing left to commit: the bound moves past other writers' receptions too.
    noteCommitted();
}

void LiveArchiveWriter::noteCommitted()
{
    if (!m_progress || !m_archive)
        return;
    QString error;
    const qint64 highest = m_archive->highestReception(&error);
    // A failed read leaves the last bound: still true, only lower.
    if (highest >= 0)
        m_progress->set(Committed {m_committed, highest});
}

void LiveArchiveWriter::failed(const QString &error)
{
    m_error = error;
    m_failing = true;
    noteHeld();
    // Said once for each new reason, not at every attempt.
    if (error != m_reported) {
        m_reported = error;
        report(error + QStringLiteral(" (frames kept, trying again)"), true);
    }
}

bool LiveArchiveWriter::fillBatch()
{
    m_batchOwn = 0;
    m_batchSpoolKey = -1;
    m_batchSpool = &m_spool;
    if (spooled() > 0) {
        QString error;
        qint64 last = -1;
        // Never an earlier run's frames and this run's in one batch: the ids of a batch
        // are all the reader's own, or none.
        const qint64 most = m_spoolForeign > 0
            ? std::min<qint64>(m_settings.batchFrames, m_spoolForeign)
            : m_settings.batchFrames;
        if (!m_spool.head(int(most), &m_batch, &last, &error)) {
            if (error != m_reported)
                report(m_reported = error, true);
            m_batch.clear();
        } else {
            m_batchSpoolKey = last;
            const qint64 foreign = std::min<qint64>(m_spoolForeign, m_batch.size());
            m_spoolForeign -= foreign;
            m_batchOwn = m_batch.size() - foreign;
        }
    }
    if (m_batch.isEmpty() && takeOtherSpool()) {
        QString error;
        qint64 last = -1;
        if (m_other.head(m_settings.batchFrames, &m_batch, &last, &error)) {
            m_batchSpool = &m_other;
            m_batchSpoolKey = last;
        } else {
            if (error != m_reported)
                report(m_reported = error, true);
            m_batch.clear();
        }
    }
    if (m_batch.isEmpty()) {
        // A burst in larger transactions (fewer commits, each one cheaper a frame), none
        // larger than what memory holds while the archive cannot take them.
        const qsizetype batch = m_settings.batchFrames;
        const qsizetype most = qsizetype(m_queue.size()) > batch
            ? std::max(batch, std::min(5 * batch, m_settings.memoryFrames))
            : batch;
        const qsizetype n = std::min<qsizetype>(most, m_queue.size());
        qsizetype bytes = 0;
        for (auto f = m_queue.begin(); f != m_queue.begin() + n; ++f)
            bytes += bytesOf(*f);
        m_queueBytes -= bytes;
        m_batchBytes = bytes;
        m_batch = QList<SpooledFrame>(std::make_move_iterator(m_queue.begin()),
                                      std::make_move_iterator(m_queue.begin() + n));
        m_queue.erase(m_queue.begin(), m_queue.begin() + n);
        m_batchOwn = n;
    }
    return !m_batch.isEmpty();
}

LiveArchiveWriter::Step LiveArchiveWriter::writeBatch()
{
    if (!openArchive())
        return Step::Failed;
    if (m_batch.isEmpty()) {
        if (!fillBatch())
            return Step::Idle;
        if (!giveBatch())
            return Step::Failed;
    }
    QString moved;
    if (!m_archive->isStillAtPath(&moved)) {
        // Never a commit into a file nobody finds any more: the batch is given to the
        // archive now at the path.
        report(moved + QStringLiteral(": frames kept, the archive opened again"), true);
        m_archive.reset();
        if (!openArchive())
            return Step::Failed;
    }
    m_archive->setOwnReceptions(m_batchOwn > 0 ? m_own : nullptr);
    if (!m_archive->commit()) {
        failed(m_archive->errorString());
        return Step::Failed;
    }
    m_committed += m_batchOwn;
    noteCommitted();
    if (m_batchSpoolKey >= 0) {
        QString error;
        // Not dropped: forwarded again later, and kept once by the archive all the same.
        if (!m_batchSpool->dropHead(m_batchSpoolKey, &error) && error != m_reported)
            report(m_reported = error, true);
    }
    m_batch.clear();
    m_batchBytes = 0;
    m_batchOwn = 0;
    m_batchSpoolKey = -1;
    m_retryMs = m_settings.firstRetryMs;
    if (m_failing) {
        m_failing = false;
        m_error.clear();
        m_reported.clear();
        report(QStringLiteral("archive: written again"), false);
    }
    noteHeld();
    return Step::Written;
}

LiveArchiveWriter::Outcome LiveArchiveWriter::finish(int waitMs)
{
    if (m_timer)
        m_timer->stop();
    const QDeadlineTimer deadline(waitMs);
    // No attempt waits for a lock past the end.
    m_settings.busyTimeoutMs = std::min(m_settings.busyTimeoutMs, waitMs);
    if (m_archive)
        m_archive->setBusyTimeout(m_settings.busyTimeoutMs);
    while (!Archive::waitingStopped()) {
        const Step step = writeBatch();
        if (step == Step::Idle)
            break;
        if (step == Step::Failed) {
            // In short steps, so that a cut ends the wait at once.
            const QDeadlineTimer retry(std::min<qint64>(deadline.remainingTime(), m_retryMs));
            while (!retry.hasExpired() && !Archive::waitingStopped())
                QThread::msleep(ulong(std::min<qint64>(retry.remainingTime(), 20)));
            if (deadline.hasExpired())
                break;
            m_retryMs = std::min(m_retryMs * 2, m_settings.maxRetryMs);
        }
    }
    Outcome outcome;
    outcome.written = m_committed;
    outcome.error = m_error;
    // What is left goes to the spool, the batch ahead of what is there.
    const bool batchInSpool = m_batchSpoolKey >= 0;
    if ((!batchInSpool && !m_batch.isEmpty()) || !m_queue.empty()) {
        QString error;
        const bool spool = openSpool(true);
        if (!batchInSpool && !(spool && m_spool.prepend(m_batch, &error)))
            outcome.lost += m_batch.size();
        const QList<SpooledFrame> queued(m_queue.begin(), m_queue.end());
        if (!(spool && m_spool.append(queued, &error)))
            outcome.lost += queued.size();
        if (outcome.lost > 0)
            outcome.error = error.isEmpty() ? m_reported : error;
    }
    m_batch.clear();
    m_queue.clear();
    m_queueBytes = 0;
    m_batchBytes = 0;
    m_archive.reset();
    noteHeld();
    if (m_lookTimer)
        m_lookTimer->stop();
    outcome.spooled = spooled() + m_other.count();
    outcome.spoolPath = spooled() > 0 || m_other.count() == 0 ? m_spool.path() : m_other.path();
    m_spool.close();
    m_other.close();
    return outcome;
}
