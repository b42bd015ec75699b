// SPDX-License-Identifier: GPL-3.0-or-later
// The field catalogue: names that outputs can key on, values of the declared kind read
// from whole, short and odd frames, and each measured field reading its own word.
#include "fieldcatalogue.h"
#include "framefixtures.h"

#include <QtTest>

#include <cstring>

using namespace fixtures;

namespace {

DecodedFrame decoded(const QByteArray &text, bool timed = false)
{
    RawFrame raw;
    raw.text = text;
    raw.hasReception = timed;
    raw.receptionMs = 1797241287000;
    return decodeFrame(raw);
}

bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class tst_FieldCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void namesAndPathsAreUnique();
    void chartGroupsAreRuns();
    void valuesHaveTheirKind_data();
    void valuesHaveTheirKind();
    void measurementsReadTheirWord();
};

void tst_FieldCatalogue::namesAndPathsAreUnique()
{
    QSet<QByteArray> names, paths;
    for (const Field &field : fieldCatalogue()) {
        QVERIFY2(!field.name.isEmpty(), "a field without a name");
        QVERIFY2(!names.contains(field.name), field.name.constData());
        names.insert(field.name);
        const QByteArray path = field.jsonPath.join('/');
        QVERIFY2(!paths.contains(path), path.constData());
        paths.insert(path);
        QCOMPARE(findField(field.name), &field);
        // A measurement's unit ends its name, as the columns have always been written.
        if (field.isMeasurement())
            QVERIFY2(field.name.endsWith('_' + field.unit), field.name.constData());
    }
    QCOMPARE(findField("no_such_field"), nullptr);
}

void tst_FieldCatalogue::chartGroupsAreRuns()
{
    // A chart has one axis: its fields are measurements of one unit, side by side in the
    // catalogue, and a group is never met again after another.
    QHash<QByteArray, QByteArray> units;
    QByteArray previous;
    for (const Field &field : fieldCatalogue()) {
        if (field.chartGroup.isEmpty())
            continue;
        QVERIFY2(field.isMeasurement(), field.name.constData());
        if (units.contains(field.chartGroup)) {
            QCOMPARE(field.chartGroup, previous);
            QCOMPARE(field.unit, units.value(field.chartGroup));
        }
        units.insert(field.chartGroup, field.unit);
        previous = field.chartGroup;
    }
    QVERIFY(units.contains("temperatures"));
    // Each group is named after its block, as the charts' settings keep it.
    QCOMPARE(findField("lm124_exp1_iccp_A")->chartGroup, QByteArray("lm124_exp1_currents"));
    QCOMPARE(findField("lm139_exp2_vsl4_V")->chartGroup, QByteArray("lm139_exp2_voltages"));
}

void tst_FieldCatalogue::valuesHaveTheirKind_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("timed");

    const QByteArray sample = sampleFrameText();
    QTest::newRow("sample, timed") << sample << true;
    QTest::newRow("sample, untimed") << sample << false;
    QTest::newRow("repeater path")
        << windowText(withPath(sampleAx25(), {ax25Address("RELAY", 1, true, true)})) << false;
    QTest::newRow("short") << sample.left(50) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("non-hex") << QByteArray("c0c000zz\"x,y") << false;
}

void tst_FieldCatalogue::valuesHaveTheirKind()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, timed);
    const DecodedFrame frame = decoded(text, timed);
    using T = FieldValue::Type;
    for (const Field &field : fieldCatalogue()) {
        const FieldValue value = field.value(frame);
        if (field.origin != FieldOrigin::Frame) {
            QVERIFY(!field.read);
            continue;
        }
        QVERIFY2(field.read, field.name.constData());
        bool fits = false;
        switch (field.kind) {
        case FieldKind::Integer:
            fits = value.type == T::Integer && field.integerBits > 0 && value.integer >= 0
                && value.integer < (qint64(1) << field.integerBits);
            break;
        case FieldKind::Real:
            fits = value.type == T::Real;
            break;
        case FieldKind::Text:
            // A list only where a separator joins it; a time may be missing.
            fits = value.type == T::Text || value.type == T::Time || value.type == T::Null
                || (value.type == T::List && field.separator);
            break;
        case FieldKind::Bytes:
            fits = value.type == T::Bytes && value.text == text;
            break;
        }
        QVERIFY2(fits, field.name.constData());
    }
    QCOMPARE(findField("reception_utc")->value(frame).type, timed ? T::Time : T::Null);
}

void tst_FieldCatalogue::measurementsReadTheirWord()
{
    // Each measured word of the sample set to its own value: a field that read another
    // word would give another number.
    QByteArray text = sampleFrameText();
    for (int t = 0; t < FrameLayout::temperatureCount; ++t)
        text.replace(FrameLayout::temperatureOffset(t), 4,
                     QByteArray::number(0x100 + t, 16).rightJustified(4, '0'));
    for (int b = 0; b < FrameLayout::blockCount; ++b) {
        for (int w = 0; w < FrameLayout::wordsPerBlock; ++w)
            text.replace(FrameLayout::blockWordOffset(b, w), 4,
                         QByteArray::number(0x200 + 0x20 * b + w, 16).rightJustified(4, '0'));
    }
    const DecodedFrame frame = decoded(text);
    const Measurements expected = readMeasurements(frame.trame);
    int temperatures = 0, words = 0;
    for (const Field &field : fieldCatalogue()) {
        if (!field.isMeasurement())
            continue;
        const double value = field.value(frame).real;
        if (field.group == FieldGroup::Temperature) {
            QVERIFY(sameDouble(value, expected.temperatures[temperatures++]));
            continue;
        }
        QCOMPARE(field.group, FieldGroup::Component);
        QVERIFY(sameDouble(value, expected.value(field.block, field.component, field.key)));
        QVERIFY(field.name.startsWith(FrameLayout::componentColumnName(field.component)));
        QVERIFY(field.name.contains(QByteArray(FrameLayout::keyName(field.key)) + '_'));
        ++words;
    }
    QCOMPARE(temperatures, FrameLayout::temperatureCount);
    QCOMPARE(words, FrameLayout::blockCount * FrameLayout::wordsPerBlock);
}

QTEST_APPLESS_MAIN(tst_FieldCatalogue)
#include "tst_fieldcatalogue.moc"
