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

const StoredFrame &LiveFeed::receive(const RawFrame &raw, const QString &input)
{
    // Decoded here once: the store (and its archive) and every consumer read this value.
    LiveFrame live {StoredFrame {raw, m_station, input, ++m_position}, decodeFrame(raw)};
    if (m_store && !m_store->append(live.stored, live.decoded))
        emit storeFailed(m_store->errorString());
    ++m_received;
    m_pending.append(std::move(live));
    if (!m_timer->isActive())
        m_timer->start();
    return m_pending.constLast().stored;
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
