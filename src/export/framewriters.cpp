// SPDX-License-Identifier: GPL-3.0-or-later
// The output formats of decoded frames.
#include "framewriters.h"

#include "safefile.h"

#include "journal.h"
#include "report.h"

#include <QDir>
#include <QFile>

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

using FrameLayout::components;
using FrameLayout::unitSymbol;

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

void appendKey(OutputBuffer &out, QByteArrayView key)
{
    out.append('"');
    out.append(key);
    out.append("\":");
}

// The frame type letter without building its text.
QByteArrayView typeLetter(FrameType type)
{
    switch (type) {
    case FrameType::A:
        return "A";
    case FrameType::B:
        return "B";
    case FrameType::C:
        return "C";
    case FrameType::Unknown:
        break;
    }
    return "Erreur";
}

// The frame text as UTF-8, quoted for CSV or escaped for JSON where needed.
void appendFrameText(OutputBuffer &out, const DecodedFrame &r, bool json);

void appendFrameText(OutputBuffer &out, const DecodedFrame &r, bool json)
{
    if (json)
        out.append('"');
    if (r.knownHex)
        out.append(r.frameText); // nothing to quote or escape
    else if (json)
        appendJsonString(out, frameTextUtf8(r.frameText), false);
    else
        appendCsvField(out, frameTextUtf8(r.frameText));
    if (json)
        out.append('"');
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
    QByteArrayList names = {"index",
                            "input",
                            "reception_utc",
                            "destination_callsign",
                            "destination_ssid",
                            "source_callsign",
                            "source_ssid",
                            "repeater_path",
                            "frame_type",
                            "tm_timestamp_unix",
                            "tm_timestamp_utc",
                            "experiment_date_unix",
                            "experiment_date_utc"};
    for (const FrameLayout::TemperatureWord &word : FrameLayout::temperatureWords) {
        names << "sensor" + QByteArray::number(word.sensor) + '_'
                + FrameLayout::statisticName(word.statistic) + "_degC";
    }
    for (Component component : components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                names << QByteArray(FrameLayout::componentColumnName(component)) + "_exp"
                        + QByteArray::number(block + 1) + '_' + FrameLayout::keyName(key) + '_'
                        + unitSymbol(key);
            }
        }
    }
    names << "status"
          << "frame_hex";
    return names;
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
    out.appendInteger(index);
    out.append(',');
    out.append(m_input);
    out.append(',');
    if (r.hasReception)
        out.appendUtc(r.receptionMs);
    out.append(',');
    appendCsvField(out, r.destination.callsignBytes());
    out.append(',');
    out.appendInteger(r.destination.ssid);
    out.append(',');
    appendCsvField(out, r.source.callsignBytes());
    out.append(',');
    out.appendInteger(r.source.ssid);
    out.append(',');
    if (!r.path.isEmpty())
        appendCsvField(out, r.pathText().toLatin1());
    out.append(',');
    out.append(typeLetter(r.type));
    for (const FrameTime &time : {r.tmTimestamp, r.experimentDate}) {
        out.append(',');
        out.appendInteger(time.seconds);
        out.append(',');
        if (time.present)
            out.appendUtc(qint64(time.seconds) * 1000);
    }
    for (double t : r.measurements.temperatures) {
        out.append(',');
        out.appendNumber(t);
    }
    for (Component component : components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                out.append(',');
                out.appendNumber(r.measurements.value(block, component, Key(k)));
            }
        }
    }
    out.append(',');
    out.append(statusText(r.status));
    out.append(',');
    appendFrameText(out, r, false);
    out.append("\r\n");
}

// ---- JSON lines

void JsonlWriter::beginInput(const QString &name)
{
    m_input = name.toUtf8();
}

void JsonlWriter::write(qint64 index, const DecodedFrame &r, OutputBuffer &out)
{
    const auto time = [&out](bool present, qint64 ms) {
        if (present) {
            out.append('"');
            out.appendUtc(ms);
            out.append('"');
        } else {
            out.append("null");
        }
    };
    const auto station = [&out](const Address &address) {
        out.append("{\"callsign\":");
        appendJsonString(out, address.callsignBytes());
        out.append(",\"ssid\":");
        out.appendInteger(address.ssid);
        out.append('}');
    };

    out.append("{\"index\":");
    out.appendInteger(index);
    out.append(",\"input\":");
    appendJsonString(out, m_input);
    out.append(",\"reception_utc\":");
    time(r.hasReception, r.receptionMs);

    out.append(",\"header\":{\"destination\":");
    station(r.destination);
    out.append(",\"source\":");
    station(r.source);
    out.append(",\"repeater_path\":[");
    for (qsizetype i = 0; i < r.path.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonString(out, r.path.at(i).pathText().toLatin1());
    }
    out.append("],\"frame_type\":\"");
    out.append(typeLetter(r.type));
    out.append('"');
    out.append(",\"tm_timestamp\":{\"unix\":");
    out.appendInteger(r.tmTimestamp.seconds);
    out.append(",\"utc\":");
    time(r.tmTimestamp.present, qint64(r.tmTimestamp.seconds) * 1000);
    out.append("},\"experiment_date\":{\"unix\":");
    out.appendInteger(r.experimentDate.seconds);
    out.append(",\"utc\":");
    time(r.experimentDate.present, qint64(r.experimentDate.seconds) * 1000);
    out.append("}}");

    out.append(",\"temperatures\":{");
    for (int sensor = 1; sensor <= FrameLayout::sensorCount; ++sensor) {
        if (sensor > 1)
            out.append(',');
        out.append("\"sensor");
        out.appendInteger(sensor);
        out.append("\":{");
        for (int s = 0; s < FrameLayout::statisticCount; ++s) {
            const auto statistic = FrameLayout::Statistic(s);
            if (s)
                out.append(',');
            out.append('"');
            out.append(FrameLayout::statisticName(statistic));
            out.append("_degC\":");
            out.appendNumber(
                r.measurements.temperatures[FrameLayout::temperatureIndex(sensor, statistic)]);
        }
        out.append('}');
    }
    out.append("},\"components\":{");
    bool firstComponent = true;
    for (Component component : components) {
        if (!firstComponent)
            out.append(',');
        firstComponent = false;
        appendKey(out, FrameLayout::componentName(component));
        out.append('{');
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            if (block)
                out.append(',');
            out.append("\"exp");
            out.appendInteger(block + 1);
            out.append("\":{");
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                if (k)
                    out.append(',');
                out.append('"');
                out.append(FrameLayout::keyName(key));
                out.append('_');
                out.append(unitSymbol(key));
                out.append("\":");
                out.appendNumber(r.measurements.value(block, component, key));
            }
            out.append('}');
        }
        out.append('}');
    }
    out.append("},\"status\":[");
    const QStringList words = statusWords(r.status);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i)
            out.append(',');
        appendJsonString(out, words.at(i).toLatin1());
    }
    out.append("],\"frame_hex\":");
    appendFrameText(out, r, true);
    out.append("}\n");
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
