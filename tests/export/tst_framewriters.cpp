// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs parsed back: CSV with a strict RFC 4180 reader, JSON lines with
// QJsonDocument, the report against the window's report function, and the journals.
#include "filesizelimit.h"
#include "framefixtures.h"
#include "framewriters.h"
#include "journal.h"
#include "report.h"
#include "xmlelements.h"

#include <QtTest>

#include <charconv>
#include <cstring>
#include <random>

using namespace fixtures;
using FrameLayout::Component;
using FrameLayout::Key;

namespace {

// Decodes frame texts, runs them through the CSV, JSON-lines and report writers into memory, and
// reads the bytes back to compare them with the decoded values. Most writer tests share one path:
// record() turns a text into a decoded frame with its index, write() drives a writer over a list
// of them, and the test parses the result. The number and date formatters are checked directly
// against the standard library and Qt. The journal tests work in temporary folders, since there
// the file names, the files already present and a failed write matter as much as the content.
const qint64 sampleTime = 1797241287000; // 2026-12-14T09:41:27Z

// A decoded frame with its place in the output.
struct FrameRecord : DecodedFrame
{
    // Place of the frame in the output; record() replaces this default with its own argument.
    qint64 index = 1;
};

// Decodes one frame text as the writers would receive it. A negative reception stands for "no
// reception time", so the default of -1 leaves hasReception false, while 0 counts as a time, the
// epoch itself. A reception before 1970 cannot be expressed through this helper.
FrameRecord record(const QByteArray &text, qint64 index = 1, qint64 reception = -1,
                   bool knownHex = false)
{
    RawFrame raw;
    raw.text = text;
    raw.knownHex = knownHex;
    raw.hasReception = reception >= 0;
    raw.receptionMs = reception;
    FrameRecord r;
    decodeFrame(raw, r);
    r.index = index;
    return r;
}

// Drives a writer in the order it expects: begin() once, beginInput() once for the input name,
// then one write() per record. With an empty list the result is what the writer puts out before
// the first record, which csvHeader() uses.
QByteArray write(FrameWriter &writer, const QString &input, const QList<FrameRecord> &records)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Declared after the QBuffer it writes to, so it is also destroyed before it.
    OutputBuffer out(&buffer);
    writer.begin(out);
    writer.beginInput(input);
    for (const FrameRecord &r : records)
        writer.write(r.index, r, out);
    // Passes on what the output buffer still holds; the bytes are read from the QBuffer only after
    // this.
    out.flush();
    return buffer.data();
}

// The expected text of a number: to_chars without a format gives the shortest text that reads back
// as the same double, whatever the locale. It writes no terminating zero, so the length comes from
// the returned pointer. The longest such text has 24 characters, as in -1.2345678901234567e-300,
// so 64 are enough.
QByteArray toChars(double value)
{
    char text[64];
    return QByteArray(text, std::to_chars(text, text + sizeof text, value).ptr - text);
}

// Compares bits, not values: unlike ==, this tells 0.0 from -0.0, and it allows no rounding at
// all.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads a number strictly: from_chars skips no leading space and ignores the locale.
double readDouble(const QByteArray &text, bool *ok)
{
    double value = 0;
    // The whole text has to be used up. For "1.5x" the pointer stops at the x, so ok becomes false
    // although 1.5 was read; an empty text gives an error code and leaves value at 0.
    const auto result = std::from_chars(text.constData(), text.constData() + text.size(), value);
    *ok = result.ec == std::errc() && result.ptr == text.constData() + text.size();
    return value;
}

// Whole seconds as an ISO date ending in Z, without a fraction: 0 gives 1970-01-01T00:00:00Z.
QString utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// The measured values in the table's column order.
QList<double> valuesInColumnOrder(const Measurements &m)
{
    // The six temperatures come first, three per sensor, in their array order.
    QList<double> values(std::begin(m.temperatures), std::end(m.temperatures));
    // The component varies slowest and the key fastest, although value() takes the block before
    // the component. The last value, LM139, second block, key 11, lands at 6 + 24 + 12 + 11 = 53,
    // which is column 13 + 53 = 66.
    for (Component c : {Component::LM124, Component::LM139})
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < FrameLayout::keyCount; ++k)
                values << m.value(b, c, Key(k));
    return values;
}

// The sample frame with two repeater addresses put in, for the path fields of the CSV row and the
// JSON header.
QByteArray pathFrame()
{
    return windowText(withPath(
        sampleAx25(), {ax25Address("RELAY", 1, false), ax25Address("WIDE2", 2, true, true)}));
}

// Text that a dump may hold: a comma, a quote, a Latin-1 letter, a control character.
QByteArray oddFrame()
{
    QByteArray text = sampleFrameText();
    // Four characters replace four, so the text keeps its length and what follows stays at its
    // offset. The explicit length of 4 counts the raw bytes: quote, comma, 0xE9, 0x01.
    text.replace(400, 4, QByteArray("\",\xe9\x01", 4));
    return text;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and calls a slot named like a
// test plus _data first to fill that test's rows. A new test therefore has to be declared here as
// a private slot, or it does not run.
class tst_FrameWriters : public QObject
{
    Q_OBJECT

private slots:
    void csvHeader();
    void csvRows_data();
    void csvRows();
    void jsonLines_data();
    void jsonLines();
    void report_data();
    void report();
    void numbers_data();
    void numbers();
    void numberCache();
    void utcText_data();
    void utcText();
    void utcTextEverywhere();
    void journals();
    void journalNamesNeverReplace();
    void journalFolderMissing();
    void journalWriteFails_data();
    void journalWriteFails();
};

void tst_FrameWriters::csvHeader()
{
    const QByteArrayList columns = CsvWriter::columns();
    // 13 columns for the frame, 6 temperatures, 48 measurements (2 components, 2 experiments, 12
    // keys), then status and frame text: 69 in all, at indexes 0 to 68.
    QCOMPARE(columns.size(), 13 + 6 + 48 + 2);
    QCOMPARE(columns.first(), QByteArray("index"));
    QCOMPARE(columns.at(13), QByteArray("sensor1_temperature_degC"));
    QCOMPARE(columns.at(19), QByteArray("lm124_exp1_iccp_A"));
    // A block of 12 columns holds four currents and then eight voltages, so 19 + 4 is its first
    // voltage, 19 + 12 the start of the second experiment and 19 + 47 the last measurement.
    QCOMPARE(columns.at(19 + 4), QByteArray("lm124_exp1_vsh1_V"));
    QCOMPARE(columns.at(19 + 12), QByteArray("lm124_exp2_iccp_A"));
    QCOMPARE(columns.at(19 + 47), QByteArray("lm139_exp2_vsl4_V"));
    QCOMPARE(columns.last(), QByteArray("frame_hex"));
    // A set drops duplicates, so equal sizes mean that no column name occurs twice.
    QCOMPARE(QSet<QByteArray>(columns.begin(), columns.end()).size(), columns.size());

    CsvWriter writer;
    // The header line appears even without a record, and it ends in CR LF as RFC 4180 asks.
    QCOMPARE(write(writer, QStringLiteral("x"), {}), columns.join(',') + "\r\n");
}

void tst_FrameWriters::csvRows_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("reception");

    QTest::newRow("sample") << QStringLiteral("capture.kiss") << sampleFrameText() << qint64(-1);
    // Five milliseconds past a whole second, so the time is written with a fraction, .005; the
    // next row has a whole second and no fraction.
    QTest::newRow("reception time") << QStringLiteral("-") << sampleFrameText() << sampleTime + 5;
    QTest::newRow("repeater path") << QStringLiteral("p") << pathFrame() << sampleTime;
    // The commas and quotes force a quoted field with doubled quotes, and the accented letters
    // show that the name is written as UTF-8.
    QTest::newRow("input name to quote")
        << QStringLiteral("a,\"b\" \u00e9t\u00e9.txt") << sampleFrameText() << qint64(-1);
    QTest::newRow("frame text to quote") << QStringLiteral("d") << oddFrame() << qint64(-1);
    QTest::newRow("empty frame") << QStringLiteral("d") << QByteArray() << qint64(-1);
    // An odd count of digits: 24 whole bytes and one digit left over.
    QTest::newRow("49 digits") << QStringLiteral("d") << sampleFrameText().left(49) << qint64(-1);
}

void tst_FrameWriters::csvRows()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, text);
    QFETCH(qint64, reception);

    // Index 7 differs from the default of 1, so the index column shows whether the writer uses the
    // number it is given.
    const FrameRecord r = record(text, 7, reception);
    CsvWriter writer;
    QList<QByteArrayList> rows;
    // The same record goes in twice. Equal rows show that nothing from the first one, such as a
    // cached number or a quoted field, leaks into the second.
    QVERIFY(parseCsv(write(writer, input, {r, r}), &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), CsvWriter::columns());
    QCOMPARE(rows.at(1), rows.at(2));
    const QByteArrayList row = rows.at(1);
    QCOMPARE(row.size(), CsvWriter::columns().size());

    QCOMPARE(row.at(0), QByteArray("7"));
    QCOMPARE(QString::fromUtf8(row.at(1)), input);
    // Empty without a reception time; otherwise the fraction appears only when the milliseconds
    // are not zero.
    QCOMPARE(row.at(2),
             reception < 0 ? QByteArray()
                           : QDateTime::fromMSecsSinceEpoch(reception, Qt::UTC)
                                 .toString(reception % 1000 ? Qt::ISODateWithMs : Qt::ISODate)
                                 .toLatin1());
    QCOMPARE(QString::fromLatin1(row.at(3)), r.destination.callsignText());
    QCOMPARE(row.at(4).toInt(), r.destination.ssid);
    QCOMPARE(QString::fromLatin1(row.at(5)), r.source.callsignText());
    QCOMPARE(row.at(6).toInt(), r.source.ssid);
    QCOMPARE(QString::fromLatin1(row.at(7)), r.pathText());
    QCOMPARE(QString::fromLatin1(row.at(8)), frameTypeLetter(r.type));
    QCOMPARE(row.at(9).toUInt(), r.tmTimestamp.seconds);
    // The readable date is empty when the frame has no such date; the seconds before it are
    // compared in both cases.
    QCOMPARE(QString::fromLatin1(row.at(10)),
             r.tmTimestamp.present ? utc(r.tmTimestamp.seconds) : QString());
    QCOMPARE(row.at(11).toUInt(), r.experimentDate.seconds);
    QCOMPARE(QString::fromLatin1(row.at(12)),
             r.experimentDate.present ? utc(r.experimentDate.seconds) : QString());
    // 54 values for columns 13 to 66, between the frame's own columns and the status.
    const QList<double> values = valuesInColumnOrder(r.measurements);
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        const double read = readDouble(row.at(13 + i), &ok);
        // Two separate checks: the text has to read back to the very same bits, and the next line
        // asks that it is also the shortest such text, not one with spare digits.
        QVERIFY2(ok && sameDouble(read, values.at(i)), row.at(13 + i).constData());
        QCOMPARE(row.at(13 + i), toChars(values.at(i)));
    }
    QCOMPARE(row.at(67), statusText(r.status));
    // The frame text is taken as Latin-1 and written as UTF-8, so the byte 0xE9 of oddFrame() is
    // expected as the two bytes C3 A9.
    QCOMPARE(row.at(68), QString::fromLatin1(text).toUtf8());
}

void tst_FrameWriters::jsonLines_data()
{
    // The rows are shared with the CSV test, so a row added there runs here too.
    csvRows_data();
}

void tst_FrameWriters::jsonLines()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, text);
    QFETCH(qint64, reception);

    const FrameRecord r = record(text, 3, reception);
    JsonlWriter writer;
    const QByteArray out = write(writer, input, {r, r});
    QVERIFY(out.endsWith('\n'));
    // The final line feed is removed before the split, which would otherwise give a third, empty
    // line. Exactly two lines also means that no record holds a raw line feed.
    const QByteArrayList lines = out.chopped(1).split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), lines.at(1));

    QJsonParseError error;
    // One line has to be a complete JSON document by itself.
    const QJsonDocument doc = QJsonDocument::fromJson(lines.at(0), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject o = doc.object();
    QCOMPARE(o.value(u"index").toInteger(), 3);
    QCOMPARE(o.value(u"input").toString(), input);
    // A missing reception time is a JSON null, not an empty string. A present one is compared as
    // an instant in milliseconds rather than as text.
    if (reception < 0)
        QVERIFY(o.value(u"reception_utc").isNull());
    else
        QCOMPARE(QDateTime::fromString(o.value(u"reception_utc").toString(), Qt::ISODateWithMs)
                     .toMSecsSinceEpoch(),
                 reception);
    const QJsonObject header = o.value(u"header").toObject();
    QCOMPARE(header.value(u"destination").toObject().value(u"callsign").toString(),
             r.destination.callsignText());
    QCOMPARE(header.value(u"source").toObject().value(u"ssid").toInt(), r.source.ssid);
    QStringList path;
    // The path is an array with one entry per repeater; joined with commas it has to give the text
    // that the CSV column holds. A frame without repeaters gives an empty string on both sides.
    for (const QJsonValue &v : header.value(u"repeater_path").toArray())
        path << v.toString();
    QCOMPARE(path.join(u','), r.pathText());
    QCOMPARE(header.value(u"frame_type").toString(), frameTypeLetter(r.type));
    const QJsonObject tm = header.value(u"tm_timestamp").toObject();
    QCOMPARE(tm.value(u"unix").toInteger(), qint64(r.tmTimestamp.seconds));
    // The utc member is null exactly when the date is not present.
    QCOMPARE(tm.value(u"utc").isNull(), !r.tmTimestamp.present);
    if (r.tmTimestamp.present)
        QCOMPARE(tm.value(u"utc").toString(), utc(r.tmTimestamp.seconds));
    const QJsonObject experiment = header.value(u"experiment_date").toObject();
    QCOMPARE(experiment.value(u"unix").toInteger(), qint64(r.experimentDate.seconds));

    const QJsonObject temperatures = o.value(u"temperatures").toObject();
    // In the order of the temperatures array, three entries per sensor: stddev_degC of sensor 2 is
    // at 3 * 1 + 2 = 5.
    const char *names[] = {"temperature_degC", "mean_degC", "stddev_degC"};
    for (int s = 0; s < 2; ++s) {
        const QJsonObject sensor
            = temperatures.value(QStringLiteral("sensor%1").arg(s + 1)).toObject();
        QCOMPARE(sensor.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(sameDouble(sensor.value(QLatin1String(names[i])).toDouble(),
                               r.measurements.temperatures[3 * s + i]));
    }
    const QJsonObject components = o.value(u"components").toObject();
    // QJsonObject returns its keys sorted, so this checks which components are there, not their
    // order in the text.
    QCOMPARE(components.keys(), (QStringList {"LM124", "LM139"}));
    for (Component c : {Component::LM124, Component::LM139}) {
        const QJsonObject component
            = components.value(QLatin1String(FrameLayout::componentName(c))).toObject();
        for (int b = 0; b < 2; ++b) {
            const QJsonObject block
                = component.value(QStringLiteral("exp%1").arg(b + 1)).toObject();
            // Together with the contains() check for each name below, the size proves that the
            // block has the expected members and no others.
            QCOMPARE(block.size(), FrameLayout::keyCount);
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                // The unit follows from the key's place: the currents come first, up to Iinm, and
                // get _A; the keys after it are voltages and get _V.
                const QString name = QLatin1String(FrameLayout::keyName(key))
                    + (k <= int(Key::Iinm) ? QLatin1String("_A") : QLatin1String("_V"));
                QVERIFY2(block.contains(name), qPrintable(name));
                QVERIFY(sameDouble(block.value(name).toDouble(), r.measurements.value(b, c, key)));
            }
        }
    }
    QStringList status;
    for (const QJsonValue &v : o.value(u"status").toArray())
        status << v.toString();
    QCOMPARE(status, statusWords(r.status));
    // The JSON reader has undone the escapes by now, so the quote and the control character of
    // oddFrame() have to come back as they were.
    QCOMPARE(o.value(u"frame_hex").toString(), QString::fromLatin1(text));
}

void tst_FrameWriters::report_data()
{
    QTest::addColumn<QByteArrayList>("texts");

    QTest::newRow("sample") << QByteArrayList {sampleFrameText()};
    // The empty frame in the middle has to give a full report as well, without disturbing the one
    // after it.
    QTest::newRow("three frames") << QByteArrayList {sampleFrameText(), QByteArray(), oddFrame()};
    QTest::newRow("repeater path") << QByteArrayList {pathFrame()};
}

void tst_FrameWriters::report()
{
    QFETCH(QByteArrayList, texts);

    // Byte for byte what the window appends for the same frame texts, one report after
    // the other, each line ended.
    QList<FrameRecord> records;
    QByteArray expected;
    for (const QByteArray &text : texts) {
        records << record(text);
        for (const QString &line : rapportExperience(records.last().trame))
            expected += line.toUtf8() + '\n';
    }
    ReportWriter writer;
    const QByteArray out = write(writer, QStringLiteral("x"), records);
    QCOMPARE(out, expected);
    // Each report has 46 lines, so three frames give 138 line feeds. This also fails if the report
    // function itself changes its length, which the comparison above would not show.
    QCOMPARE(out.count('\n'), 46 * texts.size());
}

void tst_FrameWriters::numbers_data()
{
    QTest::addColumn<double>("value");

    QTest::newRow("zero") << 0.0;
    QTest::newRow("25") << 25.0;
    QTest::newRow("-0.25") << -0.25;
    QTest::newRow("8191.75") << 8191.75;
    QTest::newRow("-8192") << -8192.0;
    // 0.0009765625 is exactly 1/1024, so this is 1023 * 5 / 1024 with no rounding; the next two
    // rows divide 5 by a number that leaves no finite binary fraction.
    QTest::newRow("4.9951171875") << 1023 * 5 * 0.0009765625;
    QTest::newRow("5 / 4200") << 1024 * 5 * 0.0009765625 / 4200;
    QTest::newRow("5 / 18040000") << 1024 * 5 * 0.0009765625 / 18040000;
    QTest::newRow("0.1") << 0.1;
    // The shortest form may use an exponent: here 1e+21 rather than 22 digits.
    QTest::newRow("1e21") << 1e21;
    QTest::newRow("smallest subnormal") << 5e-324;
    QTest::newRow("largest") << 1.7976931348623157e308;
    QTest::newRow("negative tiny") << -1.2345678901234567e-300;
}

void tst_FrameWriters::numbers()
{
    QFETCH(double, value);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    OutputBuffer out(&buffer);
    out.appendNumber(value);
    out.append(',');
    out.appendNumber(value); // the second from the cache
    out.flush();
    // The separator is a comma, so a number written with a decimal comma would fall apart here and
    // fail the comparisons.
    const QByteArrayList texts = buffer.data().split(',');
    QCOMPARE(texts.at(0), toChars(value));
    QCOMPARE(texts.at(1), toChars(value));
    QVERIFY(!texts.at(0).contains(',') && !texts.at(0).contains(' '));
    bool ok = false;
    QVERIFY(sameDouble(readDouble(texts.at(0), &ok), value));
    QVERIFY(ok);
}

void tst_FrameWriters::numberCache()
{
    // Many values, each written twice in a row and again later: the cache never gives
    // another value's text.
    std::mt19937_64 rng(7);
    // Fixed seed, so the values are the same in each run. The 40000 values are written twice in
    // each of two passes, 160000 numbers in all.
    QList<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Random bits taken as a double give values of very different magnitudes, many of them
        // with 16 or 17 digits.
        quint64 bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN differs from itself, and infinity minus infinity is NaN, which differs from 0. Both
        // are replaced by a multiple of 0.25 below 16384.
        if (v != v || v - v != 0) // NaN and infinities never come from a codec
            v = double(bits % 65536) * 0.25;
        // The second value repeats every 1024 steps, so the same number returns after many others
        // have been through the cache.
        values << v << double(i % 1024) * 5 * 0.0009765625 / 4200;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    OutputBuffer out(&buffer);
    QByteArray expected;
    // The second pass asks for each value again after the whole list has gone by.
    for (int pass = 0; pass < 2; ++pass) {
        for (double v : values) {
            out.appendNumber(v);
            out.append(' ');
            out.appendNumber(v);
            out.append(' ');
            expected += toChars(v) + ' ' + toChars(v) + ' ';
        }
    }
    out.flush();
    QVERIFY(buffer.data() == expected);
}

void tst_FrameWriters::utcText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("epoch") << qint64(0) << QByteArray("1970-01-01T00:00:00Z");
    QTest::newRow("sample") << sampleTime << QByteArray("2026-12-14T09:41:27Z");
    QTest::newRow("milliseconds") << sampleTime + 7 << QByteArray("2026-12-14T09:41:27.007Z");
    // Needs rounding down, not towards zero: -1 ms belongs to second -1 with 999 ms, where a plain
    // division would give second 0 of 1970.
    QTest::newRow("before 1970") << qint64(-1) << QByteArray("1969-12-31T23:59:59.999Z");
    // 2000 is a leap year because it divides by 400, unlike other full centuries.
    QTest::newRow("leap day") << qint64(951782400000) << QByteArray("2000-02-29T00:00:00Z");
    QTest::newRow("32-bit end") << qint64(4294967295) * 1000 << QByteArray("2106-02-07T06:28:15Z");
    // The two reception limits are the first and the last millisecond of the years 1 to 9999, the
    // range in which the year has four digits.
    QTest::newRow("first") << minReceptionMs << QByteArray("0001-01-01T00:00:00Z");
    QTest::newRow("last") << maxReceptionMs << QByteArray("9999-12-31T23:59:59.999Z");
}

void tst_FrameWriters::utcText()
{
    QFETCH(qint64, ms);
    QFETCH(QByteArray, text);

    // The longest text, with milliseconds, has 24 characters. formatUtc() returns the length,
    // which the array is built from.
    char out[32];
    QCOMPARE(QByteArray(out, formatUtc(ms, out)), text);
}

void tst_FrameWriters::utcTextEverywhere()
{
    // The same text as the toolkit's own UTC date, over the whole range.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<qint64> any(minReceptionMs, maxReceptionMs);
    for (int i = 0; i < 20000; ++i) {
        // Every second value is cut to a whole second. Left to chance, that would be about one in
        // a thousand, and the form without a fraction would hardly be tested. The cut goes towards
        // zero and so stays in range.
        const qint64 ms = i % 2 ? any(rng) : any(rng) / 1000 * 1000;
        char out[32];
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const QString expected = dt.toString(ms % 1000 ? Qt::ISODateWithMs : Qt::ISODate);
        QVERIFY2(QString::fromLatin1(out, formatUtc(ms, out)) == expected, qPrintable(expected));
    }
}

void tst_FrameWriters::journals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime runClock(QDate(2012, 1, 12), QTime(21, 30, 0));
    // The folder keeps one clock for the run, used for frames that have no reception time.
    JournalFolder folder(dir.path(), runClock);

    // No reception time: the run's clock; with one: that time, in local time.
    const FrameRecord first = record(sampleFrameText(), 1);
    const FrameRecord second = record(pathFrame(), 2, sampleTime);
    QString error;
    QVERIFY2(folder.write(first.index, first, &error), qPrintable(error));
    // Day, month, year, then the time, then the frame's index; the index keeps frames with the
    // same second apart.
    QCOMPARE(QFileInfo(folder.lastPath()).fileName(),
             QStringLiteral("meravok-12-01-12-21-30-00-1.xml"));
    QFile file(folder.lastPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<XmlElement> written = parseXml(file.readAll());
    QCOMPARE(written.size(), 26);
    // The file is compared as parsed elements with the journal made directly from the same frame
    // and clock.
    QVERIFY(written == parseXml(journalText(decodeTrame(sampleFrameText()), runClock)));

    QVERIFY2(folder.write(second.index, second, &error), qPrintable(error));
    // The reception time in local time: meravok-14-12-26-10-41-27-2.xml in Central Europe.
    QCOMPARE(QFileInfo(folder.lastPath()).fileName(),
             journalBaseName(QDateTime::fromMSecsSinceEpoch(sampleTime)) + "-2.xml");
    QFile file2(folder.lastPath());
    QVERIFY(file2.open(QIODevice::ReadOnly));
    written = parseXml(file2.readAll());
    // The journal of the frame without its path: the same fields as the sample's.
    QVERIFY(written
            == parseXml(journalText(decodeTrame(second.trame),
                                    QDateTime::fromMSecsSinceEpoch(sampleTime))));
    // The date attribute comes from the frame and the timestamp element from the clock passed in.
    // They agree here because sampleTime is the same second as the sample's own timestamp.
    QCOMPARE(written.at(0).attributes.value(QStringLiteral("date")), QStringLiteral("1797241287"));
    QCOMPARE(written.at(3).text, QStringLiteral("1797241287"));
}

void tst_FrameWriters::journalNamesNeverReplace()
{
    QTemporaryDir dir;
    const QDateTime clock(QDate(2012, 1, 12), QTime(21, 30, 0));
    const QString taken = dir.filePath(QStringLiteral("meravok-12-01-12-21-30-00-1.xml"));
    QFile existing(taken);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    QStringList names;
    // A new folder object each time stands for a new run with the same clock and index, so the
    // free name has to be found from the files on disk, not from memory.
    for (int run = 0; run < 3; ++run) {
        JournalFolder folder(dir.path(), clock);
        QString error;
        QVERIFY2(folder.write(1, record(sampleFrameText(), 1), &error), qPrintable(error));
        names << QFileInfo(folder.lastPath()).fileName();
    }
    // The plain name is taken by the existing file, so the suffixes start at -2 and go up by one
    // per run.
    QCOMPARE(names,
             (QStringList {"meravok-12-01-12-21-30-00-1-2.xml", "meravok-12-01-12-21-30-00-1-3.xml",
                           "meravok-12-01-12-21-30-00-1-4.xml"}));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));
    // The existing file and three journals, with nothing else left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

void tst_FrameWriters::journalFolderMissing()
{
    QTemporaryDir dir;
    JournalFolder folder(dir.filePath(QStringLiteral("missing")), QDateTime::currentDateTime());
    QString error;
    // The missing folder shows at the first write, which fails rather than creating it; the error
    // has to contain the folder's name.
    QVERIFY(!folder.write(1, record(sampleFrameText(), 1), &error));
    QVERIFY(error.contains(QLatin1String("missing")));
}

// A full disk: the journal is reported as not written, and no name in the folder stands
// for an empty or cut journal; links at a name are neither followed nor replaced.
void tst_FrameWriters::journalWriteFails_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("written");

    QTest::newRow("no room") << qint64(0) << false;
    // 1500 bytes are less than a whole journal, which the size check at the end of the test
    // confirms.
    QTest::newRow("room for part of it") << qint64(1500) << false;
    QTest::newRow("room enough") << qint64(1 << 20) << true;
}

void tst_FrameWriters::journalWriteFails()
{
    QFETCH(qint64, limit);
    QFETCH(bool, written);

    QTemporaryDir dir;
    const QDateTime clock(QDate(2012, 1, 12), QTime(21, 30, 0));
    // A link where the first journal would go, to a file outside the folder.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    {
        // The inner block closes the file, so its content is on disk before the link is made.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString linkName = QStringLiteral("meravok-12-01-12-21-30-00-1.xml");
    QVERIFY(QFile::link(target, dir.filePath(linkName)));

    JournalFolder folder(dir.path(), clock);
    QString error;
    bool ok;
    {
        // The limit object lives just for the write; the checks below run after it has been
        // destroyed.
        FileSizeLimit full {rlim_t(limit)};
        QVERIFY(full.isActive());
        ok = folder.write(1, record(sampleFrameText(), 1), &error);
    }
    QCOMPARE(ok, written);
    // The link stays in the folder in each case. A written journal takes the next name, which
    // sorts before the link's because '-' comes before '.', hence prepend().
    QStringList expected {linkName};
    if (written)
        expected.prepend(QStringLiteral("meravok-12-01-12-21-30-00-1-2.xml"));
    else
        QVERIFY2(error.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(error));
    // Hidden and system entries are listed too, so a leftover temporary file or a broken link
    // would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             expected);
    QVERIFY(QFileInfo(dir.filePath(linkName)).isSymLink());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    if (written)
        QVERIFY(QFileInfo(folder.lastPath()).size() > 1500);
}

// Runs with a QCoreApplication and no GUI. The moc file has to be included here because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FrameWriters)
#include "tst_framewriters.moc"
