// SPDX-License-Identifier: GPL-3.0-or-later
// A Forwarder on a thread of its own, fed from any thread: reading its queue, waiting for
// the archive's lock or for a server never holds up the thread that receives the frames.
// Its state is read as a copy, refreshed a few times a second.
#pragma once

#include "forwarder.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <memory>

class ForwarderThread : public QObject
{
    Q_OBJECT
public:
    struct Status
    {
        Forwarder::Tally tally;
        qint64 pending = 0; // frames waiting, for every server
        QString place; // where the queue is
    };

    explicit ForwarderThread(const Forwarder::Settings &settings, QObject *parent = nullptr);
    ~ForwarderThread() override; // finish(0, 0) if not called

    // Starts the thread and opens the forwarder's queue there; false with `error`.
    bool start(QString *error);
    // From any thread: a copy into memory, the thread woken once for what comes meanwhile.
    void add(const RawFrame &frame);
    Status status() const;
    // Sends what is left (see Forwarder::drain(); idleMs 0: nothing more is sent), then
    // ends the thread.
    Status finish(int idleMs, int maxMs);

signals:
    // The status changed (delivered on the thread that made this object).
    void changed();
    void message(const QString &line);

private:
    void refresh(); // on the thread
    void drain(); // on the thread: the frames added, to the forwarder

    Forwarder::Settings m_settings;
    QThread m_thread;
    QObject *m_context = nullptr; // lives on the thread
    Forwarder *m_forwarder = nullptr; // made, used and deleted on the thread
    mutable QMutex m_mutex;
    Status m_status;
    QList<RawFrame> m_inbox; // under m_mutex
    bool m_drainPosted = false; // under m_mutex
    bool m_running = false;
};
