// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarder: the queue opened (a file of its own or the archive's table), the frames
// taken written to it, tried again while it fails; each server's line its own sender's.
#include "forwarder.h"

#include "version.h"

#include "archiveforwardqueue.h"
#include "archivetarget.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLockFile>
#include <QTimer>

#include <memory>

namespace {

// Frames that wait in memory while the queue file cannot be written (a few MB).
constexpr int maxUnflushed = 20000;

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
    const ForwardSender::Settings sending {m_settings.maxInFlight,   m_settings.maxPerSecond,
                                           m_settings.backoffBaseMs, m_settings.backoffMaxMs,
                                           m_settings.holdMs,        m_settings.maxRetryAfterMs};
    ForwardSender::Hooks hooks;
    hooks.store = [this]() -> ForwardStore * {
        return storeFailing() ? nullptr : m_store;
    };
    hooks.settle = [this](const QString &server, qint64 key, ForwardStore::Outcome outcome,
                          const QString &why) {
        settle(server, key, outcome, why);
    };
    hooks.storeFailed = [this](const QString &error) {
        storeFailed(error);
    };
    for (const QUrl &url : m_settings.servers) {
        const QString name = ForwardSender::nameFor(url);
        if (m_servers.count(name) > 0)
            continue; // each frame once per server, however often it is named
        auto server = std::make_unique<ForwardSender>(url, sending, hooks, m_poster, &m_tally);
        connect(server.get(), &ForwardSender::message, this, &Forwarder::message);
        connect(server.get(), &ForwardSender::progressed, this, &Forwarder::progressed);
        connect(server.get(), &ForwardSender::heldChanged, this, &Forwarder::refreshHeld);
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
    for (auto &entry : m_servers)
        entry.second->reread();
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
    pumpAll();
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
    pumpAll();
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
        pumpAll();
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

void Forwarder::pumpAll()
{
    for (auto &entry : m_servers)
        entry.second->pump();
}

void Forwarder::settle(const QString &server, qint64 key, ForwardStore::Outcome outcome,
                       const QString &why)
{
    QString error;
    // Held in memory by both stores: a failure to write it comes with their flush. Without
    // a store (the archive's connection being opened again), held here until it is open.
    if (!m_store)
        m_unsettled.append({server, key, outcome, why});
    else if (!m_store->settle(server, key, outcome, why, &error))
        storeFailed(error);
    if (!m_settleTimer->isActive())
        m_settleTimer->start(m_settings.settleMs);
}

void Forwarder::refreshHeld()
{
    QStringList lines;
    for (const QString &name : std::as_const(m_serverNames)) {
        const ForwardSender &s = *m_servers.at(name);
        if (s.held())
            lines << s.heldLine();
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
