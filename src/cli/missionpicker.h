// SPDX-License-Identifier: GPL-3.0-or-later
// Which mission decodes a frame: the one of --mission for every frame, or with
// --missions auto the installed mission that claims its source callsign; none for the
// others, which keep the board's decoding.
#pragma once

#include "decodedframe.h"
#include "missionfile.h"
#include "options.h"

#include <QStringList>

#include <memory>
#include <vector>

class MissionPicker
{
public:
    // False with `error` set if the chosen mission does not load; an installed mission
    // that does not load is left out of --missions auto, said in `warnings`.
    bool load(const Options &options, QString *error, QStringList *warnings);
    bool isActive() const { return m_single || !m_claiming.empty(); }
    // The mission of --mission, null with --missions auto.
    const Mission::Mission *single() const { return m_single.get(); }
    // The mission that decodes the frame; null where the board's decoding does.
    const Mission::Mission *pick(const DecodedFrame &frame) const;
    // Every mission loaded: the one of --mission, or those --missions auto picks from.
    std::vector<const Mission::Mission *> all() const;

private:
    std::shared_ptr<const Mission::Mission> m_single;
    std::vector<std::shared_ptr<const Mission::Mission>> m_claiming;
};
