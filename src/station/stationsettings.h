// SPDX-License-Identifier: GPL-3.0-or-later
// The source the station opened last, remembered between sessions (the window's layout is
// windowlayout.h's; the source panel keeps its own fields).
#pragma once

#include <QString>

namespace StationSettings {

// The source opened last: "tcp", "serial", "capture" (with its path) or "archive" (with
// its target, without a password).
struct LastSource
{
    QString kind;
    QString where;
};
LastSource lastSource();
void rememberLink(bool tcp);
void rememberCapture(const QString &path);
void rememberArchive(const QString &target);

} // namespace StationSettings
