// SPDX-License-Identifier: GPL-3.0-or-later
// What a forwarder did in this run, as the programs report it: kept by the forwarder, the
// answers counted by each server's sender.
#pragma once

#include <QMap>
#include <QString>

struct ForwardTally
{
    qint64 queued = 0; // taken by add() in this run
    qint64 skipped = 0; // not forwardable (no reception time, not hexadecimal, ...)
    QMap<QString, qint64> skippedWhy; // the same by reason
    qint64 sent = 0;
    qint64 refused = 0;
    qint64 failures = 0; // failed attempts, each retried
    QString lastError;
    QString held; // the servers held and why, one line each; empty when none is
};
