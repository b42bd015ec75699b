// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP (a service stopped, Ctrl+C, a session or terminal closed)
// brought into the event loop, so that the station ends as when its window is closed.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Watches the signals for as long as this object lives (one at a time).
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    bool isOpen() const { return m_notifier != nullptr; }

    // The station is ending (its window closing): a signal from now on no longer waits
    // for the archive, what it has not taken stays in the spool.
    static void closing();
    // Whether one of the signals has come: the station ends unattended, with no dialog.
    static bool signalled();

signals:
    // On the thread that made this object, for the signals come since the last time.
    void quitRequested();

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
