// SPDX-License-Identifier: GPL-3.0-or-later
#include "missionredecode.h"

#include "archivemissions.h"
#include "framelayout.h"
#include "missiondump.h"
#include "missionframe.h"

#include <QSqlDatabase>

#include <deque>
#include <utility>
#include <vector>

namespace {

// Frames decoded again per transaction.
constexpr int redecodeBatch = 1000;

ArchiveMissions missionsOf(Archive &archive)
{
    archive.commit();
    return ArchiveMissions(QSqlDatabase::database(archive.connectionName(), false),
                           archive.isPostgres());
}

} // namespace

bool MissionRedecode::stale(Archive &archive, const MissionPicker &missions, QStringList *notices,
                            QString *error)
{
    ArchiveMissions kept = missionsOf(archive);
    for (const Mission::Mission *mission : missions.all()) {
        const qint64 frames = kept.staleFrames(*mission, error);
        if (frames < 0)
            return false;
        if (frames > 0)
            *notices << QStringLiteral("archive: %1 frames of mission %2 were decoded by another "
                                       "version of its file than %3 (changed since); "
                                       "--archive with --redecode decodes them again with it")
                            .arg(frames)
                            .arg(mission->name(), mission->path());
    }
    return true;
}

bool MissionRedecode::redecode(Archive &archive, const MissionPicker &missions, qint64 *frames,
                               QString *error)
{
    ArchiveMissions kept = missionsOf(archive);
    const auto keep = [&](const Mission::Mission &mission,
                          const std::vector<std::pair<qint64, QByteArray>> &texts) {
        std::deque<MissionFrame> parsed;
        std::vector<std::pair<qint64, const MissionFrame *>> values;
        for (const auto &[id, text] : texts) {
            parsed.emplace_back();
            parsed.back().parse(mission, FrameLayout::ax25Bytes(text));
            values.emplace_back(id, &parsed.back());
        }
        *frames += qint64(values.size());
        return kept.replaceValues(mission, values, error);
    };
    for (const Mission::Mission *mission : missions.all()) {
        // The frames its source callsigns claim that were kept without values.
        for (qint64 after = 0;;) {
            std::vector<std::pair<qint64, QByteArray>> texts;
            if (!kept.readUnvalued(
                    *mission, &after, redecodeBatch,
                    [&texts](qint64 id, const QByteArray &text) { texts.emplace_back(id, text); },
                    error))
                return false;
            if (!texts.empty() && !keep(*mission, texts))
                return false;
            if (after == 0)
                break;
        }
        for (;;) {
            // Read, then written: the frames decoded again are no longer stale, so each
            // round reads the next ones.
            std::vector<std::pair<qint64, QByteArray>> texts;
            if (!kept.readStale(
                    *mission,
                    [&texts](qint64 id, const QByteArray &text) {
                        texts.emplace_back(id, text);
                        return texts.size() < std::size_t(redecodeBatch);
                    },
                    error))
                return false;
            if (texts.empty())
                break;
            if (!keep(*mission, texts))
                return false;
        }
    }
    return true;
}
