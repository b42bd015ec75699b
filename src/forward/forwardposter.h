// SPDX-License-Identifier: GPL-3.0-or-later
// One post of a frame's form to a telemetry server through Qt Network, and what came of
// it: the status, the headers that matter, the first bytes of the body. No redirect is
// followed, the body is read up to a bound (the connection dropped past it), and a whole
// request, however slowly it trickles in, ends within its time.
#pragma once

#include "forwardanswer.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

class ForwardPoster : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        QByteArray userAgent;
        int transferTimeoutMs = 30000; // without a byte
        int requestTimeoutMs = 60000; // in all
        qint64 maxReplyBytes = 64 * 1024;
    };
    struct Answer
    {
        ForwardAnswer::Reply reply;
        QByteArray head; // the body's first bytes
    };

    explicit ForwardPoster(const Limits &limits, QObject *parent = nullptr);
    ~ForwardPoster() override; // the requests on their way are dropped, unanswered

    // Posts `form` to `target`, in its query as well as in the body; `done` gets the
    // answer once.
    void post(const QUrl &target, const QByteArray &form, const QByteArray &authorization,
              std::function<void(const Answer &)> done);

private:
    Limits m_limits;
    QNetworkAccessManager *m_network = nullptr;
};
