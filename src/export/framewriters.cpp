// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of decoded frames.
#include "framewriters.h"

#include "safefile.h"

#include "fieldcatalogue.h"
#include "journal.h"
#include "report.h"

#include <QDir>
#include <QFile>

namespace {

// ---- CSV fields

bool needsQuotes(QByteArrayView field)
{
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

void appendCsvField(OutputBuffer &out, QByteArrayView field)
{
    if (!needsQuotes(field)) {
        out.append(field);
        return;
    }
    out.append('"');
    for (char c : field) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

QByteArray csvField(QByteArrayView field)
{
    if (!needsQuotes(field))
        return field.toByteArray();
    QByteArray quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted.append('"');
        quoted.append(c);
    }
    return quoted.append('"');
}

// Frame text bytes are Latin-1 (a dump may hold any character); the outputs are UTF-8.
QByteArray frameTextUtf8(const QByteArray &text)
{
    for (char c : text) {
        if (quint8(c) >= 0x80)
            return QString::fromLatin1(text).toUtf8();
    }
    return text;
}

// ---- JSON strings

void appendJsonString(OutputBuffer &out, QByteArrayView utf8, bool quotes = true)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (quotes)
        out.append('"');
    for (char c : utf8) {
        const quint8 b = quint8(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (b < 0x20) {
            const char escape[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 0xf]};
            out.append(QByteArrayView(escape, 6));
        } else {
            out.append(c);
        }
    }
    if (quotes)
        out.append('"');
}

// The frame text as UTF-8, quoted for CSV or escaped for JSON where needed.
void appendFrameText(OutputBuffer &out, const FieldValue &value, bool json)
{
    if (json)
        out.append('"');
    if (value.plain)
        out.append(value.text); // nothing to quote or escape
    else if (json)
        appendJsonString(out, frameTextUtf8(value.text), false);
    else
        appendCsvField(out, frameTextUtf8(value.text));
    if (json)
        out.append('"');
}

// What each JSON line writes before each field's value (the punctuation, the objects
// that open and close, the key), then after the last one: made once from the fields'
// JSON paths.
const QByteArrayList &jsonLeads()
{
    static const QByteArrayList leads = [] {
        QByteArrayList list;
        QByteArrayList open; // the objects open around the previous value
        QByteArray lead = "{";
        bool comma = false;
        for (const Field &field : fieldCatalogue()) {
            const QByteArrayList parents = field.jsonPath.mid(0, field.jsonPath.size() - 1);
            qsizetype common = 0;
            while (common < open.size() && common < parents.size()
                   && open.at(common) == parents.at(common))
                ++common;
            for (qsizetype k = open.size(); k > common; --k)
                lead += '}';
            open = open.mid(0, common);
            for (qsizetype k = common; k < parents.size(); ++k) {
                if (comma)
                    lead += ',';
                lead += '"' + parents.at(k) + "\":{";
                comma = false;
                open << parents.at(k);
            }
            if (comma)
                lead += ',';
            lead += '"' + field.jsonPath.last() + "\":";
            list << lead;
            lead.clear();
            comma = true;
        }
        for (qsizetype k = open.size(); k > 0; --k)
            lead += '}';
        list << lead + "}\n";
        return list;
    }();
    return leads;
}

} // namespace

const QList<ColumnStep> &columnSteps()
{
    static const QList<ColumnStep> steps = [] {
        QList<ColumnStep> list;
        const Measurements m {};
        for (const Field &field : fieldCatalogue()) {
            ColumnStep step;
            step.field = &field;
            if (field.isMeasurement()) {
                step.kind = ColumnStep::Kind::Measurement;
                const double *value = field.temperature >= 0
                    ? &m.temperatures[field.temperature]
                    : &m.values[field.block][int(field.component)][int(field.key)];
                step.offset
                    = reinterpret_cast<const char *>(value) - reinterpret_cast<const char *>(&m);
            } else if (field.origin == FieldOrigin::OutputIndex) {
                step.kind = ColumnStep::Kind::OutputIndex;
            } else if (field.origin == FieldOrigin::InputName) {
                step.kind = ColumnStep::Kind::InputName;
            }
            list << step;
        }
        return list;
    }();
    return steps;
}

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
    out.append(columns().join(','));
    out.append("\r\n");
}

void CsvWriter::beginInput(const QString &name)
{
    m_input = csvField(name.toUtf8());
}

void CsvWriter::write(qint64 index, const DecodedFrame &r, OutputBuffer &out)
{
    bool first = true;
    for (const ColumnStep &step : columnSteps()) {
        if (!first)
            out.append(',');
        first = false;
        switch (step.kind) {
        case ColumnStep::Kind::Measurement:
            out.appendNumber(step.measurement(r.measurements));
            continue;
        case ColumnStep::Kind::OutputIndex:
            out.appendInteger(index);
            continue;
        case ColumnStep::Kind::InputName:
            out.append(m_input);
            continue;
        case ColumnStep::Kind::Value:
            break;
        }
        const FieldValue value = step.field->value(r);
        switch (value.type) {
        case FieldValue::Type::Null:
            break;
        case FieldValue::Type::Integer:
            out.appendInteger(value.integer);
            break;
        case FieldValue::Type::Real:
            out.appendNumber(value.real);
            break;
        case FieldValue::Type::Text:
            appendCsvField(out, value.text);
            break;
        case FieldValue::Type::Time:
            out.appendUtc(value.integer);
            break;
        case FieldValue::Type::List:
            if (!value.list.isEmpty())
                appendCsvField(out, value.list.join(step.field->separator));
            break;
        case FieldValue::Type::Bytes:
            appendFrameText(out, value, false);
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
    const QList<ColumnStep> &steps = columnSteps();
    const QByteArrayList &leads = jsonLeads();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const ColumnStep &step = steps.at(i);
        out.append(leads.at(i));
        switch (step.kind) {
        case ColumnStep::Kind::Measurement:
            out.appendNumber(step.measurement(r.measurements));
            continue;
        case ColumnStep::Kind::OutputIndex:
            out.appendInteger(index);
            continue;
        case ColumnStep::Kind::InputName:
            appendJsonString(out, m_input);
            continue;
        case ColumnStep::Kind::Value:
            break;
        }
        const FieldValue value = step.field->value(r);
        switch (value.type) {
        case FieldValue::Type::Null:
            out.append("null");
            break;
        case FieldValue::Type::Integer:
            out.appendInteger(value.integer);
            break;
        case FieldValue::Type::Real:
            out.appendNumber(value.real);
            break;
        case FieldValue::Type::Text:
            appendJsonString(out, value.text);
            break;
        case FieldValue::Type::Time:
            out.append('"');
            out.appendUtc(value.integer);
            out.append('"');
            break;
        case FieldValue::Type::List:
            out.append('[');
            for (qsizetype k = 0; k < value.list.size(); ++k) {
                if (k)
                    out.append(',');
                appendJsonString(out, value.list.at(k));
            }
            out.append(']');
            break;
        case FieldValue::Type::Bytes:
            appendFrameText(out, value, true);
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
