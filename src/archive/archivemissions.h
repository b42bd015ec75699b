// SPDX-License-Identifier: GPL-3.0-or-later
// The missions of an archive (layout version 10 on): each version of a mission's file that
// decoded frames (by the SHA-256 of the file and its imports), and each such frame's field
// values as one JSON object. A frame's values are kept with the version that decoded them,
// so that a file changed since is noticed and its frames can be decoded again.
#pragma once

#include "missionfile.h"
#include "missionrecord.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <map>
#include <utility>

struct MissionFrame;

// Frames kept with another version of a mission's file than the one loaded now.
struct StaleMission
{
    QString name;
    qint64 frames = 0;
};

class ArchiveMissions
{
public:
    // `db`: the archive's open connection (used on its thread only).
    ArchiveMissions(const QSqlDatabase &db, bool postgres) : m_db(db), m_postgres(postgres) { }

    // The missions row of this version of the mission's file, added on first use (several
    // writers may add it at once); 0 with `error` on a database error.
    qint64 idOf(const Mission::Mission &mission, QString *error);
    qint64 idOf(const MissionIdentity &identity, QString *error);
    // The id of a row looked up before; 0 if none was.
    qint64 knownId(const MissionIdentity &identity) const;

    // How many frames the archive keeps decoded by another version of the mission's file;
    // -1 with `error`. An archive before layout 10 has none.
    qint64 staleFrames(const Mission::Mission &mission, QString *error);
    // Each such frame's id and text (its first reception's), by id, until `each` returns
    // false.
    bool readStale(const Mission::Mission &mission,
                   const std::function<bool(qint64 frameId, const QByteArray &text)> &each,
                   QString *error);
    // The frames kept without values whose source the mission claims (received live,
    // archived before layout 10 or without missions): up to `limit` frames with an id
    // above `*after`, each frame's id and text to `each`; `*after` goes on to the last id
    // looked at, 0 once there are no more.
    bool readUnvalued(const Mission::Mission &mission, qint64 *after, int limit,
                      const std::function<void(qint64 frameId, const QByteArray &text)> &each,
                      QString *error);
    // Keeps frames' values as this version gives them (one transaction): pairs of the
    // frame's id and its parse by `mission`.
    bool replaceValues(const Mission::Mission &mission,
                       const std::vector<std::pair<qint64, const MissionFrame *>> &frames,
                       QString *error);

    // The JSON the tables keep: the field list of a mission, the values of a frame.
    static QByteArray fieldsJson(const Mission::Mission &mission);
    static QByteArray valuesJson(const MissionFrame &parsed);

private:
    bool hasMissions(QString *error);

    QSqlDatabase m_db;
    bool m_postgres;
    std::map<std::pair<QString, QByteArray>, qint64> m_ids;
};
