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

QByteArray MissionDump::ax25Bytes(const QByteArray &frameText)
{
    QByteArray bytes = QByteArray::fromHex(frameText);
    const QByteArrayView prefix(reinterpret_cast<const char *>(FrameLayout::kissPrefixBytes),
                                FrameLayout::kissPrefix.bytes);
    if (bytes.startsWith(prefix))
        bytes.remove(0, prefix.size());
    if (!bytes.isEmpty() && quint8(bytes.back()) == FrameLayout::kissClosingByte)
        bytes.chop(1);
    return bytes;
}

void MissionDump::write(const DecodedFrame &frame, OutputBuffer &out) const
{
    out.append(Mission::dumpJson(Mission::parse(*m_description, ax25Bytes(frame.frameText))));
    out.append('\n');
}
