// SPDX-License-Identifier: GPL-3.0-or-later
// Where missions are installed: "quendal/missions" in the user's data folder
// ($XDG_DATA_HOME, ~/.local/share) and the system's ($XDG_DATA_DIRS, /usr/share), the
// user's first; a mission of the same name in an earlier folder hides a later one.
#pragma once

#include "missionfile.h"

#include <QString>
#include <QStringList>

namespace MissionFolders {

// The folders searched, in order, whether they exist or not.
QStringList folders();
// What --mission takes: a path (it has a '/' or ends in ".ksy") as it is, a NAME as
// NAME.ksy of the first folder that has it; empty if none has.
QString resolve(const QString &nameOrFile);
// Every NAME.ksy of the folders, by name, the earlier folder's where two have one.
QStringList installed();

// The installed missions, for picking by callsign; those that do not load are left out
// with their error in *errors.
std::vector<std::shared_ptr<const Mission::Mission>> loadInstalled(QStringList *errors);

} // namespace MissionFolders
