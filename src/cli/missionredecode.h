// SPDX-License-Identifier: GPL-3.0-or-later
// An archive's mission frames against the mission files loaded now: those a changed file
// decoded are noticed, and decoded again on request (--redecode).
#pragma once

#include "archive.h"
#include "missionpicker.h"

#include <QString>
#include <QStringList>

namespace MissionRedecode {

// A line for each loaded mission whose frames in the archive were decoded by another
// version of its file; false with `error` on a database error.
bool stale(Archive &archive, const MissionPicker &missions, QStringList *notices, QString *error);
// Decodes those frames again with the loaded file and keeps their new values, and decodes
// the frames kept without values whose source a loaded mission claims (received live,
// archived before layout 10 or without missions); `frames` counts them. False with
// `error` on a database error.
bool redecode(Archive &archive, const MissionPicker &missions, qint64 *frames, QString *error);

} // namespace MissionRedecode
