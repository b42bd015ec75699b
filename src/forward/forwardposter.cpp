// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarder's requests.
#include "forwardposter.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

ForwardPoster::ForwardPoster(const Limits &limits, QObject *parent)
    : QObject(parent), m_limits(limits), m_network(new QNetworkAccessManager(this))
{
}

ForwardPoster::~ForwardPoster()
{
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        reply->disconnect(this);
    delete m_network;
}

void ForwardPoster::post(const QUrl &target, const QByteArray &form,
                         const QByteArray &authorization, std::function<void(const Answer &)> done)
{
    // The fields in the query as well as in the body, the same bytes: servers written to
    // the convention read the query, others the form.
    QUrl url = target;
    const QString query = url.query(QUrl::FullyEncoded);
    url.setQuery((query.isEmpty() ? QString() : query + u'&') + QString::fromLatin1(form),
                 QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_limits.userAgent);
    if (!authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    // Each answer is judged by the caller: a redirect followed by Qt would post the form
    // elsewhere, or turn it into a GET.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_limits.transferTimeoutMs);
    QNetworkReply *reply = m_network->post(request, form);
    // Qt buffers no more than the bound, and what comes past it drops the connection.
    reply->setReadBufferSize(m_limits.maxReplyBytes);
    auto answer = std::make_shared<Answer>();
    auto bytes = std::make_shared<qint64>(0);
    auto timedOut = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, answer, bytes] {
        const QByteArray chunk = reply->readAll();
        if (answer->head.size() < 200)
            answer->head += chunk.left(200 - answer->head.size());
        *bytes += chunk.size();
        if (*bytes > m_limits.maxReplyBytes)
            reply->abort();
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start(m_limits.requestTimeoutMs);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, answer, timedOut, done = std::move(done)] {
                reply->deleteLater();
                ForwardAnswer::Reply &r = answer->reply;
                r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                r.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
                const int ms = m_limits.requestTimeoutMs;
                r.networkError = !*timedOut ? reply->errorString()
                    : ms % 1000 == 0 ? QStringLiteral("no whole answer within %1 s").arg(ms / 1000)
                                     : QStringLiteral("no whole answer within %1 ms").arg(ms);
                r.location = reply->rawHeader(QByteArrayLiteral("Location"));
                r.retryAfter = reply->rawHeader(QByteArrayLiteral("Retry-After"));
                done(*answer);
            });
}
