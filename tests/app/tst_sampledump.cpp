// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in sample dump: the numbered-dump form it must keep, and the complete
// type A frame it holds.
#include "codecs.h"
#include "framelayout.h"
#include "frametext.h"
#include "sampledump.h"

#include <QtTest>

namespace {

// Splits the built-in dump once into a shared, read-only list of lines, then checks it at three
// levels. Whole-text totals come first, then each line against a table row, down to its spacing.
// Last, the text goes through nettoieTrame and the decoding helpers, which must find the expected
// fields. The totals, the table and the frame length describe the same bytes, so a change to the
// sample has to be carried through all three.
const QByteArrayList sampleLines = QByteArray(sampleDump).split('\n');

bool isLowerHexPair(const QByteArray &value)
{
    static const QRegularExpression pair(QStringLiteral("^[0-9a-f]{2}$"));
    return pair.match(QString::fromLatin1(value)).hasMatch();
}

} // namespace

class TestSampleDump : public QObject
{
    Q_OBJECT

private slots:
    void size();
    void lines_data();
    void lines();
    void frame();
};

void TestSampleDump::size()
{
    QCOMPARE(qstrlen(sampleDump), size_t(1030));
    QCOMPARE(sampleLines.size(), 17);
    QVERIFY(!QByteArray(sampleDump).endsWith('\n'));
    qsizetype values = 0;
    // simplified() shrinks the wider gap to one space; without it, split() would count empty
    // entries as values.
    for (const QByteArray &line : sampleLines)
        values += line.mid(10).simplified().split(' ').size();
    QCOMPARE(values, 276);
}

void TestSampleDump::lines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("gapAfter");
    QTest::addColumn<int>("gapWidth");
    // These add up to the 276 values checked in size().
    const int counts[17] = {16, 18, 16, 18, 16, 16, 17, 16, 16, 16, 16, 16, 16, 16, 16, 16, 15};
    for (int line = 0; line < 17; ++line) {
        QTest::addRow("line %d", line)
            << line << counts[line] << (line == 3 ? 9 : 8) << (line == 16 ? 2 : 3);
    }
}

// A counter, a colon and a space, then lower-case pairs one space apart with one
// wider gap.
void TestSampleDump::lines()
{
    QFETCH(int, line);
    QFETCH(int, values);
    QFETCH(int, gapAfter);
    QFETCH(int, gapWidth);
    const QByteArray text = sampleLines.value(line);
    QCOMPARE(text.left(10), QByteArray::number(line, 16).rightJustified(8, '0') + ": ");
    const QByteArrayList pairs = text.mid(10).split(' ');
    QByteArrayList found;
    for (const QByteArray &pair : pairs) {
        if (!pair.isEmpty()) {
            QVERIFY2(isLowerHexPair(pair), pair.constData());
            found << pair;
        }
    }
    QCOMPARE(found.size(), values);
    // Rebuilding the line from its pairs catches a moved gap or stray spaces, which the loop above
    // skips.
    const QByteArray rebuilt = found.mid(0, gapAfter).join(' ') + QByteArray(gapWidth, ' ')
        + found.mid(gapAfter).join(' ');
    QCOMPARE(text.mid(10), rebuilt);
}

// One complete, plausible type A frame: KISS prefix, AX.25 UI header with
// placeholder callsigns, a recent TM time and the closing byte.
void TestSampleDump::frame()
{
    const QByteArray frame = nettoieTrame(sampleDump);
    // Two hex characters for each of the 276 bytes; the offsets below count characters too.
    QCOMPARE(frame.size(), 552);
    QCOMPARE(frame.left(6), QByteArray("c0c000"));
    QCOMPARE(frame.right(2), QByteArray("c0"));
    QCOMPARE(frame.mid(FrameLayout::control.offset, 2), QByteArray("03"));
    QCOMPARE(frame.mid(FrameLayout::pid.offset, 2), QByteArray("f0"));
    QCOMPARE(lettreTypeTrame(frame, FrameLayout::frameType.offset), QStringLiteral("A"));
    QCOMPARE(libelleTypeTrame(frame, FrameLayout::frameType.offset),
             QStringLiteral("Trame type A (00)"));
    QCOMPARE(hexa32(frame, FrameLayout::tmTimestamp.offset), QStringLiteral("6b1fb9c7"));
    QCOMPARE(entier32(frame, FrameLayout::tmTimestamp.offset), 1797241287u);
    QCOMPARE(octetsTotal(frame), 276);
    QCOMPARE(octetsDonnees(frame), 256);
    QCOMPARE(decodeIndicatif(frame, FrameLayout::destination.offset), QStringLiteral("NOCALL0"));
    QCOMPARE(decodeIndicatif(frame, FrameLayout::source.offset), QStringLiteral("N0CALL1"));
    const QDateTime tm = dateTM(frame, FrameLayout::tmTimestamp.offset).toUTC();
    QCOMPARE(tm, QDateTime(QDate(2026, 12, 14), QTime(9, 41, 27), Qt::UTC));
    const QDateTime experiment = dateTM(frame, FrameLayout::experimentDate.offset).toUTC();
    // Needed beside the next check: secsTo() is negative for a later experiment date and would
    // pass the 3600 limit.
    QVERIFY(experiment <= tm);
    QVERIFY(experiment.secsTo(tm) < 3600);
}

QTEST_MAIN(TestSampleDump)
#include "tst_sampledump.moc"
