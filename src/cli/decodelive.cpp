// SPDX-License-Identifier: GPL-3.0-or-later
// A live run: frames from a KISS link until SIGINT or SIGTERM, each written at once, with
// a status line.
#include "decoderun.h"

#include "outputbuffer.h"
#include "stopsignals.h"

#include <QSocketNotifier>
#include <QTimer>

using namespace DecodeRunLimits;

void DecodeRun::showStatus(bool force)
{
    QString text = m_link->state() == KissLink::State::Waiting
        ? QStringLiteral("waiting for %1").arg(m_link->targetText())
        : m_link->stateText();
    text += QStringLiteral(", %1 frames").arg(m_tally.decoded);
    if (m_lastReceptionMs >= 0) {
        char utc[32];
        const int n = formatUtc(m_lastReceptionMs, utc);
        text += QStringLiteral(", last at ") + QString::fromLatin1(utc, n);
    }
    m_console.status(text, force);
}

int DecodeRun::execLive()
{
    QString error;
    if (!openLiveArchive() || !openForwarder() || !m_outputs.open(&error)) {
        if (!error.isEmpty())
            fail(error);
        return 2;
    }
    for (const QString &warning : m_outputs.warnings())
        m_console.warn(warning);
    KissLink link(*this);
    const bool tcp = !m_options.kissTcp.isEmpty();
    if (!(tcp ? link.setTcp(m_options.kissTcp, &error)
              : link.setSerial(m_options.kissSerial, &error))) {
        fail(error);
        return 2;
    }
    link.setKeepBadEscapes(m_options.keepBadEscapes);
    m_input = link.targetText();
    m_outputs.beginInput(tcp ? m_options.kissTcp : m_options.kissSerial);

    StopSignals stop;
    if (!stop.isOpen()) {
        fail(QStringLiteral("cannot watch for SIGINT and SIGTERM: ")
             + QString::fromLocal8Bit(std::strerror(errno)));
        return 2;
    }
    QEventLoop loop;
    m_loop = &loop;
    m_link = &link;
    QSocketNotifier notifier(stop.readFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    bool announced = false;
    QObject::connect(&link, &KissLink::stateChanged, &loop, [&](KissLink::State state) {
        switch (state) {
        case KissLink::State::Connecting:
            // Retries are said by the waiting line before them.
            if (!announced)
                m_console.info(link.stateText());
            announced = true;
            break;
        case KissLink::State::Connected:
        case KissLink::State::Waiting:
            m_console.info(link.stateText());
            break;
        case KissLink::State::Idle:
            return;
        }
        showStatus(true);
    });
    // The status line also follows a link that stays quiet.
    QTimer statusTimer;
    QObject::connect(&statusTimer, &QTimer::timeout, &loop, [this] { showStatus(true); });
    m_console.enableStatus();
    statusTimer.start(1000);

    link.start();
    if (!m_failed)
        loop.exec();
    statusTimer.stop();
    link.stop();
    m_link = nullptr;
    m_loop = nullptr;
    // The archive first: the forwarding queue in it takes the frames it has committed.
    finishLiveArchive();
    finishForwarding();
    return closeAndReport() ? 0 : 2;
}
