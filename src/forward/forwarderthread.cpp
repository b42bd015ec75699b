// SPDX-License-Identifier: GPL-3.0-or-later
#include "forwarderthread.h"

#include <QMetaObject>
#include <QTimer>

namespace {

// How often the state shown is brought up to date.
constexpr int refreshMs = 200;

} // namespace

ForwarderThread::ForwarderThread(const Forwarder::Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_thread.setObjectName(QStringLiteral("forwarder"));
}

ForwarderThread::~ForwarderThread()
{
    finish(0, 0);
}

bool ForwarderThread::start(QString *error)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    m_running = true;
    bool opened = false;
    QMetaObject::invokeMethod(
        m_context,
        [this, &opened, error] {
            m_forwarder = new Forwarder(m_settings);
            connect(m_forwarder, &Forwarder::message, this, &ForwarderThread::message);
            opened = m_forwarder->open(error);
            if (!opened) {
                delete m_forwarder;
                m_forwarder = nullptr;
                return;
            }
            auto *timer = new QTimer(m_context);
            connect(timer, &QTimer::timeout, m_context, [this] { refresh(); });
            timer->start(refreshMs);
            refresh();
        },
        Qt::BlockingQueuedConnection);
    if (!opened)
        finish(0, 0);
    return opened;
}

void ForwarderThread::add(const RawFrame &frame)
{
    if (!m_running)
        return;
    QMutexLocker lock(&m_mutex);
    m_inbox.append(frame);
    if (m_settings.queueAtOnce && m_settings.archive.isEmpty()) {
        // Queued before the caller writes the frame anywhere else.
        lock.unlock();
        QMetaObject::invokeMethod(
            m_context, [this] { drain(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (!m_drainPosted) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(m_context, [this] { drain(); });
    }
}

void ForwarderThread::drain()
{
    QList<RawFrame> frames;
    {
        QMutexLocker lock(&m_mutex);
        frames.swap(m_inbox);
        m_drainPosted = false;
    }
    if (!m_forwarder)
        return;
    for (const RawFrame &frame : std::as_const(frames))
        m_forwarder->add(frame);
}

ForwarderThread::Status ForwarderThread::status() const
{
    QMutexLocker lock(&m_mutex);
    return m_status;
}

void ForwarderThread::refresh()
{
    if (!m_forwarder)
        return;
    Status now;
    now.tally = m_forwarder->tally();
    now.pending = m_forwarder->pending();
    now.place = m_forwarder->queuePath();
    {
        QMutexLocker lock(&m_mutex);
        const Forwarder::Tally &was = m_status.tally;
        if (was.queued == now.tally.queued && was.sent == now.tally.sent
            && was.refused == now.tally.refused && was.failures == now.tally.failures
            && was.skipped == now.tally.skipped && was.lastError == now.tally.lastError
            && m_status.pending == now.pending && m_status.place == now.place)
            return;
        m_status = now;
    }
    emit changed();
}

ForwarderThread::Status ForwarderThread::finish(int idleMs, int maxMs)
{
    if (m_running) {
        QMetaObject::invokeMethod(
            m_context,
            [this, idleMs, maxMs] {
                drain();
                if (m_forwarder) {
                    if (idleMs > 0)
                        m_forwarder->drain(idleMs, maxMs);
                    refresh();
                    delete m_forwarder;
                    m_forwarder = nullptr;
                }
                delete m_context;
                m_context = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        m_running = false;
    }
    return status();
}
