// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's state as the window starts.
#include "archivestart.h"

#include "archive.h"
#include "decodedframe.h"

#include <QSqlDatabase>

#include <algorithm>

ArchiveStart readArchiveStart(const QString &target, int framesPerStation, int events)
{
    ArchiveStart start;
    Archive archive;
    if (!archive.open(target, &start.error, Archive::Access::ReadOnly))
        return start;
    start.highest = archive.highestReception(&start.error);
    if (start.highest < 0)
        return start;
    const QStringList stations = archive.stations(&start.error);
    for (const QString &station : stations) {
        ArchiveQuery query;
        query.station = station;
        int taken = 0;
        for (const ArchivedFrame &f :
             archive.newestPage(query, std::nullopt, framesPerStation + 8, &start.error)) {
            if (f.receptionId > start.highest || !f.raw.hasReception)
                continue;
            const StoredFrame stored {f.raw, f.station, f.input, f.position, f.receptionId};
            start.newest.append(LiveFrame {stored, decodeFrame(f.raw)});
            if (++taken == framesPerStation)
                break;
        }
    }
    std::stable_sort(start.newest.begin(), start.newest.end(),
                     [](const LiveFrame &a, const LiveFrame &b) {
                         return a.stored.raw.receptionMs < b.stored.raw.receptionMs;
                     });
    // An archive older than the log's layout, read as it is: no events.
    QString logError;
    start.events = AlarmLog::read(QSqlDatabase::database(archive.connectionName(), false), 0,
                                  events, true, &logError);
    return start;
}

ArchivePasses readArchivePasses(const QString &target, qint64 upToId, qint64 passGapMs)
{
    ArchivePasses passes;
    Archive archive;
    if (!archive.open(target, &passes.error, Archive::Access::ReadOnly))
        return passes;
    for (const QString &station : archive.stations(&passes.error)) {
        const ArchiveActivity pass = archive.currentPass(station, upToId, passGapMs, &passes.error);
        if (pass.receptions > 0)
            passes.stations.append(pass);
    }
    passes.all = archive.currentPass(QString(), upToId, passGapMs, &passes.error);
    return passes;
}
