// SPDX-License-Identifier: GPL-3.0-or-later
// The frame layout: where each measurement is read, byte counts, bytes that are not read.
#include "framelayout.h"
#include "frametext.h"
#include "report.h"
#include "sampledump.h"

#include <QtTest>

#include <cstring>

using FrameLayout::Component;
using FrameLayout::Key;

// Checks where the decoder finds each measurement in a frame, by changing chosen digits and
// comparing what is read afterwards. Offsets and lengths count hexadecimal digits: two make a
// byte, four a 16-bit word. Some tests set one word in a frame of zeros; others alter the cleaned
// sample dump and compare header texts, measurements or report lines with those of the untouched
// frame. QtTest runs a test method once per row of the table filled by its _data method. The two
// declarations here let Component and Key be stored in such a table.
Q_DECLARE_METATYPE(FrameLayout::Component)
Q_DECLARE_METATYPE(FrameLayout::Key)

namespace {

// Cleaning the dump leaves 552 digits, or 276 bytes. Callers get an array of their own and can
// alter it freely.
QByteArray sampleFrame()
{
    return nettoieTrame(QByteArray(sampleDump));
}

// Writes a 16-bit word little-endian at a hex offset.
void putWord(QByteArray &trame, int offset, quint16 value)
{
    // Low byte first, each padded to two digits: 1000 is 0x03e8 and gives "e803". Without the
    // padding the high byte 3 would fill one digit only.
    const QByteArray le = QByteArray::number(value & 0xff, 16).rightJustified(2, '0')
        + QByteArray::number(value >> 8, 16).rightJustified(2, '0');
    // Four digits replace four, so the fields behind the word keep their offsets.
    trame.replace(offset, 4, le);
}

bool sameMeasurements(const Measurements &a, const Measurements &b)
{
    // Compares raw bytes, which is stricter than QCOMPARE with its tolerance for doubles: even 0.0
    // and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Everything that the header panel shows for a frame, as one comparable list.
QStringList header(const QByteArray &t)
{
    using namespace FrameLayout;
    // The order matters to frameTypeDoesNotMoveFields, which removes entries 2 and 3 because they
    // depend on the frame type.
    return {decodeIndicatif(t, destination.offset),
            decodeIndicatif(t, source.offset),
            libelleTypeTrame(t, frameType.offset),
            lettreTypeTrame(t, frameType.offset),
            hexa32(t, tmTimestamp.offset),
            QString::number(entier32(t, tmTimestamp.offset)),
            dateTM(t, tmTimestamp.offset).toString(Qt::ISODate),
            QString::number(octetsTotal(t)),
            QString::number(octetsDonnees(t))};
}

} // namespace

class tst_FrameLayout : public QObject
{
    Q_OBJECT

private slots:
    void byteCounts_data();
    void byteCounts();
    void blockWordPlace_data();
    void blockWordPlace();
    void temperaturePlace_data();
    void temperaturePlace();
    void unreadBytes_data();
    void unreadBytes();
    void identicalBlocks_data();
    void identicalBlocks();
    void namesAndUnits_data();
    void namesAndUnits();
    void temperatureWords();
    void swappedIccpWords();
    void frameTypeDoesNotMoveFields_data();
    void frameTypeDoesNotMoveFields();
};

void tst_FrameLayout::byteCounts_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("data");

    // The total is the digit count halved and rounded down, and the data count is 20 less without
    // a floor at zero: 39 digits give 19 bytes and 19 - 20 = -1.
    QTest::newRow("empty") << 0 << 0 << -20;
    QTest::newRow("one digit") << 1 << 0 << -20;
    QTest::newRow("39 digits") << 39 << 19 << -1;
    QTest::newRow("40 digits") << 40 << 20 << 0;
    QTest::newRow("301 digits") << 301 << 150 << 130;
    QTest::newRow("complete frame") << 552 << 276 << 256;
}

void tst_FrameLayout::byteCounts()
{
    QFETCH(int, length);
    QFETCH(int, total);
    QFETCH(int, data);
    const QByteArray trame(length, 'a');
    QCOMPARE(octetsTotal(trame), total);
    QCOMPARE(octetsDonnees(trame), data);
}

void tst_FrameLayout::blockWordPlace_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("block");
    QTest::addColumn<Component>("component");
    QTest::addColumn<Key>("key");
    QTest::addColumn<double>("resistance"); // 0 for a voltage

    struct Row
    {
        Component component;
        Key key;
        // Ohms that divide the word's voltage, r1 in block 1 and r2 in block 2. Only the input
        // currents use two different values.
        double r1, r2;
    };
    // Rows stand in the order of the words in a block. The eight current words alternate LM124 and
    // LM139 for each key; the voltages then come in runs of four words per component. Word 9, at
    // offset 70 + 36 = 106, is therefore LM124 Vsh2.
    const Row rows[] = {
        {Component::LM124, Key::Iccp, 4200, 4200},
        {Component::LM139, Key::Iccp, 4200, 4200},
        {Component::LM124, Key::Iccm, 5640, 5640},
        {Component::LM139, Key::Iccm, 5640, 5640},
        {Component::LM124, Key::Iinp, 18040000, 8200000},
        {Component::LM139, Key::Iinp, 18040000, 8200000},
        {Component::LM124, Key::Iinm, 18040000, 8200000},
        {Component::LM139, Key::Iinm, 18040000, 8200000},
        {Component::LM124, Key::Vsh1, 0, 0},
        {Component::LM124, Key::Vsh2, 0, 0},
        {Component::LM124, Key::Vsh3, 0, 0},
        {Component::LM124, Key::Vsh4, 0, 0},
        {Component::LM139, Key::Vsh1, 0, 0},
        {Component::LM139, Key::Vsh2, 0, 0},
        {Component::LM139, Key::Vsh3, 0, 0},
        {Component::LM139, Key::Vsh4, 0, 0},
        {Component::LM124, Key::Vsl1, 0, 0},
        {Component::LM124, Key::Vsl2, 0, 0},
        {Component::LM124, Key::Vsl3, 0, 0},
        {Component::LM124, Key::Vsl4, 0, 0},
        {Component::LM139, Key::Vsl1, 0, 0},
        {Component::LM139, Key::Vsl2, 0, 0},
        {Component::LM139, Key::Vsl3, 0, 0},
        {Component::LM139, Key::Vsl4, 0, 0},
    };
    for (int w = 0; w < 24; ++w) {
        const Row &r = rows[w];
        const char *c = FrameLayout::componentName(r.component);
        const char *k = FrameLayout::keyName(r.key);
        QTest::addRow("block 1 word %d %s %s", w, c, k)
            << 70 + 4 * w << 0 << r.component << r.key << r.r1;
        // Block 2 starts right after the 24 words of block 1: 70 + 24 * 4 = 166.
        QTest::addRow("block 2 word %d %s %s", w, c, k)
            << 166 + 4 * w << 1 << r.component << r.key << r.r2;
    }
}

void tst_FrameLayout::blockWordPlace()
{
    QFETCH(int, offset);
    QFETCH(int, block);
    QFETCH(Component, component);
    QFETCH(Key, key);
    QFETCH(double, resistance);

    // One word set in an otherwise empty frame shows up in one value only, with its codec.
    QByteArray trame(286, '0');
    putWord(trame, offset, 1000);
    const Measurements m = readMeasurements(trame);
    // 1000 steps of 5 V / 1024 make 4.8828125 V; through 4200 ohms that is about 0.00116257 A.
    const double volts = 1000 * 5 / 1024.0;
    for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < 12; ++k) {
                // The enum values serve directly as indices into the values array, so reordering
                // Component or Key moves the expected cell too.
                const bool target = b == block && c == int(component) && k == int(key);
                const double expected = !target ? 0 : resistance == 0 ? volts : volts / resistance;
                // The fuzzy comparison gives no leeway around zero, so a word that leaked into
                // another cell would fail here however small its value.
                QCOMPARE(m.values[b][c][k], expected);
            }
        }
    }
    for (double t : m.temperatures)
        QCOMPARE(t, 0.0);
}

void tst_FrameLayout::temperaturePlace_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("word");

    const char *names[] = {"sensor 1 value", "sensor 1 mean", "sensor 1 deviation",
                           "sensor 2 value", "sensor 2 mean", "sensor 2 deviation"};
    // Six consecutive words from 262, where block 2 ends, up to 286, which is why a frame of 286
    // digits is enough here.
    const int offsets[] = {262, 266, 270, 274, 278, 282};
    for (int i = 0; i < 6; ++i)
        QTest::newRow(names[i]) << offsets[i] << i;
}

void tst_FrameLayout::temperaturePlace()
{
    QFETCH(int, offset);
    QFETCH(int, word);

    QByteArray trame(286, '0');
    putWord(trame, offset, 0xffff);
    const Measurements m = readMeasurements(trame);
    // Temperature words are signed and count quarter degrees: 0xffff is -1 and gives -0.25, where
    // an unsigned reading would give 16383.75.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(m.temperatures[i], i == word ? -0.25 : 0.0);
    for (const auto &block : m.values)
        for (const auto &component : block)
            for (double v : component)
                QCOMPARE(v, 0.0);
}

void tst_FrameLayout::unreadBytes_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // Both ends of a range are included, so 0 to 5 covers six digits, or three bytes.
    QTest::newRow("KISS prefix") << 0 << 5;
    QTest::newRow("control and PID") << 34 << 37;
    QTest::newRow("byte after the type") << 40 << 41;
    QTest::newRow("between timestamp and experiment date") << 50 << 61;
    QTest::newRow("after the temperatures") << 286 << 551;
}

void tst_FrameLayout::unreadBytes()
{
    QFETCH(int, from);
    QFETCH(int, to);

    const QByteArray original = ::sampleFrame();
    QByteArray changed = original;
    // A digit that is already '7' becomes 'e', so every digit in the range really changes.
    for (int i = from; i <= to; ++i)
        changed[i] = changed[i] == '7' ? 'e' : '7';
    // The header list holds the byte counts, so the lengths must agree before the texts are
    // compared.
    QCOMPARE(changed.size(), original.size());
    QCOMPARE(header(changed), header(original));
    QVERIFY(sameMeasurements(readMeasurements(changed), readMeasurements(original)));
    QCOMPARE(rapportExperience(changed), rapportExperience(original));
}

void tst_FrameLayout::identicalBlocks_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("ratio");

    // The same raw words in both blocks: only the input currents differ, through 18.04 and
    // 8.2 megohms.
    for (int k = 0; k < FrameLayout::keyCount; ++k) {
        const Key key = Key(k);
        QTest::newRow(FrameLayout::keyName(key))
            << k << (key == Key::Iinp || key == Key::Iinm ? 18.04 / 8.2 : 1.0);
    }
}

void tst_FrameLayout::identicalBlocks()
{
    QFETCH(int, key);
    QFETCH(double, ratio);

    QByteArray trame = ::sampleFrame();
    // Copies the 96 digits of block 1 over block 2.
    trame.replace(166, 96, trame.mid(70, 96));
    const Measurements m = readMeasurements(trame);
    for (Component component : FrameLayout::components) {
        // The same voltage divided by 18.04 megohms in block 1 and 8.2 in block 2 makes the second
        // input current 18.04 / 8.2 = 2.2 times the first.
        const double first = m.value(0, component, Key(key));
        const double second = m.value(1, component, Key(key));
        // A zero word in the sample would make the ratio below meaningless.
        QVERIFY(first != 0);
        QVERIFY2(qFuzzyCompare(second / first, ratio), FrameLayout::componentName(component));
    }
    // The report's row for the key shows the same: its two experiment columns.
    QString label = QString::fromLatin1(FrameLayout::keyName(Key(key)));
    // Report labels begin with a capital, as in "Iccp :", so the key name is adapted before the
    // search.
    label[0] = label[0].toUpper();
    for (const QString &line : rapportExperience(trame)) {
        if (!line.startsWith(label + QLatin1String(" :")))
            continue;
        // Some rows put two tabs between the columns. Skipping empty parts leaves three cells in
        // either case: label, experiment 1, experiment 2.
        const QStringList cells = line.split(u'\t', Qt::SkipEmptyParts);
        QCOMPARE(cells.size(), 3);
        // Cuts the space and the unit, so that "0.000116257 A" becomes a plain number.
        const double first = cells.at(1).trimmed().chopped(2).toDouble();
        const double second = cells.at(2).trimmed().chopped(2).toDouble();
        // Rounding to six digits shifts each value by at most 5 parts in a million, hence a ratio
        // of 2.2 by about 0.00002, well inside the tolerance.
        QVERIFY2(qAbs(second / first - ratio) < 1e-4, qPrintable(line)); // six digits shown
    }
}

void tst_FrameLayout::namesAndUnits_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("unit");

    for (int k = 0; k < FrameLayout::keyCount; ++k) {
        const Key key = Key(k);
        // Keys 0 to 3 are the currents, the rest voltages; a new key must keep that split.
        QTest::newRow(FrameLayout::keyName(key)) << k << QString::fromLatin1(k < 4 ? "A" : "V");
    }
}

void tst_FrameLayout::namesAndUnits()
{
    QFETCH(int, key);
    QFETCH(QString, unit);

    // Currents are the report's "A" rows, voltages its "V" rows.
    QCOMPARE(QString::fromLatin1(FrameLayout::unitSymbol(Key(key))), unit);
    QString label = QString::fromLatin1(FrameLayout::keyName(Key(key)));
    label[0] = label[0].toUpper();
    int rows = 0;
    for (const QString &line : rapportExperience(::sampleFrame())) {
        if (line.startsWith(label + QLatin1String(" :"))) {
            ++rows;
            // The space before the unit keeps the V of a label such as "Vsh1" from matching.
            QVERIFY2(line.contains(QLatin1Char(' ') + unit), qPrintable(line));
        }
    }
    // Every key has one row in each component's section.
    QCOMPARE(rows, FrameLayout::componentCount);
}

void tst_FrameLayout::temperatureWords()
{
    // Value, mean and standard deviation of sensor 1, then of sensor 2, as the report's
    // two sensor lines show them.
    const QStringList report = rapportExperience(::sampleFrame());
    const Measurements m = readMeasurements(::sampleFrame());
    for (int t = 0; t < FrameLayout::temperatureCount; ++t) {
        const FrameLayout::TemperatureWord &word = FrameLayout::temperatureWords[t];
        QCOMPARE(FrameLayout::temperatureIndex(word.sensor, word.statistic), t);
        // Sensors are numbered from 1, and their lines have indices 4 and 5 in the report.
        const QStringList cells = report.at(3 + word.sensor).split(u'\t', Qt::SkipEmptyParts);
        // Cell 0 is the label, so statistic 0 is in cell 1. The section keeps the number in front
        // of " deg".
        QCOMPARE(cells.at(1 + int(word.statistic)).section(u' ', 0, 0),
                 texteMesure(m.temperatures[t]));
    }
}

void tst_FrameLayout::swappedIccpWords()
{
    const QByteArray original = ::sampleFrame();
    QByteArray swapped = original;
    // Both pieces come from the original, so the first replacement cannot spoil the second.
    swapped.replace(70, 4, original.mid(74, 4));
    swapped.replace(74, 4, original.mid(70, 4));
    const Measurements a = readMeasurements(original);
    const Measurements b = readMeasurements(swapped);
    // If the two currents were equal, the swap would prove nothing.
    QVERIFY(a.value(0, Component::LM124, Key::Iccp) != a.value(0, Component::LM139, Key::Iccp));
    QCOMPARE(b.value(0, Component::LM124, Key::Iccp), a.value(0, Component::LM139, Key::Iccp));
    QCOMPARE(b.value(0, Component::LM139, Key::Iccp), a.value(0, Component::LM124, Key::Iccp));
}

void tst_FrameLayout::frameTypeDoesNotMoveFields_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("lettre");

    QTest::newRow("0F") << QByteArray("0F") << "B";
    QTest::newRow("FF") << QByteArray("FF") << "C";
    QTest::newRow("01") << QByteArray("01") << "Erreur";
}

void tst_FrameLayout::frameTypeDoesNotMoveFields()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, lettre);

    const QByteArray original = ::sampleFrame();
    QByteArray changed = original;
    // Two digits replace two, so only a decoder that chose its offsets by frame type could read
    // other fields differently.
    changed.replace(FrameLayout::frameType.offset, 2, type);
    QCOMPARE(lettreTypeTrame(changed, FrameLayout::frameType.offset), lettre);
    QStringList a = header(original), b = header(changed);
    // The list closes up after each removal, so index 2 twice takes entries 2 and 3.
    a.removeAt(2), a.removeAt(2), b.removeAt(2), b.removeAt(2); // the two type texts
    QCOMPARE(b, a);
    QCOMPARE(rapportExperience(changed), rapportExperience(original));
}

// Supplies a main without an application object. The include that follows brings in the
// meta-object code that Q_OBJECT needs for a class declared in a source file.
QTEST_APPLESS_MAIN(tst_FrameLayout)
#include "tst_framelayout.moc"
