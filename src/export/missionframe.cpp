// SPDX-License-Identifier: GPL-3.0-or-later
// One frame parsed by a mission.
#include "missionframe.h"

void MissionFrame::parse(const Mission::Mission &m, QByteArrayView ax25)
{
    mission = &m;
    tree = m.parse(ax25);
    values = m.values(tree);
    error = Mission::parseError(tree);
}
