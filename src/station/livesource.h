// SPDX-License-Identifier: GPL-3.0-or-later
// The station's live source: a KISS link over TCP or a serial line, started again while it
// cannot connect. Its frames and its state (in the window's language) go out as signals;
// the source panel shows and edits it, the live feed keeps what it hands on.
#pragma once

#include "decodedframe.h"

#include <QObject>

#include <memory>

class LiveSource : public QObject
{
    Q_OBJECT

public:
    explicit LiveSource(QObject *parent = nullptr);
    ~LiveSource() override;

    // True when the capture library has the live link (built in).
    static bool hasLiveLink();

    // Starts the link to the target (a running one stops first).
    void startTcp(const QString &host, quint16 port);
    void startSerial(const QString &device, qint32 baud);
    // False when no link was running.
    bool stop();
    bool isRunning() const { return m_live != nullptr; }

signals:
    // What the running link hands on, as it comes.
    void frameReceived(const RawFrame &raw, const QString &input);
    void frameDropped(const QString &what);
    void stateChanged(const QString &text);

private:
    struct Live;
    void started();

    std::unique_ptr<Live> m_live;
};
