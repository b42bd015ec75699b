// SPDX-License-Identifier: GPL-3.0-or-later
#include "missiondump.h"

#include "framelayout.h"

bool MissionDump::load(const QString &path, QString *error)
{
    Mission::LoadError loadError;
    m_description = Mission::Description::load(path, &loadError);
    if (!m_description)
        *error = loadError.text();
    return bool(m_description);
}

void MissionDump::write(const DecodedFrame &frame, OutputBuffer &out) const
{
    out.append(
        Mission::dumpJson(Mission::parse(*m_description, FrameLayout::ax25Bytes(frame.frameText))));
    out.append('\n');
}
