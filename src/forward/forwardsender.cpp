// SPDX-License-Identifier: GPL-3.0-or-later
// One server's line: frames read from the store in order, posted a few at a time, and
// forgotten once the server has taken (2xx) or refused (400, 422) them.
#include "forwardsender.h"

#include "forwardcredentials.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {

// Frames read from the queue at a time.
constexpr int readAhead = 256;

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

} // namespace

ForwardSender::ForwardSender(const QUrl &url, const Settings &settings, Hooks hooks,
                             ForwardPoster *poster, ForwardTally *tally)
    : m_settings(settings), m_hooks(std::move(hooks)), m_poster(poster), m_tally(tally)
{
    const QUrl bare = ForwardCredentials::withoutCredentials(url);
    m_target = bare;
    m_name = bare.toString(QUrl::FullyEncoded);
    m_display = bare.toDisplayString();
    m_authorization = ForwardCredentials::authorization(url);
    m_retry.setSingleShot(true);
    m_rate.setSingleShot(true);
    m_clock.start();
    connect(&m_retry, &QTimer::timeout, this, [this] {
        m_waiting = false;
        pump();
    });
    connect(&m_rate, &QTimer::timeout, this, &ForwardSender::pump);
}

QString ForwardSender::nameFor(const QUrl &url)
{
    return ForwardCredentials::withoutCredentials(url).toString(QUrl::FullyEncoded);
}

void ForwardSender::reread()
{
    m_ahead.clear();
    m_lastRead = 0;
    pump();
}

void ForwardSender::pump()
{
    ForwardStore *store = m_hooks.store();
    if (!store || m_waiting)
        return;
    const int window = m_probing ? 1 : qMax(1, m_settings.maxInFlight);
    while (m_inFlight < window) {
        if (m_ahead.empty()) {
            QList<QueuedFrame> read;
            QString error;
            if (!store->next(m_name, m_lastRead, readAhead, &read, &error)) {
                m_hooks.storeFailed(error);
                return;
            }
            if (read.isEmpty())
                return;
            m_lastRead = read.constLast().key;
            m_ahead.assign(std::make_move_iterator(read.begin()),
                           std::make_move_iterator(read.end()));
        }
        if (m_settings.maxPerSecond > 0) {
            const qint64 now = m_clock.nsecsElapsed();
            if (now < m_nextPostNs) {
                if (!m_rate.isActive())
                    m_rate.start(int((m_nextPostNs - now + 999999) / 1000000));
                return;
            }
            m_nextPostNs = qMax(now, m_nextPostNs) + 1000000000 / m_settings.maxPerSecond;
        }
        QueuedFrame frame = std::move(m_ahead.front());
        m_ahead.pop_front();
        // Read again after the queue was opened anew, and still on its way.
        if (m_posted.contains(frame.key))
            continue;
        post(frame);
    }
}

void ForwardSender::post(const QueuedFrame &frame, bool upgraded)
{
    Exchange exchange;
    exchange.frame = frame;
    exchange.target = m_target;
    exchange.upgraded = upgraded;
    ++m_inFlight;
    m_posted.insert(frame.key);
    m_poster->post(
        m_target, frame.body, m_authorization,
        [this, exchange](const ForwardPoster::Answer &answer) { finished(answer, exchange); });
}

void ForwardSender::finished(const ForwardPoster::Answer &answered, const Exchange &exchange)
{
    --m_inFlight;
    m_posted.remove(exchange.frame.key);
    const ForwardAnswer::Reply &answer = answered.reply;
    const ForwardAnswer::Verdict verdict
        = ForwardAnswer::judge(exchange.target, answer, QDateTime::currentDateTimeUtc());
    const QueuedFrame &frame = exchange.frame;

    if (verdict.kind == ForwardAnswer::Kind::Upgrade && !exchange.upgraded) {
        if (!m_upgradeSaid)
            emit message(QStringLiteral("forward: %1 moved to %2 (%3): its frames are posted "
                                        "there; give that address to skip the redirect")
                             .arg(m_display, verdict.upgrade.toDisplayString(), verdict.answer));
        m_upgradeSaid = true;
        m_target = verdict.upgrade;
        post(frame, true);
        return;
    }
    using Outcome = ForwardStore::Outcome;
    const Outcome outcome = verdict.kind == ForwardAnswer::Kind::Sent ? Outcome::Sent
        : verdict.kind == ForwardAnswer::Kind::Refused                ? Outcome::Refused
                                                                      : Outcome::Failed;
    m_hooks.settle(m_name, frame.key, outcome, verdict.answer);
    switch (verdict.kind) {
    case ForwardAnswer::Kind::Retry:
        failed(frame, verdict);
        return;
    case ForwardAnswer::Kind::Held:
    case ForwardAnswer::Kind::Upgrade: // a second redirect: not followed
        hold(frame, verdict);
        return;
    case ForwardAnswer::Kind::Sent:
        ++m_tally->sent;
        if (!m_waiting) {
            if (m_failing)
                emit message(QStringLiteral("forward: %1: sending again").arg(m_display));
            // This server's failure is over: not shown as the last error any more (another
            // server's, or a refusal since, stays).
            if (m_failing && m_tally->lastError == m_failure)
                m_tally->lastError.clear();
            m_failing = false;
            m_probing = false;
            m_backoffMs = 0;
            m_failure.clear();
            if (!m_heldAnswer.isEmpty()) {
                m_heldAnswer.clear();
                emit heldChanged();
            }
        }
        break;
    case ForwardAnswer::Kind::Refused:
        // A refusal says something about this frame, not about the server: the next frames
        // go on, and this one is not tried again.
        ++m_tally->refused;
        m_tally->lastError = verdict.answer;
        emit message(
            QStringLiteral("forward: %1: frame refused (%2): %3")
                .arg(m_display, verdict.answer, QString::fromUtf8(answered.head).simplified()));
        break;
    }
    emit progressed();
    pump();
}

void ForwardSender::putBack(const QueuedFrame &frame)
{
    // Back to its place in the line, before the frames not posted yet.
    const auto at
        = std::lower_bound(m_ahead.begin(), m_ahead.end(), frame.key,
                           [](const QueuedFrame &queued, qint64 key) { return queued.key < key; });
    m_ahead.insert(at, frame);
}

void ForwardSender::failed(const QueuedFrame &frame, const ForwardAnswer::Verdict &verdict)
{
    ++m_tally->failures;
    m_tally->lastError = verdict.answer;
    putBack(frame);
    // The other requests in flight when a server fails often fail with it: one wait for
    // them all.
    if (m_waiting)
        return;
    m_backoffMs = m_backoffMs == 0 ? m_settings.backoffBaseMs
                                   : qMin(m_backoffMs * 2, m_settings.backoffMaxMs);
    qint64 wait = m_backoffMs;
    QString asked;
    if (verdict.retryAfterMs >= 0) {
        const qint64 retryAfter = qMin<qint64>(verdict.retryAfterMs, m_settings.maxRetryAfterMs);
        wait = qMax(wait, retryAfter);
        asked = QStringLiteral(", the server asks to wait %1").arg(duration(retryAfter));
    }
    if (!m_failing || m_failure != verdict.answer)
        emit message(QStringLiteral("forward: %1: %2; frames kept and tried again (waits "
                                    "doubling up to %3%4)")
                         .arg(m_display, verdict.answer, duration(m_settings.backoffMaxMs), asked));
    m_failure = verdict.answer;
    m_failing = true;
    m_probing = true;
    m_waiting = true;
    m_retry.start(int(qMin<qint64>(wait, std::numeric_limits<int>::max())));
}

void ForwardSender::hold(const QueuedFrame &frame, const ForwardAnswer::Verdict &verdict)
{
    ++m_tally->failures;
    m_tally->lastError = verdict.answer;
    putBack(frame);
    if (m_heldAnswer != verdict.answer) {
        m_heldLine
            = QStringLiteral("%1 answers %2: %3; its frames are kept, and it is "
                             "tried again every %4")
                  .arg(m_display, verdict.answer, verdict.advice, duration(m_settings.holdMs));
        emit message(QStringLiteral("forward: ") + m_heldLine);
        m_heldAnswer = verdict.answer;
        emit heldChanged();
    }
    m_failure = verdict.answer;
    m_failing = true;
    m_probing = true;
    // Held, even over a shorter back-off already running.
    m_waiting = true;
    m_retry.start(m_settings.holdMs);
}
