// SPDX-License-Identifier: GPL-3.0-or-later
// What the window needs of its archive as it starts, read off the window's thread: the id
// the follow starts after, the newest frames of each station (the state panel's values with
// their true age), the alarms' event log, and then each station's current pass.
#pragma once

#include "alarmlog.h"
#include "archivereader.h"
#include "framestore.h"

struct ArchiveStart
{
    qint64 highest = -1; // the highest reception id; -1: the archive cannot be read (yet)
    QList<LiveFrame> newest; // each station's newest frames up to `highest`, oldest first
    QList<AlarmEvent> events; // the log's newest events, by id
    QString error;
};

// Opens `target` read-only on the calling thread and reads the above; `framesPerStation`
// of each station's newest frames, the last `events` of the log.
ArchiveStart readArchiveStart(const QString &target, int framesPerStation = 4, int events = 5000);

// The passes under way up to reception id `upToId`: a walk back to the last gap, as long as
// the pass, read after the rest so that the table does not wait for it.
struct ArchivePasses
{
    QList<ArchiveActivity> stations; // per station
    ArchiveActivity all; // every station's receptions together
    QString error;
};
ArchivePasses readArchivePasses(const QString &target, qint64 upToId, qint64 passGapMs);
