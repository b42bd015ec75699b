// SPDX-License-Identifier: GPL-3.0-or-later
// Forwards every frame received to one or several telemetry servers: an HTTP POST of the
// frame's form per frame and server, through Qt Network, from a queue on disk. It runs on
// the event loop of the thread that owns it, with asynchronous requests only, so that
// the reading loop never waits on a server: add() costs a copy into memory, and the
// frames reach the queue file within flushMs (or every flushFrames frames; within add()
// with queueAtOnce). With an archive, the queue is the archive's table instead
// (ArchiveForwardQueue): add() only counts, and the frames the archive's writer commits
// are queued from there.
//
// Each server has a line of its own (ForwardSender): up to maxInFlight requests at a time
// on keep-alive connections, posted in the queue's order. Each answer is judged on its own
// (ForwardAnswer): a 2xx ends a frame as sent, a 400 or 422 as refused (written to the
// queue in batches); a busy server or a network error puts the frame back at the head of
// that server's line, and the server is left alone for the back-off (or as long as its
// Retry-After asks), then tried with that frame alone before the window opens again; an
// answer that says the configuration is wrong (401, 403, 404, 405, 410, a redirect
// elsewhere) keeps the frames and holds the server for holdMs. No redirect is followed on
// its own: a 307 or 308 to https on the same host is posted there, once per frame. With a
// window above one, answers (and arrivals over several connections) may come in another
// order than the posts. The forwarder itself keeps the queue: opened, written, and tried
// again while it fails.
#pragma once

#include "archiveforwardqueue.h"
#include "decodedframe.h"
#include "forwardform.h"
#include "forwardposter.h"
#include "forwardqueue.h"
#include "forwardsender.h"
#include "forwardtally.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

class QLockFile;
class QTimer;

class Forwarder : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QList<QUrl> servers;
        StationIdentity station;
        QString queuePath; // empty: ForwardQueue's default
        // The archive the frames are written to (empty: none, the queue file is used),
        // and the station name its receptions are written with.
        QString archive;
        QString archiveStation;
        // With an archive: its receptions this selects instead of those the station
        // commits (a backlog; what is sent is recorded, and sent once).
        ArchiveBacklog backlog;
        // With an archive: how often it is looked at for the receptions committed.
        int collectMs = 100;
        // Requests in flight per server, each on a keep-alive connection of its own (Qt
        // opens up to six per server): 1 keeps arrivals in the queue's order.
        int maxInFlight = 4;
        // A backlog is sent at no more than this many requests a second per server
        // (0: no bound).
        int maxPerSecond = 20;
        // A failed request (5xx, network) is tried again after backoffBaseMs, doubled at
        // each failure up to backoffMaxMs.
        int backoffBaseMs = 1000;
        int backoffMaxMs = 300000;
        // A request that neither answers nor fails within this time is a failure (a
        // stalled server must not hold its queue forever).
        int transferTimeoutMs = 30000;
        // A whole request, answer included, however slowly it trickles in.
        int requestTimeoutMs = 60000;
        // A server whose answer says the configuration is wrong is tried again this often.
        int holdMs = 300000;
        // The longest wait a Retry-After is followed for.
        int maxRetryAfterMs = 3600000;
        // The most of an answer's body read; the connection is dropped past it.
        qint64 maxReplyBytes = 64 * 1024;
        // In place of drain()'s idleMs when above 0 (for tests only).
        int drainIdleMs = 0;
        int flushMs = 50;
        int flushFrames = 512;
        // Each frame into the queue file within add(), as the other outputs take it: a live
        // run killed with -9 loses none of the frames it wrote elsewhere.
        bool queueAtOnce = false;
        // Answers are written to the queue at most this long after they came.
        int settleMs = 200;

        // This program's frames to `urls`, as the station `station` (its version filled in
        // here), at most `maxPerSecond` requests a second to each server; the rest as above,
        // but for the times QUENDAL_FORWARD_TEST_TIMES may give (see forwarder.cpp).
        static Settings forStation(const QStringList &urls, StationIdentity station,
                                   int maxPerSecond);
    };
    using Tally = ForwardTally;

    explicit Forwarder(const Settings &settings, QObject *parent = nullptr);
    ~Forwarder() override;

    // Opens the queue and starts sending what an earlier run left. False with `error`.
    bool open(QString *error);
    // Queues a frame for every server; false if it cannot be forwarded (skipped, counted).
    bool add(const RawFrame &frame);
    // Writes the frames taken by add() to the queue file now.
    bool flush(QString *error);
    // The frames waiting, for every server (in the queue file and not yet flushed).
    qint64 pending() const;
    const Tally &tally() const { return m_tally; }
    // Where the queue is: its file, or the archive's table.
    QString queuePath() const;
    // Runs the event loop until nothing is pending, or no frame has been sent or refused
    // for idleMs, or maxMs have passed (0: no limit). Returns what is still pending.
    qint64 drain(int idleMs, int maxMs);

signals:
    // Each refusal, each first failure after a success, and queue errors, as one line.
    void message(const QString &line);
    void progressed();

private:
    void pumpAll();
    void refreshHeld();
    void skip(const QString &why);
    // A server's answer for a frame, into the store (or held here while there is none).
    void settle(const QString &server, qint64 key, ForwardStore::Outcome outcome,
                const QString &why);
    void run(int idleMs, int maxMs); // drain()'s event loop
    void collect();
    bool openStore(QString *error);
    // The queue failed: said once per reason, tried again after 0.25 s doubling to 8 s.
    void storeFailed(const QString &error);
    void storeWorks();
    void retryStore();
    bool storeFailing() const;
    bool writeUnflushed(QString *error);
    void spill(); // the frames still in memory, into another queue file

    Settings m_settings;
    ForwardQueue m_queue;
    std::unique_ptr<ArchiveForwardQueue> m_archiveQueue;
    ForwardStore *m_store = nullptr; // the one of the two that is open
    QTimer *m_collectTimer = nullptr;
    ForwardPoster *m_poster = nullptr;
    QTimer *m_flushTimer = nullptr;
    QTimer *m_settleTimer = nullptr; // writes the answers held by the store
    std::map<QString, std::unique_ptr<ForwardSender>> m_servers;
    QStringList m_serverNames;
    QList<QByteArray> m_unflushed;
    Tally m_tally;
    std::unique_ptr<QLockFile> m_archiveLock; // this program forwards the archive's station
    QTimer *m_storeRetry = nullptr;
    int m_storeWaitMs = 0;
    QString m_storeFailure; // what the queue last failed with, empty while it works
    qint64 m_spilled = 0; // frames put into another queue file at the end
    qint64 m_createdMs = 0;
    struct Unsettled
    {
        QString server;
        qint64 key;
        ForwardStore::Outcome outcome;
        QString why;
    };
    QList<Unsettled> m_unsettled; // answers that came while the queue was being reopened
};
