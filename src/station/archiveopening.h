// SPDX-License-Identifier: GPL-3.0-or-later
// What an archive being shown holds as it opens, read on a reader thread so that the
// window is drawn at once however large the archive is: its start (the highest id, the
// newest frames, the alarms), then the passes under way up to that id. A newer opening,
// or a cancel, makes the results of an older one go unused.
#pragma once

#include "archivestart.h"

#include <QObject>

#include <functional>

class ArchiveOpening : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Reads the start of `target`, from the event loop on (a window being opened is drawn
    // first); started() gives it. `writerOpening`, from any thread: whether this process's
    // own writer is still making or opening `target`; a read that fails meanwhile may have
    // found the file without its layout yet, and is an opening, not a problem.
    void open(const QString &target, std::function<bool()> writerOpening = {});
    // The same read again `delayMs` later, for a start that could not be read: the window
    // is no longer opening meanwhile, it shows what is received.
    void retry(const QString &target, int delayMs);
    // Then the passes up to `upToId` (none for a negative id); passesRead() gives them.
    void readPasses(const QString &target, qint64 upToId, qint64 passGapMs);
    // Whatever is being read is dropped.
    void cancel();

    bool isStarting() const { return m_starting; }
    bool isReadingPasses() const { return m_readingPasses; }

signals:
    void started(const ArchiveStart &start);
    void passesRead(const ArchivePasses &passes);

private:
    void read(const QString &target, int delayMs);

    std::function<bool()> m_writerOpening;
    int m_generation = 0;
    bool m_starting = false;
    bool m_readingPasses = false;
};
