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

// What a table output writes for its columns, worked out once from the field catalogue:
// a row is then one straight pass over the steps.
struct ColumnStep
{
    enum class Kind : quint8 {
        Measurements, // consecutive measured columns, doubles of the frame's Measurements
        OutputIndex,
        InputName,
        Value, // anything else: read through the field
    };
    Kind kind = Kind::Value;
    qsizetype column = 0; // the catalogue's index of the (first) column
    const Field *field = nullptr; // Value
    QList<qsizetype> offsets; // Measurements: where each column's double is, in bytes
};

double measurementAt(const Measurements &m, qsizetype offset)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&m) + offset, sizeof value);
    return value;
}

const QList<ColumnStep> &columnSteps()
{
    static const QList<ColumnStep> steps = [] {
        QList<ColumnStep> list;
        const Measurements m {};
        const QList<Field> &fields = fieldCatalogue();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const Field &field = fields.at(i);
            if (field.isMeasurement()) {
                const double *value = field.temperature >= 0
                    ? &m.temperatures[field.temperature]
                    : &m.values[field.block][int(field.component)][int(field.key)];
                const qsizetype offset
                    = reinterpret_cast<const char *>(value) - reinterpret_cast<const char *>(&m);
                if (list.isEmpty() || list.last().kind != ColumnStep::Kind::Measurements) {
                    ColumnStep step;
                    step.kind = ColumnStep::Kind::Measurements;
                    step.column = i;
                    list << step;
                }
                list.last().offsets << offset;
                continue;
            }
            ColumnStep step;
            step.column = i;
            step.field = &field;
            if (field.origin == FieldOrigin::OutputIndex)
                step.kind = ColumnStep::Kind::OutputIndex;
            else if (field.origin == FieldOrigin::InputName)
                step.kind = ColumnStep::Kind::InputName;
            list << step;
        }
        return list;
    }();
    return steps;
}

// What each JSON line writes before each field's value, then after the last one.
const QByteArrayList &jsonLeads()
{
    static const QByteArrayList leads = FieldColumns::jsonLeads(FieldColumns::catalogue());
    return leads;
}

} // namespace

// ---- report

void ReportWriter::write(qint64, const DecodedFrame &frame, OutputBuffer &out)
{
    for (const QString &line : rapportExperience(frame.trame)) {
        out.append(line.toUtf8());
        out.append('\n');
    }
}

// ---- CSV

QByteArrayList CsvWriter::columns()
{
    return fieldNames();
}

void CsvWriter::begin(OutputBuffer &out)
{
    FieldColumns::appendCsvHeader(out, FieldColumns::catalogue());
}

void CsvWriter::beginInput(const QString &name)
{
    m_input = CsvCells::csv(name.toUtf8());
}

void CsvWriter::write(qint64 index, const DecodedFrame &r, OutputBuffer &out)
{
    CsvSink sink(out, m_joined);
    bool first = true;
    for (const ColumnStep &step : columnSteps()) {
        if (!first)
            out.append(',');
        first = false;
        switch (step.kind) {
        case ColumnStep::Kind::Measurements:
            for (qsizetype k = 0; k < step.offsets.size(); ++k) {
                if (k)
                    out.append(',');
                out.appendNumber(measurementAt(r.measurements, step.offsets.at(k)));
            }
            break;
        case ColumnStep::Kind::OutputIndex:
            out.appendInteger(index);
            break;
        case ColumnStep::Kind::InputName:
            out.append(m_input);
            break;
        case ColumnStep::Kind::Value:
            sink.field = step.field;
            step.field->read(*step.field, r, sink);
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

void JsonlWriter::write(qint64 index, const DecodedFrame &r, OutputBuffer &out)
{
    const QByteArrayList &leads = jsonLeads();
    JsonSink sink(out);
    for (const ColumnStep &step : columnSteps()) {
        switch (step.kind) {
        case ColumnStep::Kind::Measurements:
            for (qsizetype k = 0; k < step.offsets.size(); ++k) {
                out.append(leads.at(step.column + k));
                out.appendNumber(measurementAt(r.measurements, step.offsets.at(k)));
            }
            break;
        case ColumnStep::Kind::OutputIndex:
            out.append(leads.at(step.column));
            out.appendInteger(index);
            break;
        case ColumnStep::Kind::InputName:
            out.append(leads.at(step.column));
            appendJsonString(out, m_input);
            break;
        case ColumnStep::Kind::Value:
            out.append(leads.at(step.column));
            step.field->read(*step.field, r, sink);
            break;
        }
    }
    out.append(leads.last());
}

std::unique_ptr<FrameWriter> makeFrameWriter(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Report:
        return std::make_unique<ReportWriter>();
    case OutputFormat::Csv:
        return std::make_unique<CsvWriter>();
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
