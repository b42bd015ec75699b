// SPDX-License-Identifier: GPL-3.0-or-later
// The live archive writer's thread.
#include "livearchivethread.h"

#include "rowbuilder.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>

namespace {
// How often the thread tells how far the commits have gone.
constexpr int progressMs = 100;
// How often a sender waiting for room looks again (see Settings::waitForRoom).
constexpr unsigned long roomWaitUs = 1000;
} // namespace

LiveArchiveThread::LiveArchiveThread(const LiveArchiveWriter::Settings &settings,
                                     LiveArchiveWriter::Reporter report)
    : m_settings(settings), m_reports(std::make_unique<QObject>()), m_report(std::move(report))
{
    m_thread.setObjectName(QStringLiteral("archive writer"));
    // Emitted on the thread itself, as its last work.
    QObject::connect(&m_thread, &QThread::finished, &m_thread, &Hasher::releaseThread,
                     Qt::DirectConnection);
}

LiveArchiveThread::~LiveArchiveThread()
{
    finish(0);
}

bool LiveArchiveThread::post(std::function<void()> work)
{
    QMutexLocker lock(&m_mutex);
    if (!m_context)
        return false;
    return QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

bool LiveArchiveThread::start(bool wait, QString *error)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Reports go to the owner's thread; dropped once the owner has gone.
    QPointer<QObject> reports = m_reports.get();
    LiveArchiveWriter::Reporter report = m_report;
    LiveArchiveWriter::Reporter forward = [reports, report](const QString &line, bool problem) {
        if (reports && report)
            QMetaObject::invokeMethod(
                reports.data(), [report, line, problem] { report(line, problem); },
                Qt::QueuedConnection);
    };
    auto done = std::make_shared<QSemaphore>();
    auto result = std::make_shared<QString>();
    auto opened = std::make_shared<bool>(false);
    QObject *context = m_context;
    post([this, context, forward, done, result, opened] {
        m_writer = std::make_unique<LiveArchiveWriter>(m_settings, forward);
        m_writer->setProgress(m_progress);
        m_writer->setOwnReceptions(m_own);
        *opened = m_writer->start(result.get());
        m_open = m_writer->isOpen();
        m_tried = true;
        auto *progress = new QTimer(context);
        QObject::connect(progress, &QTimer::timeout, context, [this] { noteProgress(); });
        progress->start(progressMs);
        // On this thread, like every timer of this object: whichever thread releases it
        // last, no timer of another thread is left to stop or to fire on it.
        m_wakeTimer = new QTimer(context);
        m_wakeTimer->setSingleShot(true);
        QObject::connect(m_wakeTimer, &QTimer::timeout, context, [this] { drain(); });
        done->release();
    });
    if (!wait)
        return true;
    done->acquire();
    if (!*opened)
        *error = *result;
    return *opened;
}

void LiveArchiveThread::noteProgress()
{
    if (!m_writer)
        return;
    m_open = m_writer->isOpen();
}

void LiveArchiveThread::add(const DecodedFrame &frame, const QString &input, qint64 position,
                            const MissionFrame *mission)
{
    QMutexLocker lock(&m_mutex);
    if (!m_context)
        return;
    m_inbox.push_back(SpooledFrame {frame, QString(), input, position,
                                    mission ? m_records.make(*mission) : nullptr});
    if (m_settings.waitForRoom) {
        m_inboxBytes += LiveArchiveWriter::bytesOf(m_inbox.back());
        // Beyond the memory bound, while commits go on: the writer is woken at once and
        // the sender waits for it, in short steps (a failed commit ends the wait).
        while (m_inboxBytes + m_progress->heldBytes.load(std::memory_order_relaxed)
                   > m_settings.memoryBytes
               && m_progress->taking.load(std::memory_order_relaxed) && m_context && !m_finishing
               && !Archive::waitingStopped()) {
            wake();
            lock.unlock();
            QThread::usleep(roomWaitUs);
            lock.relock();
        }
        if (!m_context)
            return;
    }
    if (m_drainPosted)
        return;
    if (qsizetype(m_inbox.size()) >= wakeFrames || !QThread::currentThread()->eventDispatcher())
        wake();
    else if (!m_wakeStarted) {
        m_wakeStarted = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (m_wakeTimer && !m_wakeTimer->isActive())
                    m_wakeTimer->start(wakeMs);
            },
            Qt::QueuedConnection);
    }
}

void LiveArchiveThread::wake()
{
    if (m_drainPosted || !m_context || m_inbox.empty())
        return;
    m_drainPosted = true;
    QMetaObject::invokeMethod(
        m_context, [this] { drain(); }, Qt::QueuedConnection);
}

void LiveArchiveThread::drain()
{
    std::deque<SpooledFrame> frames;
    {
        QMutexLocker lock(&m_mutex);
        frames.swap(m_inbox);
        m_inboxBytes = 0;
        m_drainPosted = false;
        m_wakeStarted = false;
    }
    if (m_wakeTimer)
        m_wakeTimer->stop();
    if (!m_writer)
        return;
    for (SpooledFrame &f : frames)
        m_writer->add(std::move(f));
    noteProgress();
}

void LiveArchiveThread::flush(int timeoutMs)
{
    auto done = std::make_shared<QSemaphore>();
    if (!post([this, done] {
            drain();
            // Once the end is asked for, its own attempt is the last: none before it.
            if (m_writer && !m_finishing)
                m_writer->writeNow();
            noteProgress();
            done->release();
        }))
        return;
    done->tryAcquire(1, timeoutMs);
}

LiveArchiveWriter::Outcome LiveArchiveThread::finish(int waitMs)
{
    LiveArchiveWriter::Outcome outcome;
    if (m_finished)
        return outcome;
    m_finished = true;
    m_finishing = true;
    QObject *context = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        context = m_context;
        m_context = nullptr; // nothing more is posted
    }
    if (!context)
        return outcome;
    // The wait counts from now: an attempt under way (a lock waited for) is part of it.
    QElapsedTimer asked;
    asked.start();
    QMetaObject::invokeMethod(
        context,
        [this, context, waitMs, &asked, &outcome] {
            // Its timers stop on their own thread.
            qDeleteAll(context->findChildren<QTimer *>());
            m_wakeTimer = nullptr;
            drain();
            if (m_writer) {
                outcome = m_writer->finish(int(qMax<qint64>(0, waitMs - asked.elapsed())));
                noteProgress();
                m_writer.reset();
            }
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete context;
    return outcome;
}
