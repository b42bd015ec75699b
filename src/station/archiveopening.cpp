// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiveopening.h"

#include "framestore.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

void ArchiveOpening::cancel()
{
    ++m_generation;
    m_starting = false;
    m_readingPasses = false;
}

void ArchiveOpening::open(const QString &target)
{
    cancel();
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
    QTimer::singleShot(delayMs, watcher, [watcher, target] {
        watcher->setFuture(QtConcurrent::run(storeReaders(), [target] {
            yieldToWindow();
            return readArchiveStart(target);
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
