// SPDX-License-Identifier: GPL-3.0-or-later
// Follows an archive that other programs write to: each reception committed by any writer
// is read once, on a thread of its own, and handed on. On PostgreSQL the writers notify
// each commit and a connection of the watcher's own listens (with a slow poll beside, in
// case a notice never comes); if that connection is lost, the watcher polls on a new one
// and listens again later. On SQLite it polls the file's data version, which changes
// with each commit by another connection, and follows the file at the path: another file
// put there is opened in its place.
//
// Ids are given out before commit, so two writers may commit out of id order: an id skipped
// over is kept as a gap and read again until it appears or has been missing for long (a
// conflict or a rollback burns ids for good).
#pragma once

#include "archivereader.h"

#include <QList>
#include <QObject>
#include <QString>

class QThread;

// How often the watcher looks, and for how long.
struct ArchiveWatchSettings
{
    int pollMs = 250; // SQLite, and PostgreSQL while not listening
    int safetyPollMs = 5000; // PostgreSQL while listening
    int relistenMs = 10000; // after a lost notice connection, polling before listening again
    int gapMs = 300000; // how long a skipped id is looked for
    QString applicationName = QStringLiteral("quendal-watcher");
};

class ArchiveWatcher : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Stopped,
        Opening, // the archive cannot be read yet; tried again
        Listening, // PostgreSQL notices
        Polling, // SQLite, or PostgreSQL without notices
    };

    using Settings = ArchiveWatchSettings;

    explicit ArchiveWatcher(QObject *parent = nullptr);
    ~ArchiveWatcher() override;

    // Follows `target` (an SQLite file or a PostgreSQL URL) for receptions with an id above
    // `after` (-1: above the highest when it is first opened). Stops any earlier watch.
    void start(const QString &target, qint64 after = -1, const Settings &settings = Settings());
    void stop();
    bool isRunning() const { return m_thread != nullptr; }
    Mode mode() const { return m_mode; }
    // Why the mode is what it is (the error that made it poll or retry); empty if all is well.
    QString reason() const { return m_reason; }

signals:
    // New receptions, by id, each once.
    void receptionsAdded(const QList<ArchivedFrame> &frames);
    void modeChanged(ArchiveWatcher::Mode mode, const QString &reason);
    // SQLite: the file at the path is not the one followed (replaced, moved away): the
    // file now there is followed from its highest id when it is first opened, as by a
    // start with no id; `reason` says what became of the old one.
    void archiveReplaced(const QString &reason);

private:
    class Worker;
    void setMode(Mode mode, const QString &reason);

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    int m_generation = 0; // what a worker's queued reports are checked against
    Mode m_mode = Mode::Stopped;
    QString m_reason;
};
