// SPDX-License-Identifier: GPL-3.0-or-later
// The table outputs of a mission's frames.
#include "missionwriters.h"

#include "csvcells.h"
#include "fieldcatalogue.h"
#include "fieldcolumns.h"

namespace {

using CsvCells::appendCsv;
using CsvCells::appendJsonString;

// The reception time as the board's rows write it; empty without one.
QByteArray receptionText(const DecodedFrame &frame)
{
    if (!frame.hasReception)
        return QByteArray();
    char utc[32];
    return QByteArray(utc, formatUtc(frame.receptionMs, utc));
}

QByteArrayList statusOf(const DecodedFrame &frame, const MissionFrame &parsed)
{
    QByteArrayList words;
    for (const QString &word : statusWords(frame.status & readerStatusFlags))
        words << word.toLatin1();
    if (!parsed.error.isEmpty())
        words << QByteArrayLiteral("parse-error");
    return words;
}

QByteArray frameUtf8(const DecodedFrame &frame)
{
    return QString::fromLatin1(frame.frameText).toUtf8();
}

Field frameField(const char *name, FieldGroup group)
{
    Field f;
    f.name = name;
    f.group = group;
    f.jsonPath = {name};
    return f;
}

// The columns around a mission's fields: its name before them, what the reader and the
// parse said and the frame text after.
const Field &missionNameField()
{
    static const Field f = frameField("mission", FieldGroup::Mission);
    return f;
}

const QList<Field> &trailingFields()
{
    static const QList<Field> list = {frameField("frame_status", FieldGroup::Frame),
                                      frameField("parse_error", FieldGroup::Frame),
                                      frameField("frame_hex", FieldGroup::Frame)};
    return list;
}

// A mission's columns, as records: the catalogue's reception fields, the mission's name,
// its fields, then the trailing ones.
QList<const Field *> missionColumns(const Mission::Mission &mission)
{
    QList<const Field *> list;
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Reception)
            list << &field;
    }
    list << &missionNameField();
    for (const Mission::MissionField &field : mission.fields())
        list << &field;
    for (const Field &field : trailingFields())
        list << &field;
    return list;
}

// Before each value of a mission's JSON line, its key.
QByteArrayList missionJsonLeads(const Mission::Mission &mission)
{
    QByteArrayList list = FieldColumns::jsonLeads(missionColumns(mission));
    if (mission.fields().empty()) {
        // The fields' object is written even with none in it.
        const qsizetype status = list.size() - 1 - trailingFields().size();
        list[status].prepend(",\"fields\":{}");
    }
    return list;
}

} // namespace

void MissionFrame::parse(const Mission::Mission &m, QByteArrayView ax25)
{
    mission = &m;
    tree = m.parse(ax25);
    values = m.values(tree);
    error = Mission::parseError(tree);
}

// ---- CSV

QByteArrayList MissionCsvWriter::columns(const Mission::Mission &mission)
{
    QByteArrayList names;
    for (const Field *field : missionColumns(mission))
        names << field->name;
    return names;
}

void MissionCsvWriter::begin(OutputBuffer &out)
{
    FieldColumns::appendCsvHeader(out, missionColumns(m_mission));
}

void MissionCsvWriter::write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
                             OutputBuffer &out)
{
    out.appendInteger(index);
    out.append(',');
    appendCsv(out, m_input);
    out.append(',');
    out.append(receptionText(frame));
    out.append(',');
    appendCsv(out, parsed.mission->name().toUtf8());
    for (const Mission::Value &value : parsed.values) {
        out.append(',');
        appendCsv(out, Mission::cellText(value));
    }
    out.append(',');
    out.append(statusOf(frame, parsed).join(';'));
    out.append(',');
    appendCsv(out, parsed.error);
    out.append(',');
    appendCsv(out, frameUtf8(frame));
    out.append("\r\n");
}

// ---- JSON lines

void MissionJsonlWriter::write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
                               OutputBuffer &out)
{
    auto it = m_leads.find(parsed.mission);
    if (it == m_leads.end())
        it = m_leads.insert(parsed.mission, missionJsonLeads(*parsed.mission));
    const QByteArrayList &leads = *it;
    qsizetype column = 0;
    const auto next = [&] {
        out.append(leads.at(column++));
    };
    next();
    out.appendInteger(index);
    next();
    appendJsonString(out, m_input);
    next();
    if (frame.hasReception)
        appendJsonString(out, receptionText(frame));
    else
        out.append("null");
    next();
    appendJsonString(out, parsed.mission->name().toUtf8());
    for (const Mission::Value &value : parsed.values) {
        next();
        out.append(Mission::cellJson(value));
    }
    next();
    out.append('[');
    const QByteArrayList words = statusOf(frame, parsed);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonString(out, words.at(i));
    }
    out.append(']');
    next();
    if (parsed.error.isEmpty())
        out.append("null");
    else
        appendJsonString(out, parsed.error);
    next();
    appendJsonString(out, frameUtf8(frame));
    next();
}

// ---- report

void MissionReportWriter::write(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
                                OutputBuffer &out)
{
    const Mission::Mission &m = *parsed.mission;
    out.append("Frame ");
    out.appendInteger(index);
    out.append(": ");
    out.append((m.satellite().isEmpty() ? m.name() : m.satellite()).toUtf8());
    out.append(" from ");
    out.append(frame.source.label().toUtf8());
    if (frame.hasReception) {
        out.append(", received ");
        out.append(receptionText(frame));
    }
    out.append('\n');
    const std::vector<Mission::MissionField> &fields = m.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out.append("  ");
        out.append(fields[i].displayName.toUtf8());
        out.append(": ");
        out.append(Mission::cellText(parsed.values[i]));
        if (!fields[i].unit.isEmpty() && !parsed.values[i].isNone()) {
            out.append(' ');
            out.append(fields[i].unit);
        }
        out.append('\n');
    }
    if (!parsed.error.isEmpty()) {
        out.append("  parse-error: ");
        out.append(parsed.error);
        out.append('\n');
    }
    out.append('\n');
}

std::unique_ptr<MissionFrameWriter> makeMissionFrameWriter(OutputFormat format,
                                                           const Mission::Mission *mission)
{
    switch (format) {
    case OutputFormat::Report:
        return std::make_unique<MissionReportWriter>();
    case OutputFormat::Csv:
        if (mission)
            return std::make_unique<MissionCsvWriter>(*mission);
        break;
    case OutputFormat::Jsonl:
        return std::make_unique<MissionJsonlWriter>();
    case OutputFormat::None:
        break;
    }
    return nullptr;
}
