// SPDX-License-Identifier: GPL-3.0-or-later
// The satellites the station decodes beside the board: the missions (Kaitai Struct
// descriptions) it loaded, which of them a frame is (by its source callsign), the frame's
// tree decoded once and kept, and each mission's numeric fields as field records that the
// state panel, the limits, the alarms and the charts take like the board's own. A frame no
// mission claims is the board's, decoded as it always was.
#pragma once

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "missionfile.h"
#include "missionframe.h" // MissionFrame: the station's parse is the one the archive keeps

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Archive;
struct ArchiveQuery;
struct FrameFilter;
struct LiveFrame;
struct SeriesData;

namespace StationMissions {

// What the board's frames are called where a mission's name would be.
QString boardName();

// The missions the station decodes, replacing any set before (the field records of the
// earlier ones stay valid); in their order, the first that claims a frame has it.
void setMissions(std::vector<std::shared_ptr<const Mission::Mission>> missions);
// The missions installed in the mission folders; those that do not load are left out,
// each with its error in *errors.
void loadInstalled(QStringList *errors);
const std::vector<std::shared_ptr<const Mission::Mission>> &missions();

// The mission whose frame this is; null for the board's (and with no mission loaded).
const Mission::Mission *missionOf(const Address &source);
const Mission::Mission *missionOf(const QByteArray &frameText);
// The name the table shows: the mission's satellite, or boardName().
QString nameOf(const Mission::Mission *mission);
QString nameOf(const DecodedFrame &frame);
// The mission of a frame by its source as the table writes it ("KJ7SAT-11", "F4ABC").
const Mission::Mission *missionOfLabel(const QString &label);
// The names a filter may ask for: the board's, then each mission's.
QStringList names();
// What an archive's read selects for a mission filter (nameOf's names): the sources of
// that satellite's missions, or for the board those of none of them. Nothing for an empty
// name.
void sourcesOf(const QString &name, QList<QPair<QString, int>> *sources, bool *excluded);

// The frame's tree, decoded on its first call for the same frame text and kept for the
// next ones (safe on any thread); null for the board's frames.
std::shared_ptr<const MissionFrame> frameOf(const DecodedFrame &frame);
std::shared_ptr<const MissionFrame> frameOf(const QByteArray &frameText);
// Frames entering the station: those of a mission decoded now, once, for every panel.
void decodeAll(const QList<LiveFrame> &frames);

// The numeric fields of every mission, in the missions' order, each named
// "MISSION.FIELD" (the mission's file name, the field's name), with its unit, and the
// satellite as its group.
const QList<const Field *> &fields();
// The record of a mission's field by its name, or null.
const Field *findField(QByteArrayView name);
// A field by its name: the board catalogue's, else a mission's; null for neither.
const Field *anyField(QByteArrayView name);
// Whether the record is a mission's field (else the board's catalogue has it).
bool isMissionField(const Field *field);
// The mission a field record belongs to and its index in the mission's fields.
const Mission::Mission *missionOfField(const Field *field, int *index = nullptr);
// A field's name as a legend writes it: "OreSat0.5 pack_1_vbatt".
QString legendName(const Field &field);

// A field's value in a frame: for the board's fields the board's measurement of a board
// frame, for a mission's fields its number in a frame of that mission; NaN otherwise
// (a mission's frame has no board measurement, and the other way round).
double measure(const Field &field, const DecodedFrame &frame);
// A number of the tree, NaN for what is not a number.
double number(const Mission::Value &value);

// Whether a chart's columns name a mission's field: the archive keeps no column of its
// own for them, so archiveSeries() reads them from the frames.
bool hasMissionColumn(const QByteArrayList &columns);
// The columns' values over the frames the query and the filter select (timed ones,
// oldest first), each frame decoded: a mission's fields from its tree, the board's from
// the board's decoding. Where every column is a mission's, only those missions' frames.
SeriesData archiveSeries(Archive &archive, const ArchiveQuery &query, const FrameFilter &filter,
                         const QByteArrayList &columns);

} // namespace StationMissions
