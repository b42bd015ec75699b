// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of decoded frames.
#include "framewriters.h"

#include "csvcells.h"
#include "fieldcolumns.h"
#include "safefile.h"

#include "fieldcatalogue.h"
#include "journal.h"
#include "report.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

using CsvCells::appendJsonString;

// Frame text bytes are Latin-1 (a dump may hold any character); the outputs are UTF-8.
// `converted` keeps the text when it had to be converted.
QByteArrayView frameTextUtf8(QByteArrayView text, QByteArray &converted)
{
    for (char c : text) {
        if (quint8(c) >= 0x80) {
            converted = QString::fromLatin1(text).toUtf8();
            return converted;
        }
    }
    return text;
}

// The frame text as UTF-8, quoted for CSV or escaped for JSON where needed.
void appendFrameText(OutputBuffer &out, QByteArrayView text, bool plain, bool json)
{
    if (json)
        out.append('"');
    QByteArray converted;
    if (plain)
        out.append(text); // nothing to quote or escape
    else if (json)
        appendJsonString(out, frameTextUtf8(text, converted), false);
    else
        CsvCells::appendCsv(out, frameTextUtf8(text, converted));
    if (json)
        out.append('"');
}

// A field's values straight into a CSV row.
class CsvSink final : public FieldSink
{
public:
    CsvSink(OutputBuffer &out, QByteArray &joined) : m_out(out), m_joined(joined) { }

    const Field *field = nullptr; // the field being read

    void null() override { }
    void integer(qint64 value) override { m_out.appendInteger(value); }
    void real(double value) override { m_out.appendNumber(value); }
    void text(QByteArrayView latin1) override { CsvCells::appendCsv(m_out, latin1); }
    void time(qint64 ms) override { m_out.appendUtc(ms); }
    void list(const QByteArrayView *items, qsizetype count) override
    {
        if (count == 0)
            return;
        // Quoted as one text: the separator may be the CSV's own.
        m_joined.resize(0);
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                m_joined.append(field->separator);
            m_joined.append(items[i]);
        }
        CsvCells::appendCsv(m_out, m_joined);
    }
    void bytes(QByteArrayView latin1, bool plain) override
    {
        appendFrameText(m_out, latin1, plain, false);
    }

private:
    OutputBuffer &m_out;
    QByteArray &m_joined;
};

// A field's values straight into a JSON line.
class JsonSink final : public FieldSink
{
public:
    explicit JsonSink(OutputBuffer &out) : m_out(out) { }

    void null() override { m_out.append("null"); }
    void integer(qint64 value) override { m_out.appendInteger(value); }
    void real(double value) override { m_out.appendNumber(value); }
    void text(QByteArrayView latin1) override { appendJsonString(m_out, latin1); }
    void time(qint64 ms) override
    {
        m_out.append('"');
        m_out.appendUtc(ms);
        m_out.append('"');
    }
    void list(const QByteArrayView *items, qsizetype count) override
    {
        m_out.append('[');
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                m_out.append(',');
            appendJsonString(m_out, items[i]);
        }
        m_out.append(']');
    }
    void bytes(QByteArrayView latin1, bool plain) override
    {
        appendFrameText(m_out, latin1, plain, true);
    }

private:
    OutputBuffer &m_out;
};

double measurementAt(const Measurements &m, qsizetype offset)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&m) + offset, sizeof value);
    return value;
}

// The reception time as the rows write it; empty without one.
QByteArray receptionText(const DecodedFrame &frame)
{
    if (!frame.hasReception)
        return QByteArray();
    char utc[32];
    return QByteArray(utc, formatUtc(frame.receptionMs, utc));
}

// A mission frame's status: the reader's words, and parse-error.
QByteArrayList missionStatus(const DecodedFrame &frame, const MissionFrame &parsed)
{
    QByteArrayList words;
    for (const QString &word : statusWords(frame.status & readerStatusFlags))
        words << word.toLatin1();
    if (!parsed.error.isEmpty())
        words << QByteArrayLiteral("parse-error");
    return words;
}

// The cells of a mission's own columns, out of the board's row loops: the board's rows
// are the hot path, and stay as tight as they were.
Q_NEVER_INLINE void appendMissionCsv(const RowStep &step, const DecodedFrame &frame,
                                     const MissionFrame &parsed, OutputBuffer &out)
{
    switch (step.kind) {
    case RowStep::Kind::MissionName:
        CsvCells::appendCsv(out, parsed.mission->name().toUtf8());
        break;
    case RowStep::Kind::MissionValue:
        CsvCells::appendCsv(out, Mission::cellText(parsed.values.at(step.value)));
        break;
    case RowStep::Kind::MissionStatus:
        out.append(missionStatus(frame, parsed).join(';'));
        break;
    case RowStep::Kind::ParseError:
        CsvCells::appendCsv(out, parsed.error);
        break;
    default:
        break;
    }
}

Q_NEVER_INLINE void appendMissionJson(const RowStep &step, const DecodedFrame &frame,
                                      const MissionFrame &parsed, OutputBuffer &out)
{
    switch (step.kind) {
    case RowStep::Kind::MissionName:
        appendJsonString(out, parsed.mission->name().toUtf8());
        break;
    case RowStep::Kind::MissionValue:
        out.append(Mission::cellJson(parsed.values.at(step.value)));
        break;
    case RowStep::Kind::MissionStatus: {
        out.append('[');
        const QByteArrayList words = missionStatus(frame, parsed);
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (i)
                out.append(',');
            appendJsonString(out, words.at(i));
        }
        out.append(']');
        break;
    }
    case RowStep::Kind::ParseError:
        if (parsed.error.isEmpty())
            out.append("null");
        else
            appendJsonString(out, parsed.error);
        break;
    default:
        break;
    }
}

void appendMissionReport(qint64 index, const DecodedFrame &frame, const MissionFrame &parsed,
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

} // namespace

// ---- report

void ReportWriter::write(qint64 index, const DecodedFrame &frame, const MissionFrame *mission,
                         OutputBuffer &out)
{
    if (mission) {
        appendMissionReport(index, frame, *mission, out);
        return;
    }
    for (const QString &line : rapportExperience(frame.trame)) {
        out.append(line.toUtf8());
        out.append('\n');
    }
}

// ---- CSV

CsvWriter::CsvWriter(const Mission::Mission *mission)
    : m_missionLayout(mission ? RowLayout::of(*mission) : nullptr),
      m_layout(mission ? m_missionLayout.get() : &RowLayout::board())
{
}

QByteArrayList CsvWriter::columns(const Mission::Mission *mission)
{
    return mission ? RowLayout::of(*mission)->names() : fieldNames();
}

void CsvWriter::begin(OutputBuffer &out)
{
    FieldColumns::appendCsvHeader(out, m_layout->fields());
}

void CsvWriter::beginInput(const QString &name)
{
    m_input = CsvCells::csv(name.toUtf8());
}

void CsvWriter::write(qint64 index, const DecodedFrame &r, const MissionFrame *mission,
                      OutputBuffer &out)
{
    if ((mission ? mission->mission : nullptr) != m_layout->mission())
        return;
    if (mission)
        writeRow<true>(index, r, mission, out);
    else
        writeRow<false>(index, r, nullptr, out);
}

// A mission's steps only in the rows of a mission: the board's loop tells its few kinds
// apart with no test for the others.
template<bool ofMission>
void CsvWriter::writeRow(qint64 index, const DecodedFrame &r, const MissionFrame *mission,
                         OutputBuffer &out)
{
    CsvSink sink(out, m_joined);
    bool first = true;
    for (const RowStep &step : m_layout->steps()) {
        if (!first)
            out.append(',');
        first = false;
        switch (step.kind) {
        case RowStep::Kind::Measurements:
            for (qsizetype k = 0; k < step.offsets.size(); ++k) {
                if (k)
                    out.append(',');
                out.appendNumber(measurementAt(r.measurements, step.offsets.at(k)));
            }
            break;
        case RowStep::Kind::OutputIndex:
            out.appendInteger(index);
            break;
        case RowStep::Kind::InputName:
            out.append(m_input);
            break;
        case RowStep::Kind::Frame:
            sink.field = step.field;
            step.field->read(*step.field, r, sink);
            break;
        default:
            if constexpr (ofMission)
                appendMissionCsv(step, r, *mission, out);
            else
                Q_UNREACHABLE();
            break;
        }
    }
    out.append("\r\n");
}

// ---- JSON lines

void JsonlWriter::beginInput(const QString &name)
{
    m_input = name.toUtf8();
}

void JsonlWriter::write(qint64 index, const DecodedFrame &r, const MissionFrame *mission,
                        OutputBuffer &out)
{
    if (!mission) {
        writeRow<false>(RowLayout::board(), index, r, nullptr, out);
        return;
    }
    auto it = m_layouts.find(mission->mission);
    if (it == m_layouts.end())
        it = m_layouts.insert(mission->mission, RowLayout::of(*mission->mission));
    writeRow<true>(**it, index, r, mission, out);
}

template<bool ofMission>
void JsonlWriter::writeRow(const RowLayout &layout, qint64 index, const DecodedFrame &r,
                           const MissionFrame *mission, OutputBuffer &out)
{
    const QByteArrayList &leads = layout.jsonLeads();
    JsonSink sink(out);
    for (const RowStep &step : layout.steps()) {
        switch (step.kind) {
        case RowStep::Kind::Measurements:
            for (qsizetype k = 0; k < step.offsets.size(); ++k) {
                out.append(leads.at(step.column + k));
                out.appendNumber(measurementAt(r.measurements, step.offsets.at(k)));
            }
            break;
        case RowStep::Kind::OutputIndex:
            out.append(leads.at(step.column));
            out.appendInteger(index);
            break;
        case RowStep::Kind::InputName:
            out.append(leads.at(step.column));
            appendJsonString(out, m_input);
            break;
        case RowStep::Kind::Frame:
            out.append(leads.at(step.column));
            step.field->read(*step.field, r, sink);
            break;
        default:
            if constexpr (ofMission) {
                out.append(leads.at(step.column));
                appendMissionJson(step, r, *mission, out);
            } else {
                Q_UNREACHABLE();
            }
            break;
        }
    }
    out.append(leads.last());
}

std::unique_ptr<FrameWriter> makeFrameWriter(OutputFormat format, const Mission::Mission *mission)
{
    switch (format) {
    case OutputFormat::Report:
        return std::make_unique<ReportWriter>();
    case OutputFormat::Csv:
        return std::make_unique<CsvWriter>(mission);
    case OutputFormat::Jsonl:
        return std::make_unique<JsonlWriter>();
    case OutputFormat::None:
        break;
    }
    return nullptr;
}

// ---- journals

JournalFolder::JournalFolder(const QString &folder, const QDateTime &runClock)
    : m_folder(folder), m_runClock(runClock)
{
}

bool JournalFolder::write(qint64 index, const DecodedFrame &frame, QString *error)
{
    const QDateTime clock
        = frame.hasReception ? QDateTime::fromMSecsSinceEpoch(frame.receptionMs) : m_runClock;
    const QString stem
        = QDir(m_folder).filePath(journalBaseName(clock) + u'-' + QString::number(index));
    const QByteArray text = journalText(frame, clock);
    // Written whole into a temporary, then linked to a free name: no file (nor the target
    // of a link) is ever replaced, even one that another run creates meanwhile, and a
    // journal name never stands for a half-written file.
    for (int attempt = 1;; ++attempt) {
        const QString path = attempt == 1
            ? stem + QLatin1String(".xml")
            : stem + u'-' + QString::number(attempt) + QLatin1String(".xml");
        QString reason;
        switch (writeWholeFile(path, text, false, &reason)) {
        case WholeFile::Written:
            m_lastPath = path;
            return true;
        case WholeFile::NameTaken:
            if (attempt < 1000)
                continue;
            reason = QStringLiteral("no free name");
            break;
        case WholeFile::Failed:
            break;
        }
        *error = path + QLatin1String(": ") + reason;
        return false;
    }
}
