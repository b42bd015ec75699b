// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiveopening.h"

#include "framestore.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// How long a read that found this process's writer still opening the archive waits for it,
// and how often it looks.
constexpr int writerWaitMs = 1000;
constexpr unsigned long writerPollMs = 10;
} // namespace

void ArchiveOpening::cancel()
{
    ++m_generation;
    m_starting = false;
    m_readingPasses = false;
}

void ArchiveOpening::open(const QString &target, std::function<bool()> writerOpening)
{
    cancel();
    m_writerOpening = std::move(writerOpening);
    m_starting = true;
    read(target, 0);
}

void ArchiveOpening::retry(const QString &target, int delayMs)
{
    read(target, delayMs);
}

void ArchiveOpening::read(const QString &target, int delayMs)
{
    const int generation = m_generation;
    auto *watcher = new QFutureWatcher<ArchiveStart>(this);
    connect(watcher, &QFutureWatcher<ArchiveStart>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // another store shown meanwhile
        m_starting = false;
        emit started(watcher->result());
    });
    // From the event loop on: a window being opened is drawn first.
    QTimer::singleShot(delayMs, watcher, [watcher, target, writerOpening = m_writerOpening] {
        watcher->setFuture(QtConcurrent::run(storeReaders(), [target, writerOpening] {
            yieldToWindow();
            // Asked before the read: once the writer's opening was tried, what the read
            // finds is what the file is.
            const bool opening = writerOpening && writerOpening();
            ArchiveStart start = readArchiveStart(target);
            if (start.highest < 0 && opening) {
                // Read again as soon as the writer has made the layout rather than a retry
                // later; a writer still at it (a lock waited for) is no problem of ours.
                const QDeadlineTimer deadline(writerWaitMs);
                while (writerOpening() && !deadline.hasExpired())
                    QThread::msleep(writerPollMs);
                if (writerOpening())
                    start.error.clear();
                else
                    start = readArchiveStart(target);
            }
            return start;
        }));
    });
}

void ArchiveOpening::readPasses(const QString &target, qint64 upToId, qint64 passGapMs)
{
    if (upToId < 0)
        return;
    m_readingPasses = true;
    const int generation = m_generation;
    auto *watcher = new QFutureWatcher<ArchivePasses>(this);
    connect(watcher, &QFutureWatcher<ArchivePasses>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_readingPasses = false;
        emit passesRead(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [target, upToId, passGapMs] {
        yieldToWindow();
        return readArchivePasses(target, upToId, passGapMs);
    }));
}
