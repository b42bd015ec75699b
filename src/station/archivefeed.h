// SPDX-License-Identifier: GPL-3.0-or-later
// The frames other programs write to the archive the window shows, as they are committed:
// the watcher's receptions decoded once, less the window's own (shown when received, and
// known by the ids its writer gave them), with the watcher's state in the window's words.
#pragma once

#include "archivewatcher.h"
#include "framestore.h"
#include "ownreceptions.h"

#include <QObject>

#include <memory>

class ArchiveFeed : public QObject
{
    Q_OBJECT

public:
    explicit ArchiveFeed(QObject *parent = nullptr);

    // Follows `target` for receptions with an id above `after` (-1: from the highest
    // when the watcher opens it).
    void start(const QString &target, qint64 after,
               const ArchiveWatchSettings &settings = ArchiveWatchSettings());
    void stop();
    bool isRunning() const { return m_watcher->isRunning(); }
    // The ids of the receptions this window writes itself: not handed on again when they
    // are read back (also before start(), for the archive about to be followed).
    void setOwnReceptions(std::shared_ptr<OwnReceptions> own) { m_own = std::move(own); }
    // Not started: `target` cannot be read yet, for `reason` (none said for a file its
    // writer has not made yet).
    void setUnreadable(const QString &target, const QString &reason);
    ArchiveWatcher::Mode mode() const { return m_watcher->mode(); }
    // The state as the status bar shows it; empty when stopped.
    QString stateText() const { return m_state; }

signals:
    void framesArrived(const QList<LiveFrame> &frames);
    // `problem`: notices lost, or the archive out of reach.
    void stateChanged(const QString &text, bool problem);
    // Another file is at the archive's path (see ArchiveWatcher::archiveReplaced()).
    void archiveReplaced(const QString &reason);

private:
    void received(const QList<ArchivedFrame> &frames);
    void modeChanged(ArchiveWatcher::Mode mode, const QString &reason);

    ArchiveWatcher *m_watcher;
    ArchiveWatchSettings m_settings;
    std::shared_ptr<OwnReceptions> m_own;
    QString m_state;
};
