// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of decoded frames. Each writes to an OutputBuffer; none builds a
// value of its own: the table outputs write the field catalogue's fields, each read
// from the DecodedFrame.
#pragma once

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "outputbuffer.h"

#include <QByteArrayList>
#include <QDateTime>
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
    // `index` counts the frames of the output from 1.
    virtual void write(qint64 index, const DecodedFrame &frame, OutputBuffer &out) = 0;
};

enum class OutputFormat { Report, Csv, Jsonl, None };

// The report: for each frame the 46 lines of rapportExperience, each ended by LF; the
// same text that the window's result tab holds, and exports, after decoding the frames
// one after the other.
class ReportWriter : public FrameWriter
{
public:
    void write(qint64 index, const DecodedFrame &frame, OutputBuffer &out) override;
};

// RFC 4180: a header row, then one row per frame; CRLF line ends; UTF-8; fields quoted
// only when they hold a comma, a quote or a line end. Numbers in their shortest
// round-trip form; times ISO 8601 UTC.
class CsvWriter : public FrameWriter
{
public:
    void begin(OutputBuffer &out) override;
    void beginInput(const QString &name) override;
    void write(qint64 index, const DecodedFrame &frame, OutputBuffer &out) override;

    // The header row's names, in order: the field catalogue's.
    static QByteArrayList columns();

private:
    QByteArray m_input;
    QByteArray m_joined; // a list's items joined, kept for its room
};

// One JSON object per line (LF), with the CSV's content nested: header, temperatures,
// components.
class JsonlWriter : public FrameWriter
{
public:
    void beginInput(const QString &name) override;
    void write(qint64 index, const DecodedFrame &frame, OutputBuffer &out) override;

private:
    QByteArray m_input;
};

std::unique_ptr<FrameWriter> makeFrameWriter(OutputFormat format);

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
