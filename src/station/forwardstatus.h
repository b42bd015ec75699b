// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding state in the status bar: frames waiting, sent and refused, and the last
// error; or why forwarding is stopped. Hidden while forwarding is off.
#pragma once

#include "forwarderthread.h"

#include <QLabel>

class ForwardStatusWidget : public QLabel
{
    Q_OBJECT
public:
    explicit ForwardStatusWidget(QWidget *parent = nullptr);

    void showStatus(const ForwarderThread::Status &status);
    void showStopped(const QString &why);
    void showOff();
};
