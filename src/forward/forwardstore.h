// SPDX-License-Identifier: GPL-3.0-or-later
// Where the frames waiting for the telemetry servers are kept, so that a server or the
// network down, or the program stopped, loses nothing: a queue file of its own
// (ForwardQueue) or, beside the frames, a table of the archive (ArchiveForwardQueue).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct QueuedFrame
{
    qint64 key = 0; // the order of arrival
    QByteArray body; // the request body
};

class ForwardStore
{
public:
    enum class Outcome { Sent, Refused, Failed };

    virtual ~ForwardStore() = default;
    // Where the queue is, as messages name it.
    virtual QString place() const = 0;
    // Up to `limit` of a server's frames after the key `after`, oldest first.
    virtual bool next(const QString &server, qint64 after, int limit, QList<QueuedFrame> *frames,
                      QString *error)
        = 0;
    // What a server answered for a frame: Sent and Refused end it there, Failed keeps it
    // for the next attempt. `why`: the refusal or failure.
    virtual bool settle(const QString &server, qint64 key, Outcome outcome, const QString &why,
                        QString *error)
        = 0;
    // The frames waiting for a server.
    virtual qint64 count(const QString &server) const = 0;
    // Writes the outcomes settle() holds, if it holds any.
    virtual bool flush(QString *error)
    {
        Q_UNUSED(error);
        return true;
    }
};
