// SPDX-License-Identifier: GPL-3.0-or-later
// A mission frame's parse as the archive keeps it, self-contained: the missions row of the
// file that decoded it and the frame's values as JSON. Made once, on the thread that parsed
// the frame, it goes with the frame through the live writer's memory and its spool, so that
// neither needs the mission loaded (a spool is written by the next run, which may load
// other missions).
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace Mission {
class Mission;
}
struct MissionFrame;

// The missions row of one version of a mission's file (see ArchiveMissions).
struct MissionIdentity
{
    QString name;
    QByteArray fileHash;
    QString satellite; // empty: NULL
    int norad = 0; // 0: NULL
    QByteArray fieldsJson;
};

struct MissionRecord
{
    std::shared_ptr<const MissionIdentity> identity;
    QByteArray values; // JSON
    QByteArray error; // where the parse failed, empty if it did not

    // As a spool keeps it, and back (false for bytes that are not one).
    QByteArray serialized() const;
    static bool deserialize(const QByteArray &bytes, MissionRecord *record);
};

// Makes records, each mission's identity made once.
class MissionRecords
{
public:
    std::shared_ptr<const MissionRecord> make(const MissionFrame &parsed);

private:
    std::map<const Mission::Mission *, std::shared_ptr<const MissionIdentity>> m_identities;
};
