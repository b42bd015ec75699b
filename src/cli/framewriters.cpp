// The output formats of quendal-decode.
#include "framewriters.h"

#include "journal.h"
#include "report.h"

#include <QDir>
#include <QFile>

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

// Writes decoded frames as a text report, CSV, JSON lines or journal files. makeFrameWriter picks
// one of three stream writers, which append to an OutputBuffer supplied by the caller;
// JournalFolder stands apart and saves one XML file per record. CsvWriter and JsonlWriter store
// the input name in beginInput and put it in each record, so beginInput has to come before the
// records of its input. The CSV header and rows are built by separate code that must keep the same
// order.
constexpr Component components[] = {Component::LM124, Component::LM139};
constexpr const char *temperatureNames[] = {"temperature", "mean", "stddev"};

bool isCurrent(Key key)
{
    // Relies on the order of the Key enumeration: keys up to Iinm are treated as currents and
    // later ones as voltages, which decides the _A or _V suffix.
    return key <= Key::Iinm;
}

QByteArray lower(const char *name)
{
    return QByteArray(name).toLower();
}

// ---- CSV fields

bool needsQuotes(QByteArrayView field)
{
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Quotes inside a quoted field are doubled: a"b,c becomes "a""b,c". A field with none of the four
// special characters goes out unchanged.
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

// Same quoting as appendCsvField, but returned as a byte array, so that CsvWriter can quote the
// input name in beginInput and reuse it for each row.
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
    // ASCII is the same in both encodings, so the conversion is made just when a high byte turns
    // up; E9, for instance, becomes C3 A9.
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
    // With quotes false the caller writes the surrounding quotes itself, as appendFrameText does.
    if (quotes)
        out.append('"');
    for (char c : utf8) {
        // Unsigned first: where char is signed, a UTF-8 byte such as C3 would be negative, pass
        // for a control character and be escaped.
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

// The key is written without escaping, so it must hold no quote, backslash or control character.
void appendKey(OutputBuffer &out, QByteArrayView key)
{
    out.append('"');
    out.append(key);
    out.append("\":");
}

// Callsigns, path entries and type letters hold ASCII only (an address byte shifted
// right, or a fixed text).
QByteArray ascii(const QString &text)
{
    return text.toLatin1();
}

// callsignText() without its allocations: the six characters of the address, the
// trailing spaces dropped, control characters as '?'.
QByteArrayView callsign(const QString &address, char (&buffer)[6])
{
    // length ends one past the last character that is not a space, so inner spaces stay: "AB C  "
    // gives 4. The returned view points into the caller's buffer and holds until that buffer is
    // overwritten.
    qsizetype length = 0;
    for (qsizetype i = 0; i < 6 && i < address.size(); ++i) {
        const char16_t c = address.at(i).unicode();
        buffer[i] = c < 0x20 ? '?' : char(c);
        if (buffer[i] != ' ')
            length = i + 1;
    }
    return QByteArrayView(buffer, length);
}

void appendAscii(OutputBuffer &out, const QString &text)
{
    for (QChar c : text)
        out.append(char(c.unicode()));
}

// The frame text as UTF-8, quoted for CSV or escaped for JSON where needed.
void appendFrameText(OutputBuffer &out, const FrameRecord &r, bool json);

void appendFrameText(OutputBuffer &out, const FrameRecord &r, bool json)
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

void ReportWriter::write(const FrameRecord &record, OutputBuffer &out)
{
    for (const QString &line : rapportExperience(record.trame)) {
        out.append(line.toUtf8());
        out.append('\n');
    }
}

// ---- CSV

QByteArrayList CsvWriter::columns()
{
    // This order must match CsvWriter::write field for field: 13 fixed names, six temperatures,
    // blockCount times keyCount values for each of the two components, then status and frame text.
    // A column added here needs its value at the same place there.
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
    for (int sensor = 1; sensor <= 2; ++sensor) {
        for (const char *name : temperatureNames)
            names << "sensor" + QByteArray::number(sensor) + '_' + name + "_degC";
    }
    for (Component component : components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                names << lower(FrameLayout::componentName(component)) + "_exp"
                        + QByteArray::number(block + 1) + '_' + FrameLayout::keyName(key)
                        + (isCurrent(key) ? "_A" : "_V");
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

void CsvWriter::write(const FrameRecord &r, OutputBuffer &out)
{
    out.appendInteger(r.index);
    out.append(',');
    out.append(m_input);
    out.append(',');
    // Without a reception time the field stays empty, but its comma is still written so that later
    // columns keep their place.
    if (r.hasReception)
        out.appendUtc(r.receptionMs);
    out.append(',');
    char call[6];
    appendCsvField(out, callsign(r.destination, call));
    out.append(',');
    out.appendInteger(ssidNumber(r.destination));
    out.append(',');
    appendCsvField(out, callsign(r.source, call));
    out.append(',');
    out.appendInteger(ssidNumber(r.source));
    out.append(',');
    // Two or more entries are joined by commas, so appendCsvField puts the whole list in quotes
    // and it stays one column.
    if (!r.path.isEmpty())
        appendCsvField(out, ascii(r.path.join(u',')));
    out.append(',');
    appendAscii(out, r.typeLetter);
    out.append(',');
    // A field too short to read shows as 0 here with the UTC column empty; a real zero has a UTC
    // time beside it.
    out.appendInteger(r.tmSeconds);
    out.append(',');
    // Widened to 64 bits before multiplying: 1700000000 seconds is 1700000000000 ms, past the
    // 32-bit range.
    if (r.hasTm)
        out.appendUtc(qint64(r.tmSeconds) * 1000);
    out.append(',');
    out.appendInteger(r.experimentSeconds);
    out.append(',');
    if (r.hasExperimentDate)
        out.appendUtc(qint64(r.experimentSeconds) * 1000);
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
    // Status words are separated by semicolons and contain no commas, so no quoting is needed.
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

void JsonlWriter::write(const FrameRecord &r, OutputBuffer &out)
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
    const auto station = [&out](const QString &address) {
        char call[6];
        out.append("{\"callsign\":");
        appendJsonString(out, callsign(address, call));
        out.append(",\"ssid\":");
        out.appendInteger(ssidNumber(address));
        out.append('}');
    };

    out.append("{\"index\":");
    out.appendInteger(r.index);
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
        appendJsonString(out, ascii(r.path.at(i)));
    }
    // typeLetter goes out unescaped, which holds as long as it is one of the decoder's fixed
    // texts.
    out.append("],\"frame_type\":\"");
    appendAscii(out, r.typeLetter);
    out.append('"');
    out.append(",\"tm_timestamp\":{\"unix\":");
    out.appendInteger(r.tmSeconds);
    out.append(",\"utc\":");
    time(r.hasTm, qint64(r.tmSeconds) * 1000);
    out.append("},\"experiment_date\":{\"unix\":");
    out.appendInteger(r.experimentSeconds);
    out.append(",\"utc\":");
    time(r.hasExperimentDate, qint64(r.experimentSeconds) * 1000);
    out.append("}}");

    out.append(",\"temperatures\":{");
    for (int sensor = 0; sensor < 2; ++sensor) {
        if (sensor)
            out.append(',');
        out.append("\"sensor");
        out.appendInteger(sensor + 1);
        out.append("\":{");
        for (int i = 0; i < 3; ++i) {
            if (i)
                out.append(',');
            out.append('"');
            out.append(temperatureNames[i]);
            out.append("_degC\":");
            // Values lie three to a sensor in the order of temperatureNames: the stddev of sensor
            // 2 is index 3 * 1 + 2 = 5.
            out.appendNumber(r.measurements.temperatures[3 * sensor + i]);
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
                out.append(isCurrent(key) ? "_A\":" : "_V\":");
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
    // A bare line feed ends the object; line feeds inside strings have been escaped, so each
    // record stays on one line.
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
    // No stream writer exists for this choice; the caller gets a null pointer and must test for
    // it.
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

bool JournalFolder::write(const FrameRecord &record, QString *error)
{
    // Frames without a reception time share the run's clock, so their names differ by the record
    // index.
    const QDateTime clock
        = record.hasReception ? QDateTime::fromMSecsSinceEpoch(record.receptionMs) : m_runClock;
    const QString stem
        = QDir(m_folder).filePath(journalBaseName(clock) + u'-' + QString::number(record.index));
    // Reserve a free name first: O_EXCL, so that no file is ever replaced, even one that
    // another run creates meanwhile.
    QString path;
    for (int attempt = 1;; ++attempt) {
        path = attempt == 1 ? stem + QLatin1String(".xml")
                            : stem + u'-' + QString::number(attempt) + QLatin1String(".xml");
        QFile reservation(path);
        if (reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // Another number helps only when the name is taken. Any other failure, such as a missing
        // folder, ends the loop at once, as does the thousandth try.
        if (!reservation.exists() || attempt >= 1000) {
            *error = path + QLatin1String(": ") + reservation.errorString();
            return false;
        }
    }
    QString reason;
    // The reservation was closed on leaving the loop body, so saveJournal can write to the
    // reserved path. The journal is built with the same clock as its file name.
    if (!saveJournal(path, journalText(buildJournal(record.trame, clock)), &reason)) {
        // Drops the reserved file, which could otherwise stay behind empty and keep the name
        // taken.
        QFile::remove(path);
        *error = path + QLatin1String(": ") + reason;
        return false;
    }
    m_lastPath = path;
    return true;
}
