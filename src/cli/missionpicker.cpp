// SPDX-License-Identifier: GPL-3.0-or-later
#include "missionpicker.h"

#include "missionfolders.h"

bool MissionPicker::load(const Options &options, QString *error, QStringList *warnings)
{
    if (!options.mission.isEmpty()) {
        Mission::LoadError loadError;
        m_single = Mission::Mission::load(options.mission, &loadError);
        if (!m_single)
            *error = loadError.text();
        return bool(m_single);
    }
    if (!options.autoMissions)
        return true;
    QStringList errors;
    for (auto &mission : MissionFolders::loadInstalled(&errors)) {
        if (!mission->callsigns().isEmpty())
            m_claiming.push_back(std::move(mission));
    }
    for (const QString &e : std::as_const(errors))
        *warnings << e + QLatin1String(" (mission left out)");
    return true;
}

const Mission::Mission *MissionPicker::pick(const DecodedFrame &frame) const
{
    if (m_single)
        return m_single.get();
    if (m_claiming.empty())
        return nullptr;
    const QString callsign = frame.source.callsignText();
    for (const auto &mission : m_claiming) {
        if (mission->claims(callsign, frame.source.ssid))
            return mission.get();
    }
    return nullptr;
}

std::vector<const Mission::Mission *> MissionPicker::all() const
{
    std::vector<const Mission::Mission *> missions;
    if (m_single)
        missions.push_back(m_single.get());
    for (const auto &mission : m_claiming)
        missions.push_back(mission.get());
    return missions;
}
