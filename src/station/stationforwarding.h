// SPDX-License-Identifier: GPL-3.0-or-later
// The station's forwarding: its settings (remembered, or given on the command line), the
// forwarder on its own thread fed with each live frame, and its status widget. With an
// archive the queue is the archive's table, else a queue file of its own.
#pragma once

#include "forwardsettings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

struct RawFrame;
class ForwarderThread;
class ForwardStatusWidget;
class QTimer;
class QWidget;

class StationForwarding : public QObject
{
    Q_OBJECT
public:
    // `archive`: where the station writes its frames (empty: nowhere); `station`: the name
    // its receptions are written with.
    StationForwarding(const QString &archive, const QString &station, QObject *parent = nullptr);
    ~StationForwarding() override;

    ForwardStatusWidget *statusWidget() const { return m_status.data(); }
    const ForwardSettings &settings() const { return m_settings; }
    ForwarderThread *forwarder() const { return m_thread.get(); }

    // Starts (or stops) forwarding as the settings say; false with `error` when it cannot.
    // With an archive, forwarding starts once `archiveReady` says the station's writer has
    // it open, and is tried again while the archive is locked or out of reach.
    bool apply(const ForwardSettings &settings, QString *error);
    void setArchiveReady(std::function<bool()> ready) { m_archiveReady = std::move(ready); }
    // The settings dialog; accepted settings are remembered and applied.
    void configure(QWidget *parent);

    // A live frame (from the receiving thread).
    void add(const RawFrame &frame);

private:
    void stop();
    bool start(QString *error);

    QString m_archive;
    QString m_station;
    ForwardSettings m_settings;
    std::unique_ptr<ForwarderThread> m_thread;
    std::function<bool()> m_archiveReady;
    QTimer *m_startLater;
    // Owned by the status bar once placed there, which may go first.
    QPointer<ForwardStatusWidget> m_status;
};
