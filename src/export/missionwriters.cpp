// SPDX-License-Identifier: GPL-3.0-or-later
// The table outputs of a mission's frames.
#include "missionwriters.h"

#include "csvcells.h"
#include "fieldcatalogue.h"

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
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Reception)
            names << field.name;
    }
    names << "mission";
    for (const Mission::MissionField &field : mission.fields())
        names << field.name;
    names << "frame_status"
          << "parse_error"
          << "frame_hex";
    return names;
}

void MissionCsvWriter::begin(OutputBuffer &out)
{
    const QByteArrayList names = columns(m_mission);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i)
            out.append(',');
        appendCsv(out, names.at(i));
    }
    out.append("\r\n");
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
    out.append("{\"index\":");
    out.appendInteger(index);
    out.append(",\"input\":");
    appendJsonString(out, m_input);
    out.append(",\"reception_utc\":");
    if (frame.hasReception)
        appendJsonString(out, receptionText(frame));
    else
        out.append("null");
    out.append(",\"mission\":");
    appendJsonString(out, parsed.mission->name().toUtf8());
    out.append(",\"fields\":{");
    const std::vector<Mission::MissionField> &fields = parsed.mission->fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonString(out, fields[i].name);
        out.append(':');
        out.append(Mission::cellJson(parsed.values[i]));
    }
    out.append("},\"frame_status\":[");
    const QByteArrayList words = statusOf(frame, parsed);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonString(out, words.at(i));
    }
    out.append("],\"parse_error\":");
    if (parsed.error.isEmpty())
        out.append("null");
    else
        appendJsonString(out, parsed.error);
    out.append(",\"frame_hex\":");
    appendJsonString(out, frameUtf8(frame));
    out.append("}\n");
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
