// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarder: each server's frames read from the queue in order, posted a few at a
// time, and forgotten once the server has answered 2xx (sent) or 4xx (refused).
#include "forwarder.h"

#include "version.h"

#include "archiveforwardqueue.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace {

// Frames read from the queue at a time, per server.
constexpr int readAhead = 256;

} // namespace

struct Forwarder::Server
{
    QUrl url;
    QString name; // the queue's key for it
    // Read from the queue and not posted yet, in the queue's order: the frames that failed
    // go back to their place at its head.
    std::deque<QueuedFrame> ahead;
    qint64 lastRead = 0; // the key of the last frame read
    int inFlight = 0;
    int backoffMs = 0; // the last wait after a failure, 0 after a success
    bool waiting = false; // for the retry timer
    bool probing = false; // after a wait: one request at a time until one is taken
    bool failing = false; // a failure has been said and no success since
    QTimer retry;
    QTimer rate;
    QElapsedTimer clock;
    qint64 nextPostNs = 0; // on clock: the earliest time the rate allows the next post
};

Forwarder::Settings Forwarder::Settings::forStation(const QStringList &urls,
                                                    StationIdentity station, int maxPerSecond)
{
    Settings settings;
    for (const QString &url : urls)
        settings.servers << QUrl(url);
    station.version = QStringLiteral(QUENDAL_VERSION);
    settings.station = std::move(station);
    settings.maxPerSecond = maxPerSecond;
    return settings;
}

Forwarder::Forwarder(const Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_network = new QNetworkAccessManager(this);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        QString error;
        flush(&error);
    });
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, [this] {
        QString error;
        if (m_store && !m_store->flush(&error) && error != m_tally.lastError)
            fail(error); // kept in memory and written with the next batch
    });
    m_collectTimer = new QTimer(this);
    connect(m_collectTimer, &QTimer::timeout, this, &Forwarder::collect);
    for (const QUrl &url : m_settings.servers) {
        const QString name = url.toString(QUrl::FullyEncoded);
        if (m_servers.count(name) > 0)
            continue; // each frame once per server, however often it is named
        auto server = std::make_unique<Server>();
        server->url = url;
        server->name = name;
        Server *s = server.get();
        s->retry.setSingleShot(true);
        s->rate.setSingleShot(true);
        s->clock.start();
        connect(&s->retry, &QTimer::timeout, this, [this, s] {
            s->waiting = false;
            pump(*s);
        });
        connect(&s->rate, &QTimer::timeout, this, [this, s] { pump(*s); });
        m_serverNames << name;
        m_servers.emplace(name, std::move(server));
    }
}

Forwarder::~Forwarder()
{
    QString error;
    flush(&error);
    if (m_store)
        m_store->flush(&error);
    // The replies go before the servers they point to, without answering.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        reply->disconnect(this);
    delete m_network;
}

bool Forwarder::open(QString *error)
{
    if (!m_settings.archive.isEmpty()) {
        m_archiveQueue = std::make_unique<ArchiveForwardQueue>();
        if (!m_archiveQueue->open(m_settings.archive, m_settings.archiveStation, m_settings.station,
                                  m_serverNames, error)) {
            m_archiveQueue.reset();
            return false;
        }
        m_store = m_archiveQueue.get();
        m_collectTimer->start(m_settings.collectMs);
    } else {
        if (!m_queue.open(m_settings.queuePath, error))
            return false;
        m_store = &m_queue;
    }
    for (auto &entry : m_servers)
        pump(*entry.second);
    return true;
}

bool Forwarder::add(const RawFrame &frame)
{
    QString why;
    if (m_archiveQueue) {
        // Queued from the archive once committed: only counted here, without the form.
        if (!ForwardForm::forwardable(frame, &why) || m_broken) {
            ++m_tally.skipped;
            return false;
        }
        ++m_tally.queued;
        return true;
    }
    QByteArray body = ForwardForm::body(m_settings.station, frame, &why);
    if (body.isEmpty() || m_broken) {
        ++m_tally.skipped;
        return false;
    }
    ++m_tally.queued;
    m_unflushed.append(std::move(body));
    if (m_unflushed.size() >= m_settings.flushFrames) {
        QString error;
        flush(&error);
    } else if (!m_flushTimer->isActive()) {
        m_flushTimer->start(m_settings.flushMs);
    }
    return true;
}

bool Forwarder::flush(QString *error)
{
    m_flushTimer->stop();
    if (m_archiveQueue) {
        collect();
        return !m_broken;
    }
    if (m_unflushed.isEmpty() || !m_queue.isOpen())
        return true;
    // The answers first: one transaction less to wait for while frames come in.
    if (!m_queue.flush(error) || !m_queue.add(m_serverNames, m_unflushed, error)) {
        m_broken = true;
        m_tally.skipped += m_unflushed.size();
        m_unflushed.clear();
        fail(*error);
        return false;
    }
    m_unflushed.clear();
    for (auto &entry : m_servers)
        pump(*entry.second);
    return true;
}

QString Forwarder::queuePath() const
{
    return m_store ? m_store->place() : m_queue.path();
}

void Forwarder::collect()
{
    if (!m_archiveQueue || m_broken)
        return;
    qint64 added = 0;
    QString error;
    if (!m_archiveQueue->flush(&error) || !m_archiveQueue->collect(&added, &error)) {
        // A lock held a while by another writer, or a server gone: looked at again later.
        if (error != m_tally.lastError)
            fail(error);
        return;
    }
    if (added > 0) {
        for (auto &entry : m_servers)
            pump(*entry.second);
        emit progressed();
    }
}

qint64 Forwarder::pending() const
{
    qint64 n = m_unflushed.size() * qint64(m_servers.size());
    for (const QString &name : m_serverNames)
        n += m_store ? m_store->count(name) : 0;
    return n;
}

void Forwarder::fail(const QString &error)
{
    m_tally.lastError = error;
    emit message(QStringLiteral("forward: ") + error);
}

void Forwarder::pump(Server &server)
{
    if (m_broken || !m_store || server.waiting)
        return;
    const int window = server.probing ? 1 : qMax(1, m_settings.maxInFlight);
    while (server.inFlight < window) {
        if (server.ahead.empty()) {
            QList<QueuedFrame> read;
            QString error;
            if (!m_store->next(server.name, server.lastRead, readAhead, &read, &error)) {
                m_broken = true;
                fail(error);
                return;
            }
            if (read.isEmpty())
                return;
            server.lastRead = read.constLast().key;
            server.ahead.assign(std::make_move_iterator(read.begin()),
                                std::make_move_iterator(read.end()));
        }
        if (m_settings.maxPerSecond > 0) {
            const qint64 now = server.clock.nsecsElapsed();
            if (now < server.nextPostNs) {
                if (!server.rate.isActive())
                    server.rate.start(int((server.nextPostNs - now + 999999) / 1000000));
                return;
            }
            server.nextPostNs = qMax(now, server.nextPostNs) + 1000000000 / m_settings.maxPerSecond;
        }
        QueuedFrame frame = std::move(server.ahead.front());
        server.ahead.pop_front();
        post(server, frame);
    }
}

void Forwarder::post(Server &server, const QueuedFrame &frame)
{
    QNetworkRequest request(server.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray("quendal/" + m_settings.station.version.toUtf8()));
    request.setTransferTimeout(m_settings.transferTimeoutMs);
    QNetworkReply *reply = m_network->post(request, frame.body);
    ++server.inFlight;
    Server *s = &server;
    connect(reply, &QNetworkReply::finished, this,
            [this, s, reply, frame] { finished(*s, reply, frame); });
}

void Forwarder::finished(Server &server, QNetworkReply *reply, const QueuedFrame &frame)
{
    reply->deleteLater();
    --server.inFlight;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString answer = status == 0
        ? reply->errorString()
        : QStringLiteral("HTTP %1 %2")
              .arg(status)
              .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    const bool sent = status >= 200 && status < 300;
    const ForwardStore::Outcome outcome = status == 0 || status >= 500
        ? ForwardStore::Outcome::Failed
        : sent ? ForwardStore::Outcome::Sent
               : ForwardStore::Outcome::Refused;
    QString error;
    if (!m_store->settle(server.name, frame.key, outcome, answer, &error)) {
        m_broken = true;
        fail(error);
        return;
    }
    settled();
    if (outcome == ForwardStore::Outcome::Failed) {
        failed(server, frame, answer);
        return;
    }
    if (sent) {
        ++m_tally.sent;
        if (!server.waiting) {
            if (server.failing)
                emit message(
                    QStringLiteral("forward: %1: sending again").arg(server.url.toDisplayString()));
            server.failing = false;
            server.probing = false;
            server.backoffMs = 0;
        }
    } else {
        // A refusal says something about this frame, not about the server: the next frames
        // go on, and this one is not tried again.
        ++m_tally.refused;
        m_tally.lastError = answer;
        emit message(QStringLiteral("forward: %1: frame refused (%2): %3")
                         .arg(server.url.toDisplayString(), answer,
                              QString::fromUtf8(reply->readAll().left(200)).simplified()));
    }
    emit progressed();
    pump(server);
}

void Forwarder::settled()
{
    if (!m_settleTimer->isActive())
        m_settleTimer->start(m_settings.settleMs);
}

void Forwarder::failed(Server &server, const QueuedFrame &frame, const QString &error)
{
    ++m_tally.failures;
    m_tally.lastError = error;
    // Back to its place in the line, before the frames not posted yet.
    const auto at
        = std::lower_bound(server.ahead.begin(), server.ahead.end(), frame.key,
                           [](const QueuedFrame &queued, qint64 key) { return queued.key < key; });
    server.ahead.insert(at, frame);
    // The other requests in flight when a server fails often fail with it: one wait for
    // them all.
    if (server.waiting)
        return;
    server.backoffMs = server.backoffMs == 0 ? m_settings.backoffBaseMs
                                             : qMin(server.backoffMs * 2, m_settings.backoffMaxMs);
    if (!server.failing)
        emit message(QStringLiteral("forward: %1: %2; frames kept and tried again (waits "
                                    "doubling up to %3 s)")
                         .arg(server.url.toDisplayString(), error)
                         .arg(m_settings.backoffMaxMs / 1000));
    server.failing = true;
    server.probing = true;
    server.waiting = true;
    server.retry.start(server.backoffMs);
}

qint64 Forwarder::drain(int idleMs, int maxMs)
{
    QString error;
    flush(&error);
    if (pending() > 0 && !m_broken)
        run(idleMs, maxMs);
    // What the servers answered, in the queue before this returns.
    if (m_store && !m_store->flush(&error))
        fail(error);
    return pending();
}

void Forwarder::run(int idleMs, int maxMs)
{
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection progress = connect(this, &Forwarder::progressed, &loop, [&] {
        if (pending() == 0 || m_broken)
            loop.quit();
        else
            idle.start(idleMs);
    });
    idle.start(idleMs);
    if (maxMs > 0)
        limit.start(maxMs);
    loop.exec();
    disconnect(progress);
}
