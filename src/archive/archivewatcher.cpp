// SPDX-License-Identifier: GPL-3.0-or-later
// The watcher's thread: opening, notices, polls and the gaps between ids.
#include "archivewatcher.h"

#include "archive.h"
#include "archivetarget.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>

namespace {

// Rows read at a time: a writer's burst comes in pieces the window takes one by one.
constexpr int readLimit = 2000;
// Gaps followed at most: past that the oldest are given up.
constexpr size_t maxGaps = 512;

} // namespace

class ArchiveWatcher::Worker : public QObject
{
public:
    Worker(ArchiveWatcher *front, int generation, const QString &target, qint64 after,
           const ArchiveWatcher::Settings &settings)
        : m_front(front), m_generation(generation), m_target(target), m_highest(after),
          m_settings(settings)
    {
        m_poll->setSingleShot(true);
        connect(m_poll, &QTimer::timeout, this, &Worker::poll);
        m_relisten->setSingleShot(true);
        connect(m_relisten, &QTimer::timeout, this, &Worker::relisten);
    }

    void begin() { poll(); }

    void end()
    {
        m_poll->stop();
        m_relisten->stop();
        m_notifier.reset();
        m_archive.close();
    }

private:
    void report(ArchiveWatcher::Mode mode, const QString &reason)
    {
        if (mode == m_mode && reason == m_reason)
            return;
        m_mode = mode;
        m_reason = reason;
        ArchiveWatcher *front = m_front;
        QMetaObject::invokeMethod(
            front,
            [front, generation = m_generation, mode, reason] {
                if (generation == front->m_generation)
                    front->setMode(mode, reason);
            },
            Qt::QueuedConnection);
    }

    void deliver(const QList<ArchivedFrame> &frames)
    {
        ArchiveWatcher *front = m_front;
        QMetaObject::invokeMethod(
            front,
            [front, generation = m_generation, frames] {
                // Not after stop() or for an earlier start().
                if (generation == front->m_generation)
                    emit front->receptionsAdded(frames);
            },
            Qt::QueuedConnection);
    }

    void replaced(const QString &reason)
    {
        ArchiveWatcher *front = m_front;
        QMetaObject::invokeMethod(
            front,
            [front, generation = m_generation, reason] {
                if (generation == front->m_generation)
                    emit front->archiveReplaced(reason);
            },
            Qt::QueuedConnection);
    }

    void schedule(int ms) { m_poll->start(ms); }

    bool open()
    {
        QString error;
        ArchiveTarget parsed;
        if (ArchiveTarget::parse(m_target, &parsed, &error) && !parsed.postgres) {
            // An archive its writer is making (the station's own, opened on the writer's
            // thread) has nothing to read yet: no problem to report.
            const QFileInfo info(parsed.file);
            if (!info.exists() || (info.isFile() && info.size() == 0)) {
                report(ArchiveWatcher::Mode::Opening, QString());
                return false;
            }
        }
        m_archive.setApplicationName(m_settings.applicationName);
        if (!m_archive.open(m_target, &error, Archive::Access::ReadOnly)) {
            report(ArchiveWatcher::Mode::Opening, error);
            return false;
        }
        if (m_highest < 0) {
            const qint64 highest = m_archive.highestReception(&error);
            if (highest < 0) {
                m_archive.close();
                report(ArchiveWatcher::Mode::Opening, error);
                return false;
            }
            m_highest = highest;
        }
        if (!m_archive.isPostgres() || m_relisten->isActive() || !listen())
            report(ArchiveWatcher::Mode::Polling, m_lostReason);
        return true;
    }

    bool listen()
    {
        QString error;
        if (!m_archive.listen(&error)) {
            m_lostReason = error;
            return false;
        }
        m_notifier
            = std::make_unique<QSocketNotifier>(m_archive.noticeSocket(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &Worker::noticed);
        m_lostReason.clear();
        report(ArchiveWatcher::Mode::Listening, QString());
        return true;
    }

    // Polling for a while after a lost connection, then listening again.
    void relisten()
    {
        if (m_archive.isOpen() && listen()) {
            read(); // what was committed while the notices were off
            return;
        }
        m_relisten->start(m_settings.relistenMs);
    }

    void lost(const QString &reason)
    {
        m_notifier.reset();
        m_archive.close();
        m_lostReason = reason.isEmpty() ? QStringLiteral("the notice connection was lost") : reason;
        m_relisten->start(m_settings.relistenMs);
        report(ArchiveWatcher::Mode::Polling, m_lostReason);
        schedule(0);
    }

    void noticed()
    {
        QList<ArchiveIdRange> ranges;
        if (!m_archive.takeNotices(&ranges)) {
            lost(QString());
            return;
        }
        // The notices say something was committed; what is new is read by id.
        if (!ranges.isEmpty())
            read();
    }
    // A notice that comes in while a read's query runs on the same connection is taken in
    // with its answer and never shows on the socket: read again while there are such.
    bool noticesTakenIn()
    {
        if (!m_notifier)
            return false;
        QList<ArchiveIdRange> ranges;
        if (!m_archive.takeNotices(&ranges)) {
            lost(QString());
            return false;
        }
        return !ranges.isEmpty();
    }

    void poll()
    {
        if (!m_archive.isOpen() && !open()) {
            schedule(qMax(m_settings.pollMs, 1000));
            return;
        }
        const bool listening = m_notifier != nullptr;
        QString moved;
        if (!m_archive.isStillAtPath(&moved)) {
            // Another file at the path (or none): followed from its highest id on, as a
            // start; what the one opened holds is not that file's.
            m_archive.close();
            m_highest = -1;
            m_gaps.clear();
            m_dataVersion = -1;
            replaced(moved);
            schedule(0);
            return;
        }
        if (!m_archive.isPostgres()) {
            QString error;
            const qint64 version = m_archive.dataVersion(&error);
            if (version < 0) {
                report(ArchiveWatcher::Mode::Opening, error);
                m_archive.close();
            } else if (version != m_dataVersion) {
                m_dataVersion = version;
                read();
            }
        } else if (listening) {
            // A notice waiting, or the connection lost without the socket saying so.
            noticed();
            if (m_notifier)
                read();
        } else {
            read();
        }
        if (!m_poll->isActive())
            schedule(m_notifier ? m_settings.safetyPollMs : m_settings.pollMs);
    }

    QList<ArchiveIdRange> openGaps()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<ArchiveIdRange> ranges;
        for (auto it = m_gaps.begin(); it != m_gaps.end();) {
            if (now - it->second.sinceMs > m_settings.gapMs) {
                it = m_gaps.erase(it);
            } else {
                ranges.append({it->first, it->second.last});
                ++it;
            }
        }
        return ranges;
    }

    void addGap(qint64 first, qint64 last)
    {
        m_gaps[first] = Gap {last, QDateTime::currentMSecsSinceEpoch()};
        while (m_gaps.size() > maxGaps) {
            auto oldest = m_gaps.begin();
            for (auto it = m_gaps.begin(); it != m_gaps.end(); ++it) {
                if (it->second.sinceMs < oldest->second.sinceMs)
                    oldest = it;
            }
            m_gaps.erase(oldest);
        }
    }

    // True if `id` was in a gap (now filled).
    bool fillGap(qint64 id)
    {
        auto it = m_gaps.upper_bound(id);
        if (it == m_gaps.begin())
            return false;
        --it;
        const qint64 first = it->first;
        const Gap gap = it->second;
        if (id > gap.last)
            return false;
        m_gaps.erase(it);
        if (first < id)
            m_gaps[first] = Gap {id - 1, gap.sinceMs};
        if (id < gap.last)
            m_gaps[id + 1] = Gap {gap.last, gap.sinceMs};
        return true;
    }

    void read()
    {
        for (;;) {
            QString error;
            const QList<ArchivedFrame> rows
                = m_archive.receptionsById(m_highest, openGaps(), readLimit, &error);
            if (!error.isEmpty()) {
                if (m_archive.isPostgres()) {
                    lost(error);
                } else {
                    m_archive.close();
                    report(ArchiveWatcher::Mode::Opening, error);
                }
                return;
            }
            QList<ArchivedFrame> fresh;
            for (const ArchivedFrame &row : rows) {
                const qint64 id = row.receptionId;
                if (id > m_highest) {
                    if (id > m_highest + 1)
                        addGap(m_highest + 1, id - 1);
                    m_highest = id;
                    fresh.append(row);
                } else if (fillGap(id)) {
                    fresh.append(row);
                }
            }
            if (!fresh.isEmpty())
                deliver(fresh);
            if (rows.size() < readLimit && !noticesTakenIn())
                return;
        }
    }

    struct Gap
    {
        qint64 last;
        qint64 sinceMs;
    };

    ArchiveWatcher *m_front;
    int m_generation;
    QString m_target;
    qint64 m_highest;
    ArchiveWatcher::Settings m_settings;
    Archive m_archive;
    // Children, so that they move to the watcher's thread with the worker.
    QTimer *m_poll = new QTimer(this);
    QTimer *m_relisten = new QTimer(this);
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<qint64, Gap> m_gaps; // by first id
    qint64 m_dataVersion = -1;
    ArchiveWatcher::Mode m_mode = ArchiveWatcher::Mode::Stopped;
    QString m_reason;
    QString m_lostReason;
};

ArchiveWatcher::ArchiveWatcher(QObject *parent) : QObject(parent) { }

ArchiveWatcher::~ArchiveWatcher()
{
    stop();
}

void ArchiveWatcher::start(const QString &target, qint64 after, const Settings &settings)
{
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("archive watcher"));
    m_worker = new Worker(this, ++m_generation, target, after, settings);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, [w = m_worker] { w->begin(); });
    m_thread->start();
    setMode(Mode::Opening, QString());
}

void ArchiveWatcher::stop()
{
    if (!m_thread)
        return;
    // The worker's connection and timers go on its own thread.
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker] {
            w->end();
            delete w;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_worker = nullptr;
    ++m_generation;
    setMode(Mode::Stopped, QString());
}

void ArchiveWatcher::setMode(Mode mode, const QString &reason)
{
    if (mode == m_mode && reason == m_reason)
        return;
    m_mode = mode;
    m_reason = reason;
    emit modeChanged(mode, reason);
}
