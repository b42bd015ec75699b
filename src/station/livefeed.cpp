// SPDX-License-Identifier: GPL-3.0-or-later
// The live feed's batching.
#include "livefeed.h"

#include <QTimer>

LiveFeed::LiveFeed(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &LiveFeed::flush);
}

void LiveFeed::receive(const RawFrame &raw, const QString &input)
{
    StoredFrame frame {raw, m_station, input, ++m_position};
    if (m_store && !m_store->append(frame))
        emit storeFailed(m_store->errorString());
    ++m_received;
    // Decoded here once: every consumer reads this value.
    m_pending.append({frame, decodeFrame(raw)});
    if (!m_timer->isActive())
        m_timer->start();
}

void LiveFeed::flush()
{
    m_timer->stop();
    if (m_pending.isEmpty())
        return;
    const QList<LiveFrame> frames = std::move(m_pending);
    m_pending.clear();
    emit framesArrived(frames);
}
