// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of decoded frames, whatever the mission, the board being one. Each
// writes to an OutputBuffer; none builds a value of its own: the table outputs write a
// field list's columns (RowLayout), each read from the DecodedFrame or, for a mission's
// frame, from its parse.
#pragma once

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "missionframe.h"
#include "outputbuffer.h"
#include "rowlayout.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class FrameWriter
{
public:
    virtual ~FrameWriter() = default;
    virtual void begin(OutputBuffer &out) { Q_UNUSED(out); }
    // The name of the input whose frames follow, as given on the command line.
    virtual void beginInput(const QString &name) { Q_UNUSED(name); }
    // `index` counts the frames of the output from 1; `mission` is the frame's parse by
    // the mission it is of, null for the board's frames.
    virtual void write(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
                       OutputBuffer &out)
        = 0;
    // A frame of the board.
    void write(qint64 index, const DecodedFrame &frame, OutputBuffer &out)
    {
        write(index, frame, nullptr, out);
    }
};

enum class OutputFormat { Report, Csv, Jsonl, None };

// The report: for each board frame the 46 lines of rapportExperience, each ended by LF;
// the same text that the window's result tab holds, and exports, after decoding the
// frames one after the other. For a mission's frame a line naming the frame, then a line
// per field, "display name: value unit", then an empty line.
class ReportWriter : public FrameWriter
{
public:
    using FrameWriter::write;
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
               OutputBuffer &out) override;
};

// RFC 4180: a header row, then one row per frame; CRLF line ends; UTF-8; fields quoted
// only when they hold a comma, a quote or a line end. Numbers in their shortest
// round-trip form; times ISO 8601 UTC. One field list's rows: the board's, or one
// mission's; a frame of another is not written.
class CsvWriter : public FrameWriter
{
public:
    explicit CsvWriter(const Mission::Mission *mission = nullptr);
    void begin(OutputBuffer &out) override;
    void beginInput(const QString &name) override;
    using FrameWriter::write;
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
               OutputBuffer &out) override;

    // The header row's names, in order: the field catalogue's, or the mission's.
    static QByteArrayList columns(const Mission::Mission *mission = nullptr);

private:
    template<bool ofMission>
    void writeRow(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
                  OutputBuffer &out);

    std::shared_ptr<const RowLayout> m_missionLayout; // null for the board's
    const RowLayout *m_layout;
    QByteArray m_input;
    QByteArray m_joined; // a list's items joined, kept for its room
};

// One JSON object per line (LF). The board's with the CSV's content nested: header,
// temperatures, components. A mission's: the reception keys, "mission", the fields in an
// object of their own ("fields", so that no field name meets a key of the line),
// frame_status, parse_error, frame_hex. Any mission's lines may follow each other.
class JsonlWriter : public FrameWriter
{
public:
    void beginInput(const QString &name) override;
    using FrameWriter::write;
    void write(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
               OutputBuffer &out) override;

private:
    template<bool ofMission>
    void writeRow(const RowLayout &layout, qint64 index, const DecodedFrame &frame,
                  const MissionFrame *mission, OutputBuffer &out);

    QByteArray m_input;
    // Each mission's layout, made on its first frame.
    QHash<const Mission::Mission *, std::shared_ptr<const RowLayout>> m_layouts;
};

// The writer of a format, null for OutputFormat::None; a CSV's columns are `mission`'s,
// the board's without one.
std::unique_ptr<FrameWriter> makeFrameWriter(OutputFormat format,
                                             const Mission::Mission *mission = nullptr);

// One XML journal per frame in a folder: the window's journal document (buildJournal)
// with the frame's reception time as its clock reading, or, when the frame has none,
// the run's clock (read once at the start). File name: the window's pattern for that
// clock plus the frame's index, "meravok-dd-MM-yy-hh-mm-ss-<index>.xml" (local time, as
// the window names journals); if that name is taken, "-2", "-3"... is added before
// ".xml". The journal is written whole into a temporary in the folder and linked to
// the name only if it is free: an existing file (or a link's target) is never replaced,
// and a journal's name never stands for a half-written file.
class JournalFolder
{
public:
    JournalFolder(const QString &folder, const QDateTime &runClock);

    // False on failure, with the reason in `error`.
    bool write(qint64 index, const DecodedFrame &frame, QString *error);
    // Path of the last journal written.
    QString lastPath() const { return m_lastPath; }

private:
    QString m_folder;
    QDateTime m_runClock;
    QString m_lastPath;
};
