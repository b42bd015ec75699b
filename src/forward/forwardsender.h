// SPDX-License-Identifier: GPL-3.0-or-later
// One telemetry server's line: its frames read from the store in the queue's order, posted
// up to maxInFlight at a time (and no faster than maxPerSecond), each answer judged on its
// own (ForwardAnswer). A 2xx ends a frame as sent, a 400 or 422 as refused; a busy server
// or a network error puts the frame back at the head of the line and leaves the server
// alone for the back-off (or its Retry-After), then tries it with that frame alone; an
// answer that says the configuration is wrong holds the server for holdMs. A 307 or 308
// to https on the same host is posted there, once per frame. The store itself (opening
// it, its failures, what it holds while closed) is the owner's, reached through Hooks.
#pragma once

#include "forwardanswer.h"
#include "forwardposter.h"
#include "forwardstore.h"
#include "forwardtally.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>

class ForwardSender : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int maxInFlight = 4;
        int maxPerSecond = 20; // 0: no bound
        int backoffBaseMs = 1000;
        int backoffMaxMs = 300000;
        int holdMs = 300000;
        int maxRetryAfterMs = 3600000;
    };
    struct Hooks
    {
        // The store to read the frames from, null while there is none that works.
        std::function<ForwardStore *()> store;
        // What the server answered for a frame, for the store.
        std::function<void(const QString &server, qint64 key, ForwardStore::Outcome outcome,
                           const QString &why)>
            settle;
        // Reading the store failed.
        std::function<void(const QString &error)> storeFailed;
    };

    // `url` may hold credentials: they become the Authorization header, never the name.
    ForwardSender(const QUrl &url, const Settings &settings, Hooks hooks, ForwardPoster *poster,
                  ForwardTally *tally);

    // The queue's key for the server: its URL without credentials.
    static QString nameFor(const QUrl &url);
    const QString &name() const { return m_name; }
    // Posts what the window and the rate allow.
    void pump();
    // The store was opened anew: the line is read again from its start (the frames still
    // on their way are not posted twice).
    void reread();
    bool held() const { return !m_heldAnswer.isEmpty(); }
    // Why the server is held, as one line.
    const QString &heldLine() const { return m_heldLine; }

signals:
    // Each refusal, each first failure after a success, as one line.
    void message(const QString &line);
    void progressed();
    void heldChanged();

private:
    // One post in flight: the frame, and where it went.
    struct Exchange
    {
        QueuedFrame frame;
        QUrl target;
        bool upgraded = false; // posted after a redirect to https
    };
    void post(const QueuedFrame &frame, bool upgraded = false);
    void finished(const ForwardPoster::Answer &answered, const Exchange &exchange);
    void putBack(const QueuedFrame &frame);
    void failed(const QueuedFrame &frame, const ForwardAnswer::Verdict &verdict);
    void hold(const QueuedFrame &frame, const ForwardAnswer::Verdict &verdict);

    Settings m_settings;
    Hooks m_hooks;
    ForwardPoster *m_poster;
    ForwardTally *m_tally;
    QString m_name;
    QString m_display; // the same for messages
    QUrl m_target; // where the posts go: the URL, or the https address it moved to
    QByteArray m_authorization; // the Authorization header, or empty
    // Read from the queue and not posted yet, in the queue's order: the frames that failed
    // go back to their place at its head.
    std::deque<QueuedFrame> m_ahead;
    qint64 m_lastRead = 0; // the key of the last frame read
    int m_inFlight = 0;
    QSet<qint64> m_posted; // the keys in flight
    int m_backoffMs = 0; // the last wait after a failure, 0 after a success
    bool m_waiting = false; // for the retry timer
    bool m_probing = false; // after a wait: one request at a time until one is taken
    bool m_failing = false; // a failure has been said and no success since
    bool m_upgradeSaid = false;
    QString m_heldAnswer; // the answer that holds the server, empty when not held
    QString m_heldLine;
    QString m_failure; // the failure last said
    QTimer m_retry;
    QTimer m_rate;
    QElapsedTimer m_clock;
    qint64 m_nextPostNs = 0; // on m_clock: the earliest time the rate allows the next post
};
