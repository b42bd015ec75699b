// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' event log in the station's archive, kept on a thread of its own: the events
// of this window written as they happen, those others write (another station on the
// same archive) read every second and handed to the window. An archive out of reach keeps
// the events to write until it is back.
#pragma once

#include "alarmlog.h"

#include <QObject>
#include <QThread>

class AlarmJournalWorker;

class AlarmJournal : public QObject
{
    Q_OBJECT

public:
    explicit AlarmJournal(QObject *parent = nullptr);
    ~AlarmJournal() override;

    // Follows the log of `target` for events with an id above `afterId`; `pollMs` between
    // reads.
    void start(const QString &target, qint64 afterId, int pollMs = 1000);
    void write(const AlarmEvent &event);
    bool isRunning() const { return m_worker != nullptr; }
    // Writes what is waiting now; false if the archive could not take it (kept for later).
    bool flush();

signals:
    // Events written by others (or by this window's earlier runs), by id.
    void eventsRead(const QList<AlarmEvent> &events);
    void stateChanged(const QString &error);

private:
    QThread m_thread;
    AlarmJournalWorker *m_worker = nullptr;
};
