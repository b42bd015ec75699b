// SPDX-License-Identifier: GPL-3.0-or-later
// The table outputs of a mission's frames: the reception columns of the field catalogue
// first (index, input, reception_utc), as the board's rows have them, then the mission's
// name, its fields in the order its description lists them, frame_status (the reader's
// words and parse-error), parse_error (where the parse failed) and frame_hex. Names of
// their own, as a mission may have fields called status or error.
#pragma once

#include "decodedframe.h"
#include "framewriters.h"
#include "missionfile.h"
#include "outputbuffer.h"

#include <QByteArrayList>
#include <QHash>

#include <memory>
#include <vector>

// One frame parsed by a mission: its tree and each field's value from it.
struct MissionFrame
{
    const Mission::Mission *mission = nullptr;
    Mission::Value tree;
    std::vector<Mission::Value> values;
    QByteArray error; // where the parse failed, empty if it did not

    void parse(const Mission::Mission &m, QByteArrayView ax25);
};

class MissionFrameWriter
{
public:
    virtual ~MissionFrameWriter() = default;
    virtual void begin(OutputBuffer &out) { Q_UNUSED(out); }
    virtual void beginInput(const QString &name) { m_input = name.toUtf8(); }
    virtual void write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
                       OutputBuffer &out)
        = 0;

protected:
    QByteArray m_input;
};

// RFC 4180 as the board's CSV: one mission's columns (its header row from begin()).
class MissionCsvWriter : public MissionFrameWriter
{
public:
    explicit MissionCsvWriter(const Mission::Mission &mission) : m_mission(mission) { }
    void begin(OutputBuffer &out) override;
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
               OutputBuffer &out) override;
    static QByteArrayList columns(const Mission::Mission &mission);

private:
    const Mission::Mission &m_mission;
};

// One JSON object a line: the reception keys, "mission", the fields in an object of
// their own ("fields", so that no field name meets a key of the line), frame_status,
// parse_error, frame_hex. Any mission's frames may follow each other.
class MissionJsonlWriter : public MissionFrameWriter
{
public:
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
               OutputBuffer &out) override;

private:
    // What each mission's lines write before each value, made on its first frame.
    QHash<const Mission::Mission *, QByteArrayList> m_leads;
};

// The report of a mission's frame: a line naming the frame, then a line per field,
// "display name: value unit", then an empty line.
class MissionReportWriter : public MissionFrameWriter
{
public:
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
               OutputBuffer &out) override;
};

// The writer of a format; null for OutputFormat::None, and for CSV without `mission`,
// the one mission whose columns it writes.
std::unique_ptr<MissionFrameWriter> makeMissionFrameWriter(OutputFormat format,
                                                           const Mission::Mission *mission);
