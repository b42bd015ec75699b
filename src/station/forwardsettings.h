// SPDX-License-Identifier: GPL-3.0-or-later
// What the station needs to forward its frames to telemetry servers: the servers, the
// satellite's NORAD number, the station's callsign and place; remembered with QSettings
// ("forward/..."), checked before forwarding is turned on.
#pragma once

#include <QSettings>
#include <QStringList>

struct ForwardSettings
{
    bool enabled = false;
    QStringList servers;
    int noradId = 0;
    QString callsign;
    bool hasPosition = false;
    double latitude = 0; // decimal degrees, north positive
    double longitude = 0; // decimal degrees, east positive
    int maxPerSecond = 20; // requests a second per server; 0: no bound

    static ForwardSettings load(const QSettings &settings);
    void save(QSettings &settings) const;

    // Why these settings cannot forward (one sentence per problem), empty when they can.
    QStringList problems() const;

    // Each check, also for the command line: empty when right.
    static QString urlProblem(const QString &text);
    static QString callsignProblem(const QString &text);
    // "48.8566,2.3522": latitude, longitude in decimal degrees.
    static bool parsePosition(const QString &text, double *latitude, double *longitude);
};
