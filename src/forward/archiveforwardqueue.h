// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue as a table of the archive (forwarded: reception × server, state,
// attempts, last error), on a connection of its own. The frames are not handed to it:
// the receptions a station's writer commits are queued from the archive itself
// (collect()), those after the last one this station forwarded, so that a frame
// committed while the forwarder was stopped is still sent by the next run. A reception
// is queued once per server (its row stays once answered), so it is posted once.
// One forwarder per station name and archive. A backlog instead queues, once, the
// receptions a selection picks (a server added later, frames received offline): those
// already sent to or refused by a server are not queued for it again unless resent.
#pragma once

#include "forwardform.h"
#include "forwardstore.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class Archive;

// The receptions a backlog forwards.
struct ArchiveBacklog
{
    bool enabled = false;
    QString station; // empty: every station
    std::optional<qint64> sinceMs;
    std::optional<qint64> untilMs;
    bool resend = false; // those sent or refused too
};
class QLockFile;
class QSqlDatabase;

class ArchiveForwardQueue : public ForwardStore
{
public:
    ArchiveForwardQueue();
    ~ArchiveForwardQueue() override;
    ArchiveForwardQueue(const ArchiveForwardQueue &) = delete;
    ArchiveForwardQueue &operator=(const ArchiveForwardQueue &) = delete;

    // Opens the archive `target` (bringing its layout up to date) for the receptions of
    // `station`, posted to `servers` with `identity`. False with `error`.
    // `since`: when the station has forwarded nothing yet, its receptions from that time
    // on are queued too (a queue opened late), not only those committed from now on.
    bool open(const QString &target, const QString &station, const StationIdentity &identity,
              const QStringList &servers, QString *error,
              std::optional<qint64> sinceMs = std::nullopt);
    // Opens the archive `target` and queues for every server the receptions `backlog`
    // selects. False with `error` (among others, when the archive cannot be written).
    bool openBacklog(const QString &target, const ArchiveBacklog &backlog,
                     const StationIdentity &identity, const QStringList &servers, QString *error);
    bool isOpen() const { return m_archive != nullptr; }
    // The lock that the one forwarder of a station's receptions in an archive holds, or
    // null with `error` naming the process that holds it.
    static std::unique_ptr<QLockFile> lockStation(const QString &target, const QString &station,
                                                  QString *error);
    void close();

    // Queues for every server the station's timed receptions written since the last look;
    // `added` gets how many receptions that was.
    bool collect(qint64 *added, QString *error);

    QString place() const override { return m_place; }
    bool next(const QString &server, qint64 after, int limit, QList<QueuedFrame> *frames,
              QString *error) override;
    // Held in memory, written by flush() (on the forwarder's timers): a crash may post
    // again the frames of the last moments, never lose one.
    bool settle(const QString &server, qint64 key, Outcome outcome, const QString &why,
                QString *error) override;
    qint64 count(const QString &server) const override { return m_counts.value(server); }
    bool flush(QString *error) override;

private:
    struct Settled
    {
        QString server;
        qint64 key;
        Outcome outcome;
        QString why;
    };
    QSqlDatabase db() const;
    bool openArchive(const QString &target, QString *error);
    // The receptions this queue forwards, as SQL terms on "r" and their values.
    QString selection(QVariantList *values) const;
    bool readCounts(QString *error);
    bool transaction(QString *error);
    bool commit(QString *error);

    std::unique_ptr<Archive> m_archive;
    QString m_place;
    QString m_station;
    StationIdentity m_identity;
    QStringList m_servers;
    QHash<QString, qint64> m_counts;
    qint64 m_cursor = 0; // the last reception looked at
    ArchiveBacklog m_backlog;
    QList<Settled> m_settled;
};
