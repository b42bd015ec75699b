// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarder: each server's frames read from the queue in order, posted a few at a
// time, and forgotten once the server has taken (2xx) or refused (400, 422) them.
#include "forwarder.h"

#include "version.h"

#include "archiveforwardqueue.h"
#include "archivetarget.h"
#include "forwardcredentials.h"

#include <QEventLoop>
#include <QLockFile>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

namespace {

// Frames read from the queue at a time, per server.
constexpr int readAhead = 256;

// Frames that wait in memory while the queue file cannot be written (a few MB).
constexpr int maxUnflushed = 20000;

// "5 minutes", "30 s", "250 ms".
QString duration(qint64 ms)
{
    if (ms >= 60000 && ms % 60000 == 0)
        return ms == 60000 ? QStringLiteral("minute")
                           : QStringLiteral("%1 minutes").arg(ms / 60000);
    if (ms >= 1000 && ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

// For the tests of the programs only: "backoff base,backoff max,hold,request timeout,idle"
// in milliseconds, so that a test waits tenths of seconds where a user waits minutes.
void applyTestTimes(Forwarder::Settings *settings)
{
    const QList<QByteArray> times = qgetenv("QUENDAL_FORWARD_TEST_TIMES").split(',');
    if (times.size() != 5)
        return;
    int *fields[] = {&settings->backoffBaseMs, &settings->backoffMaxMs, &settings->holdMs,
                     &settings->requestTimeoutMs, &settings->drainIdleMs};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        const int ms = times.at(i).toInt(&ok);
        if (ok && ms > 0)
            *fields[i] = ms;
    }
}

} // namespace

// One post in flight: the frame, and where it went.
struct Forwarder::Exchange
{
    QueuedFrame frame;
    QUrl target;
    bool upgraded = false; // posted after a redirect to https
};

struct Forwarder::Server
{
    QUrl url;
    QString name; // the queue's key for it: the URL without credentials
    QString display; // the same for messages
    QUrl target; // where the posts go: the URL, or the https address it moved to
    QByteArray authorization; // the Authorization header, or empty
    // Read from the queue and not posted yet, in the queue's order: the frames that failed
    // go back to their place at its head.
    std::deque<QueuedFrame> ahead;
    qint64 lastRead = 0; // the key of the last frame read
    int inFlight = 0;
    QSet<qint64> posted; // the keys in flight
    int backoffMs = 0; // the last wait after a failure, 0 after a success
    bool waiting = false; // for the retry timer
    bool probing = false; // after a wait: one request at a time until one is taken
    bool failing = false; // a failure has been said and no success since
    bool upgradeSaid = false;
    QString heldAnswer; // the answer that holds the server, empty when not held
    QString heldLine;
    QString failure; // the failure last said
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
    applyTestTimes(&settings);
    return settings;
}

Forwarder::Forwarder(const Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_createdMs(QDateTime::currentMSecsSinceEpoch())
{
    m_poster = new ForwardPoster({QByteArray("quendal/" + m_settings.station.version.toUtf8()),
                                  m_settings.transferTimeoutMs, m_settings.requestTimeoutMs,
                                  m_settings.maxReplyBytes},
                                 this);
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
        if (m_store && !storeFailing() && !m_store->flush(&error))
            storeFailed(error); // kept in memory and written once the queue works again
    });
    m_storeRetry = new QTimer(this);
    m_storeRetry->setSingleShot(true);
    connect(m_storeRetry, &QTimer::timeout, this, &Forwarder::retryStore);
    m_collectTimer = new QTimer(this);
    connect(m_collectTimer, &QTimer::timeout, this, &Forwarder::collect);
    for (const QUrl &url : m_settings.servers) {
        const QUrl bare = ForwardCredentials::withoutCredentials(url);
        const QString name = bare.toString(QUrl::FullyEncoded);
        if (m_servers.count(name) > 0)
            continue; // each frame once per server, however often it is named
        auto server = std::make_unique<Server>();
        server->url = bare;
        server->target = bare;
        server->name = name;
        server->display = bare.toDisplayString();
        server->authorization = ForwardCredentials::authorization(url);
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
    spill();
    // The requests go before the servers they point to, without answering.
    delete m_poster;
}

bool Forwarder::open(QString *error)
{
    // "nanN" is no place: the settings are checked before, this is the last word.
    if (ForwardForm::positionProblem(m_settings.station.latitude, m_settings.station.longitude,
                                     error))
        return false;
    if (openStore(error))
        return true;
    // A queue file named by the caller and held by another program, or a backlog that
    // cannot be recorded: the caller's to say.
    if (m_settings.backlog.enabled
        || (m_settings.archive.isEmpty() && !m_settings.queuePath.isEmpty() && m_queue.wasHeld()))
        return false;
    // Anything else (the archive locked or down, a queue that cannot be written) is tried
    // again while the frames are taken: forwarding never keeps the program from receiving.
    storeFailed(*error);
    return true;
}

bool Forwarder::openStore(QString *error)
{
    if (m_settings.backlog.enabled) {
        auto queue = std::make_unique<ArchiveForwardQueue>();
        if (!queue->openBacklog(m_settings.archive, m_settings.backlog, m_settings.station,
                                m_serverNames, error))
            return false;
        m_archiveQueue = std::move(queue);
        m_store = m_archiveQueue.get();
    } else if (!m_settings.archive.isEmpty()) {
        // One forwarder per archive and station: a second would post every frame again.
        if (!m_archiveLock
            && !(m_archiveLock = ArchiveForwardQueue::lockStation(
                     m_settings.archive, m_settings.archiveStation, error)))
            return false;
        auto queue = std::make_unique<ArchiveForwardQueue>();
        // Opened late (the archive was locked or down): the frames since the start count.
        std::optional<qint64> since;
        if (m_storeWaitMs > 0)
            since = m_createdMs;
        if (!queue->open(m_settings.archive, m_settings.archiveStation, m_settings.station,
                         m_serverNames, error, since))
            return false;
        m_archiveQueue = std::move(queue);
        m_store = m_archiveQueue.get();
        m_collectTimer->start(m_settings.collectMs);
    } else {
        if (!m_queue.open(m_settings.queuePath, error))
            return false;
        m_store = &m_queue;
        QStringList notes;
        if (!m_queue.notice().isEmpty())
            notes << m_queue.notice();
        // What other runs left in queue files of their own, sent by this one.
        if (m_settings.queuePath.isEmpty() && !m_queue.adoptOthers(m_serverNames, &notes, error))
            return false;
        for (const QString &note : std::as_const(notes))
            emit message(QStringLiteral("forward: ") + note);
    }
    // The answers that came meanwhile, then each server's line read anew from the queue
    // (the frames still on their way are not posted twice).
    for (const Unsettled &u : std::as_const(m_unsettled))
        m_store->settle(u.server, u.key, u.outcome, u.why, error);
    m_unsettled.clear();
    for (auto &entry : m_servers) {
        entry.second->ahead.clear();
        entry.second->lastRead = 0;
        pump(*entry.second);
    }
    return true;
}

void Forwarder::storeFailed(const QString &error)
{
    if (error != m_storeFailure)
        emit message(
            QStringLiteral("forward: %1 (tried again, waits doubling up to 8 s)").arg(error));
    m_storeFailure = error;
    m_tally.lastError = error;
    // As the archive's own writes: 0.25 s, doubling up to 8 s.
    m_storeWaitMs = m_storeWaitMs == 0 ? 250 : qMin(m_storeWaitMs * 2, 8000);
    m_storeRetry->start(m_storeWaitMs);
}

void Forwarder::storeWorks()
{
    if (m_storeFailure.isEmpty())
        return;
    emit message(QStringLiteral("forward: %1: the forwarding queue works again").arg(queuePath()));
    if (m_tally.lastError == m_storeFailure)
        m_tally.lastError.clear();
    m_storeFailure.clear();
    m_storeWaitMs = 0;
}

void Forwarder::retryStore()
{
    QString error;
    if (!m_store && !openStore(&error))
        return storeFailed(error);
    if (m_archiveQueue) {
        qint64 added = 0;
        if (!m_archiveQueue->flush(&error) || !m_archiveQueue->collect(&added, &error)) {
            // A connection that failed may not come back (a server restarted): a new one.
            m_collectTimer->stop();
            m_store = nullptr;
            m_archiveQueue.reset();
            return storeFailed(error);
        }
    } else if (!m_store->flush(&error) || !writeUnflushed(&error)) {
        return storeFailed(error);
    }
    storeWorks();
    for (auto &entry : m_servers)
        pump(*entry.second);
    emit progressed();
}

bool Forwarder::writeUnflushed(QString *error)
{
    if (m_unflushed.isEmpty())
        return true;
    // The answers first: one transaction less to wait for while frames come in.
    if (!m_queue.flush(error) || !m_queue.add(m_serverNames, m_unflushed, error))
        return false;
    m_unflushed.clear();
    return true;
}

void Forwarder::spill()
{
    if (m_unflushed.isEmpty() || !m_settings.archive.isEmpty())
        return;
    // The queue still fails at the end: the frames into another queue file of the folder,
    // which the next run takes over.
    ForwardQueue spare;
    QString error;
    if (m_settings.queuePath.isEmpty() && spare.open(QString(), &error)
        && spare.add(m_serverNames, m_unflushed, &error)) {
        emit message(QStringLiteral("forward: %1 frames kept in %2 (%3)")
                         .arg(m_unflushed.size())
                         .arg(spare.path(), m_storeFailure));
        m_spilled += m_unflushed.size() * qint64(m_servers.size());
        m_unflushed.clear();
        return;
    }
    emit message(QStringLiteral("forward: %1 frames lost: %2")
                     .arg(m_unflushed.size())
                     .arg(error.isEmpty() ? m_storeFailure : error));
    m_unflushed.clear();
}

bool Forwarder::add(const RawFrame &frame)
{
    QString why;
    // With an archive (open or not yet), queued from it once committed: only counted here,
    // without the form.
    if (!m_settings.archive.isEmpty()) {
        if (!ForwardForm::forwardable(frame, &why)) {
            skip(why);
            return false;
        }
        ++m_tally.queued;
        return true;
    }
    QByteArray body = ForwardForm::body(m_settings.station, frame, &why);
    if (body.isEmpty()) {
        skip(why);
        return false;
    }
    // While the queue cannot be written, frames wait in memory up to a bound.
    if (m_unflushed.size() >= maxUnflushed) {
        skip(QStringLiteral("the forwarding queue failed (%1), and %2 frames already wait in "
                            "memory")
                 .arg(m_storeFailure)
                 .arg(maxUnflushed));
        return false;
    }
    ++m_tally.queued;
    m_unflushed.append(std::move(body));
    if (m_settings.queueAtOnce || m_unflushed.size() >= m_settings.flushFrames) {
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
    if (!m_settings.archive.isEmpty()) {
        collect();
        return m_storeFailure.isEmpty();
    }
    if (m_unflushed.isEmpty())
        return true;
    if (!m_store || storeFailing()) {
        *error = m_storeFailure;
        return false;
    }
    if (!writeUnflushed(error)) {
        storeFailed(*error);
        return false;
    }
    storeWorks();
    for (auto &entry : m_servers)
        pump(*entry.second);
    return true;
}

QString Forwarder::queuePath() const
{
    if (m_store)
        return m_store->place();
    return m_settings.archive.isEmpty()
        ? m_queue.path()
        : maskedArchiveTarget(m_settings.archive) + QStringLiteral(" (table forwarded)");
}

void Forwarder::collect()
{
    if (!m_archiveQueue || storeFailing())
        return;
    qint64 added = 0;
    QString error;
    if (!m_archiveQueue->flush(&error) || !m_archiveQueue->collect(&added, &error)) {
        // A lock held a while by another writer, or a server gone: looked at again later.
        storeFailed(error);
        return;
    }
    storeWorks();
    if (added > 0) {
        for (auto &entry : m_servers)
            pump(*entry.second);
        emit progressed();
    }
}

qint64 Forwarder::pending() const
{
    qint64 n = (m_unflushed.size() * qint64(m_servers.size())) + m_spilled;
    for (const QString &name : m_serverNames)
        n += m_store ? m_store->count(name) : 0;
    return n;
}

void Forwarder::skip(const QString &why)
{
    ++m_tally.skipped;
    // Said once when it first happens (a frame the program itself cannot forward); the
    // count at the end.
    if (m_tally.skippedWhy[why]++ == 0 && why.startsWith(QLatin1String("reception time")))
        emit message(QStringLiteral("forward: frame not sent: %1").arg(why));
}

void Forwarder::pump(Server &server)
{
    if (!m_store || storeFailing() || server.waiting)
        return;
    const int window = server.probing ? 1 : qMax(1, m_settings.maxInFlight);
    while (server.inFlight < window) {
        if (server.ahead.empty()) {
            QList<QueuedFrame> read;
            QString error;
            if (!m_store->next(server.name, server.lastRead, readAhead, &read, &error)) {
                storeFailed(error);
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
        // Read again after the queue was opened anew, and still on its way.
        if (server.posted.contains(frame.key))
            continue;
        post(server, frame);
    }
}

void Forwarder::post(Server &server, const QueuedFrame &frame, bool upgraded)
{
    Exchange exchange;
    exchange.frame = frame;
    exchange.target = server.target;
    exchange.upgraded = upgraded;
    ++server.inFlight;
    server.posted.insert(frame.key);
    Server *s = &server;
    m_poster->post(server.target, frame.body, server.authorization,
                   [this, s, exchange](const ForwardPoster::Answer &answer) {
                       finished(*s, answer, exchange);
                   });
}

void Forwarder::finished(Server &server, const ForwardPoster::Answer &answered,
                         const Exchange &exchange)
{
    --server.inFlight;
    server.posted.remove(exchange.frame.key);
    const ForwardAnswer::Reply &answer = answered.reply;
    const ForwardAnswer::Verdict verdict
        = ForwardAnswer::judge(exchange.target, answer, QDateTime::currentDateTimeUtc());
    const QueuedFrame &frame = exchange.frame;

    if (verdict.kind == ForwardAnswer::Kind::Upgrade && !exchange.upgraded) {
        if (!server.upgradeSaid)
            emit message(
                QStringLiteral("forward: %1 moved to %2 (%3): its frames are posted "
                               "there; give that address to skip the redirect")
                    .arg(server.display, verdict.upgrade.toDisplayString(), verdict.answer));
        server.upgradeSaid = true;
        server.target = verdict.upgrade;
        post(server, frame, true);
        return;
    }
    using Outcome = ForwardStore::Outcome;
    const Outcome outcome = verdict.kind == ForwardAnswer::Kind::Sent ? Outcome::Sent
        : verdict.kind == ForwardAnswer::Kind::Refused                ? Outcome::Refused
                                                                      : Outcome::Failed;
    QString error;
    // Held in memory by both stores: a failure to write it comes with their flush. Without
    // a store (the archive's connection being opened again), held here until it is open.
    if (!m_store)
        m_unsettled.append({server.name, frame.key, outcome, verdict.answer});
    else if (!m_store->settle(server.name, frame.key, outcome, verdict.answer, &error))
        storeFailed(error);
    settled();
    switch (verdict.kind) {
    case ForwardAnswer::Kind::Retry:
        failed(server, frame, verdict);
        return;
    case ForwardAnswer::Kind::Held:
    case ForwardAnswer::Kind::Upgrade: // a second redirect: not followed
        hold(server, frame, verdict);
        return;
    case ForwardAnswer::Kind::Sent:
        ++m_tally.sent;
        if (!server.waiting) {
            if (server.failing)
                emit message(QStringLiteral("forward: %1: sending again").arg(server.display));
            server.failing = false;
            server.probing = false;
            server.backoffMs = 0;
            server.failure.clear();
            if (!server.heldAnswer.isEmpty()) {
                server.heldAnswer.clear();
                refreshHeld();
            }
        }
        break;
    case ForwardAnswer::Kind::Refused:
        // A refusal says something about this frame, not about the server: the next frames
        // go on, and this one is not tried again.
        ++m_tally.refused;
        m_tally.lastError = verdict.answer;
        emit message(QStringLiteral("forward: %1: frame refused (%2): %3")
                         .arg(server.display, verdict.answer,
                              QString::fromUtf8(answered.head).simplified()));
        break;
    }
    emit progressed();
    pump(server);
}

void Forwarder::settled()
{
    if (!m_settleTimer->isActive())
        m_settleTimer->start(m_settings.settleMs);
}

void Forwarder::putBack(Server &server, const QueuedFrame &frame)
{
    // Back to its place in the line, before the frames not posted yet.
    const auto at
        = std::lower_bound(server.ahead.begin(), server.ahead.end(), frame.key,
                           [](const QueuedFrame &queued, qint64 key) { return queued.key < key; });
    server.ahead.insert(at, frame);
}

void Forwarder::failed(Server &server, const QueuedFrame &frame,
                       const ForwardAnswer::Verdict &verdict)
{
    ++m_tally.failures;
    m_tally.lastError = verdict.answer;
    putBack(server, frame);
    // The other requests in flight when a server fails often fail with it: one wait for
    // them all.
    if (server.waiting)
        return;
    server.backoffMs = server.backoffMs == 0 ? m_settings.backoffBaseMs
                                             : qMin(server.backoffMs * 2, m_settings.backoffMaxMs);
    qint64 wait = server.backoffMs;
    QString asked;
    if (verdict.retryAfterMs >= 0) {
        const qint64 retryAfter = qMin<qint64>(verdict.retryAfterMs, m_settings.maxRetryAfterMs);
        wait = qMax(wait, retryAfter);
        asked = QStringLiteral(", the server asks to wait %1").arg(duration(retryAfter));
    }
    if (!server.failing || server.failure != verdict.answer)
        emit message(
            QStringLiteral("forward: %1: %2; frames kept and tried again (waits "
                           "doubling up to %3%4)")
                .arg(server.display, verdict.answer, duration(m_settings.backoffMaxMs), asked));
    server.failure = verdict.answer;
    server.failing = true;
    server.probing = true;
    server.waiting = true;
    server.retry.start(int(qMin<qint64>(wait, std::numeric_limits<int>::max())));
}

void Forwarder::hold(Server &server, const QueuedFrame &frame,
                     const ForwardAnswer::Verdict &verdict)
{
    ++m_tally.failures;
    m_tally.lastError = verdict.answer;
    putBack(server, frame);
    if (server.heldAnswer != verdict.answer) {
        server.heldLine
            = QStringLiteral("%1 answers %2: %3; its frames are kept, and it is "
                             "tried again every %4")
                  .arg(server.display, verdict.answer, verdict.advice, duration(m_settings.holdMs));
        emit message(QStringLiteral("forward: ") + server.heldLine);
        server.heldAnswer = verdict.answer;
        refreshHeld();
    }
    server.failure = verdict.answer;
    server.failing = true;
    server.probing = true;
    // Held, even over a shorter back-off already running.
    server.waiting = true;
    server.retry.start(m_settings.holdMs);
}

void Forwarder::refreshHeld()
{
    QStringList lines;
    for (const QString &name : std::as_const(m_serverNames)) {
        const Server &s = *m_servers.at(name);
        if (!s.heldAnswer.isEmpty())
            lines << s.heldLine;
    }
    m_tally.held = lines.join(u'\n');
}

qint64 Forwarder::drain(int idleMs, int maxMs)
{
    if (m_settings.drainIdleMs > 0)
        idleMs = m_settings.drainIdleMs;
    QString error;
    flush(&error);
    if (pending() > 0)
        run(idleMs, maxMs);
    // What the servers answered, in the queue before this returns.
    if (m_store && !m_store->flush(&error))
        storeFailed(error);
    spill();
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
        if (pending() == 0)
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

bool Forwarder::storeFailing() const
{
    return m_storeRetry->isActive();
}
