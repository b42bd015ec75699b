// SPDX-License-Identifier: GPL-3.0-or-later
// One frame parsed by a mission: what the table outputs, the report and the archive
// take from a mission's frame besides its DecodedFrame.
#pragma once

#include "missionfile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

struct MissionFrame
{
    const Mission::Mission *mission = nullptr;
    Mission::Value tree;
    std::vector<Mission::Value> values; // each field's, in the mission's order
    QByteArray error; // where the parse failed, empty if it did not

    void parse(const Mission::Mission &m, QByteArrayView ax25);
};
