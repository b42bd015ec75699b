// SPDX-License-Identifier: GPL-3.0-or-later
// The live feed: frames from a live link, kept in the station's store at once, decoded
// once, and handed on in batches of a tenth of a second to the table, the state panel,
// the plots, the alarms and the status bar, so that a fast link repaints the window ten
// times a second, not once per frame.
#pragma once

#include "framestore.h"

#include <QList>
#include <QObject>

class QTimer;

class LiveFeed : public QObject
{
    Q_OBJECT

public:
    explicit LiveFeed(QObject *parent = nullptr);

    // Where frames are kept as they come (not owned).
    void setStore(FrameStore *store) { m_store = store; }
    FrameStore *store() const { return m_store; }
    // The station's name written with each frame.
    void setStation(const QString &station) { m_station = station; }

    // A frame from a live source: kept, decoded, and handed on with the others of the
    // same tenth of a second. Returns the frame as kept (valid until the next call).
    const StoredFrame &receive(const RawFrame &raw, const QString &input);
    // Hands on the frames received and not handed on yet, at once.
    void flush();

    qint64 received() const { return m_received; }
    bool hasPending() const { return !m_pending.isEmpty(); }

signals:
    // Frames received, in the order they came, each decoded once.
    void framesArrived(const QList<LiveFrame> &frames);
    // A frame could not be kept in the store.
    void storeFailed(const QString &error);

private:
    FrameStore *m_store = nullptr;
    QString m_station;
    QList<LiveFrame> m_pending;
    QTimer *m_timer;
    qint64 m_received = 0;
    qint64 m_position = 0;
};
