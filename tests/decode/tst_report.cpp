// SPDX-License-Identifier: GPL-3.0-or-later
// The experiment report: exact text of every line.
#include "report.h"

#include <QtTest>

namespace {

// 143 bytes, zero but for the experiment date (2020-02-17 01:05:06 UTC), the two
// blocks and the temperature words. Block 1 holds, word by word:
//   0400 0064 0400 0200 0400 0200 0100 0080 0400 0200 0100 0080
//   0040 0020 0010 0008 03ff 0001 0000 f340 0800 1000 000a 001e
// and block 2 the same words plus 3. Temperatures: 0064 ffff 0001 8000 7fff 0062.
const QByteArray fixtureFrame = "00000000000000000000000000000000000000000000000000000000000000c2"
                                "e6495e0004640000040002000400020001800000040002000180004000200010"
                                "000800ff030100000040f3000800100a001e0003046700030403020304030203"
                                "01830003040302030183004300230013000b0002040400030043f3030803100d"
                                "0021006400ffff01000080ff7f6200";

// The LM 139 section comes first although the frame puts LM124 first in each pair of words. Its
// Iccp is word 1 of block 1: 0x0064 is 100, 100 * 5 / 1024 = 0.488281 V, and divided by 4200 ohms
// that gives 0.000116257 A. Words are not cut to ten bits: 0xf340 is 62272 and shows as 304.063 V.
// The padding differs between the sections, and the LM 124 Vsl rows have a second tab; these
// spaces are part of the expected text. The hour shown is one later than the UTC time of the
// fixture.
const QStringList fixtureReport
    = {"********************************************************************************",
       "Date de l'experience : \t17 Feb 2020 2:5:6",
       "",
       "   \tTemperature \tMoyenne \t\tEcart-type",
       "Capteur 1 : \t25 deg \t\t-0.25 deg \t\t0.25 deg",
       "Capteur 2 : \t-8192 deg \t\t8191.75 deg \t\t24.5 deg",
       "",
       "",
       "LM 139 _________________________________________________________________________",
       "",
       "      \tExperience 1   \tExperience 2",
       "Iccp :\t0.000116257 A\t0.000119745 A",
       "Iccm :\t0.000443262 A\t0.00044586 A",
       "Iinp :\t1.38581e-07 A\t3.06664e-07 A",
       "Iinm :\t3.46452e-08 A\t7.80059e-08 A",
       "",
       "Vsh1 :\t0.3125 V     \t0.327148 V    ",
       "Vsh2 :\t0.15625 V     \t0.170898 V    ",
       "Vsh3 :\t0.078125 V     \t0.0927734 V    ",
       "Vsh4 :\t0.0390625 V     \t0.0537109 V    ",
       "",
       "Vsl1 :\t10 V     \t10.0146 V    ",
       "Vsl2 :\t20 V     \t20.0146 V    ",
       "Vsl3 :\t0.0488281 V     \t0.0634766 V    ",
       "Vsl4 :\t0.146484 V     \t0.161133 V    ",
       "",
       "",
       "LM 124 _________________________________________________________________________",
       "",
       "      \tExperience 1   \tExperience 2",
       "Iccp :\t0.00119048 A\t0.00119396 A",
       "Iccm :\t0.000886525 A\t0.000889122 A",
       "Iinp :\t2.77162e-07 A\t6.11542e-07 A",
       "Iinm :\t6.92905e-08 A\t1.54225e-07 A",
       "",
       "Vsh1 :\t5 V          \t5.01465 V    ",
       "Vsh2 :\t2.5 V          \t2.51465 V    ",
       "Vsh3 :\t1.25 V          \t1.26465 V    ",
       "Vsh4 :\t0.625 V          \t0.639648 V    ",
       "",
       "Vsl1 :\t4.99512 V          \t\t5.00977 V    ",
       "Vsl2 :\t0.00488281 V          \t\t0.0195313 V    ",
       "Vsl3 :\t0 V          \t\t0.0146484 V    ",
       "Vsl4 :\t304.063 V          \t\t304.077 V    ",
       "",
       ""};

// Seven characters and 73 underscores make 80, the width of the line of asterisks.
const QString lm139Heading = QStringLiteral("LM 139 ") + QString(73, u'_');
const QString lm124Heading = QStringLiteral("LM 124 ") + QString(73, u'_');

} // namespace

// Compares the report with a complete expected text, then checks that its line structure survives
// short or unreadable frames, and last the values shown for an empty one. The structure matters
// because readers of the report, the layout tests among them, find lines by index or label.
class tst_Report : public QObject
{
    Q_OBJECT

private slots:
    void fixture();
    void shape_data();
    void shape();
    void emptyFrame();
};

void tst_Report::fixture()
{
    const QStringList lines = rapportExperience(fixtureFrame);
    // A failed comparison leaves the method, so the loop never indexes past the shorter list.
    QCOMPARE(lines.size(), fixtureReport.size());
    for (int i = 0; i < lines.size(); ++i) {
        // The line number in front shows which line differs.
        const QString n = QString::number(i + 1) + QLatin1String(": ");
        QCOMPARE(n + lines.at(i), n + fixtureReport.at(i));
    }
}

void tst_Report::shape_data()
{
    QTest::addColumn<QByteArray>("trame");

    QTest::newRow("fixture") << fixtureFrame;
    QTest::newRow("empty") << QByteArray();
    // Ends before the experiment date at digit 62, so the date and all measurements are missing.
    QTest::newRow("49 characters") << fixtureFrame.left(49);
    // Ends inside a word: 151 - 70 = 81 digits of block 1 are 20 whole words and one digit of the
    // next.
    QTest::newRow("odd length") << fixtureFrame.left(151);
    // Long enough for every field, yet without one valid digit.
    QTest::newRow("not hexadecimal") << QByteArray(300, 'z');
}

void tst_Report::shape()
{
    QFETCH(QByteArray, trame);

    // Whatever the frame: 46 lines, the same empty lines, headings and labels.
    const QStringList lines = rapportExperience(trame);
    QCOMPARE(lines.size(), 46);
    // Line numbers count from 1 here, hence the n - 1 in each index.
    const QList<int> empty = {3, 7, 8, 10, 16, 21, 26, 27, 29, 35, 40, 45, 46};
    for (int n = 1; n <= 46; ++n)
        QCOMPARE(lines.at(n - 1).isEmpty(), empty.contains(n));
    QCOMPARE(lines.at(0), QString(80, u'*'));
    QCOMPARE(lines.at(8), lm139Heading);
    QCOMPARE(lines.at(27), lm124Heading);
    QCOMPARE(lines.at(8).size(), 80);
    const QStringList labels = {"Iccp", "Iccm", "Iinp", "Iinm", "Vsh1", "Vsh2",
                                "Vsh3", "Vsh4", "Vsl1", "Vsl2", "Vsl3", "Vsl4"};
    for (int first : {12, 31}) {
        int n = first;
        for (const QString &label : labels) {
            QVERIFY2(lines.at(n - 1).startsWith(label + " :\t"), qPrintable(lines.at(n - 1)));
            // Steps over the empty line after Iinm and after Vsh4. From 12, Iinm is at 15, so Vsh1
            // is at 17; Vsh4 is then at 20, which is 12 + 8, and Vsl1 at 22.
            n += (n - first == 3 || n - first == 8) ? 2 : 1;
        }
    }
}

void tst_Report::emptyFrame()
{
    const QStringList lines = rapportExperience(QByteArray());
    // A missing date shows as the start of 1900, not of 1970, and hours, minutes and seconds have
    // no leading zeros.
    QCOMPARE(lines.at(1), QStringLiteral("Date de l'experience : \t1 Jan 1900 0:0:0"));
    QCOMPARE(lines.at(4), QStringLiteral("Capteur 1 : \t0 deg \t\t0 deg \t\t0 deg"));
    QCOMPARE(lines.at(11), QStringLiteral("Iccp :\t0 A\t0 A"));
    QCOMPARE(lines.at(16), QStringLiteral("Vsh1 :\t0 V     \t0 V    "));
    // Index 40 lies in the LM 124 section, with its wider padding and double tab; index 16 above
    // is an LM 139 row.
    QCOMPARE(lines.at(40), QStringLiteral("Vsl1 :\t0 V          \t\t0 V    "));
}

QTEST_APPLESS_MAIN(tst_Report)
#include "tst_report.moc"
