// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' axes: UTC time ticks whose labels follow the span, round value ticks, and
// colours that read on light and dark backgrounds.
#include "plotaxes.h"

#include <QtTest>

#include <cmath>

namespace {

// 2026-12-15 16:43:21.500 UTC, a Tuesday: 17:43 in the tests' time zone (CET).
constexpr qint64 fromMs = 1797353001500;
// Typed as 64-bit because the longer spans overflow an int: 30 days is already 2,592,000,000 ms.
constexpr qint64 second = 1000, minute = 60 * second, hour = 60 * minute, day = 24 * hour;

// Relative luminance as WCAG defines it, from 0 for black to 1 for white, since the three weights
// add up to 1.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        // Undoes the sRGB transfer curve, because the weighted sum below holds only for linear
        // light.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The order
// of the arguments does not matter.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

// Qt Test runs each slot once per row of the table filled by the slot of the same name ending in
// _data; palette has no table and runs once.
class TestPlotAxes : public QObject
{
    Q_OBJECT

private slots:
    void timeTicks_data()
    {
        // Values streamed into a row must have exactly their column's type, hence the qint64(200)
        // and qint64(0) casts in the rows.
        QTest::addColumn<qint64>("span");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<qint64>("step"); // between ticks; 0: calendar months or years
        QTest::addColumn<QString>("context");
        // From fromMs.
        QTest::newRow("200 ms: milliseconds") << qint64(200) << 8 << 5 << "16:43:21.500"
                                              << "16:43:21.700" << qint64(50) << "15 Dec 2026";
        QTest::newRow("10 s: seconds") << 10 * second << 8 << 5 << "16:43:22"
                                       << "16:43:30" << 2 * second << "15 Dec 2026";
        // Eight ticks, from 16:43:30 to 16:45:15 in steps of 15 s, exactly reach the maximum, so
        // the limit is inclusive.
        QTest::newRow("2 min: seconds") << 2 * minute << 8 << 8 << "16:43:30"
                                        << "16:45:15" << 15 * second << "15 Dec 2026";
        QTest::newRow("1 h: hours and minutes") << hour << 8 << 6 << "16:50"
                                                << "17:40" << 10 * minute << "15 Dec 2026";
        QTest::newRow("1 day, over midnight: hours and minutes")
            << day << 8 << 8 << "18:00"
            << "15:00" << 3 * hour << "15–16 Dec 2026";
        QTest::newRow("3 days: dates with times") << 3 * day << 8 << 6 << "16 Dec 00:00"
                                                  << "18 Dec 12:00" << 12 * hour << "2026";
        // The range ends on 14 January, so the Mondays are 21 and 28 December, 4 and 11 January.
        // The labels carry the year, which leaves the context empty.
        QTest::newRow("a month: dates, on Mondays") << 30 * day << 8 << 4 << "21 Dec 2026"
                                                    << "11 Jan 2027" << 7 * day << "";
        QTest::newRow("a month within a year: dates") << 14 * day << 8 << 7 << "17 Dec"
                                                      << "29 Dec" << 2 * day << "2026";
        // Ticks every second month, January to November. Months differ in length, so no fixed step
        // can be checked.
        QTest::newRow("a year: months with the year") << 365 * day << 8 << 6 << "Jan 2027"
                                                      << "Nov 2027" << qint64(0) << "";
        // A narrow chart of a pass: three labels at most, still more than one.
        QTest::newRow("5 min, narrow: minutes") << 5 * minute << 3 << 3 << "16:44"
                                                << "16:48" << 2 * minute << "15 Dec 2026";
        QTest::newRow("five years: years") << 5 * 365 * day << 8 << 5 << "2027"
                                           << "2031" << qint64(0) << "";
    }
    void timeTicks()
    {
        QFETCH(qint64, span);
        QFETCH(int, maxTicks);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(qint64, step);
        QFETCH(QString, context);
        // The :: is needed: inside the class, the plain name finds this test slot and not the
        // function under test.
        const QList<TimeTick> ticks = ::timeTicks(fromMs, fromMs + span, maxTicks);
        // A failed QCOMPARE returns from the slot, so an empty list never reaches first() and
        // last() below.
        QCOMPARE(ticks.size(), count);
        QCOMPARE(ticks.first().label, first);
        QCOMPARE(ticks.last().label, last);
        QSet<QString> labels;
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            // Both ends are allowed: the 200 ms row has ticks exactly on the start and the end of
            // its range.
            QVERIFY(ticks.at(i).ms >= fromMs && ticks.at(i).ms <= fromMs + span);
            if (i > 0 && step > 0)
                QCOMPARE(ticks.at(i).ms - ticks.at(i - 1).ms, step);
            labels.insert(ticks.at(i).label);
        }
        // Qt Charts' category axis keeps one tick per label.
        QCOMPARE(labels.size(), ticks.size());
        QCOMPARE(timeRangeContext(fromMs, fromMs + span), context);
    }

    void rangeText_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QString>("text");
        // The end is 16:48:21.500: fractions of a second are cut, and the date is not repeated
        // within one day.
        QTest::newRow("within a day") << 5 * minute << "2026-12-15 16:43:21 – 16:48:21 UTC";
        QTest::newRow("over days") << 30 * day << "2026-12-15 16:43:21 – 2027-01-14 16:43:21 UTC";
    }
    void rangeText()
    {
        QFETCH(qint64, span);
        QFETCH(QString, text);
        QCOMPARE(timeRangeText(fromMs, fromMs + span), text);
    }

    void niceTicks_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        // A step of 1 would need nine intervals, 19 to 28, over the limit of eight; a step of 2
        // needs five, 18 to 28.
        QTest::newRow("temperatures") << 19.4 << 27.5 << 8 << 18.0 << 28.0 << 2.0 << 0;
        QTest::newRow("milliamperes") << 0.0012 << 0.0047 << 5 << 0.001 << 0.005 << 0.001 << 3;
        QTest::newRow("across zero") << -3.3 << 4.1 << 6 << -4.0 << 6.0 << 2.0 << 0;
        // An empty range still has to give an axis with some height and a step above zero.
        QTest::newRow("one value") << 25.0 << 25.0 << 5 << 23.0 << 27.0 << 1.0 << 0;
        QTest::newRow("zero only") << 0.0 << 0.0 << 5 << -1.0 << 1.0 << 0.5 << 1;
        QTest::newRow("millions") << -1e6 << 3e6 << 4 << -1e6 << 3e6 << 1e6 << 0;
        QTest::newRow("reversed") << 27.5 << 19.4 << 8 << 18.0 << 28.0 << 2.0 << 0;
    }
    void niceTicks()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, maxTicks);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(int, decimals);
        const ValueTicks ticks = ::niceTicks(lo, hi, maxTicks);
        QCOMPARE(ticks.min, min);
        QCOMPARE(ticks.max, max);
        QCOMPARE(ticks.step, step);
        QCOMPARE(ticks.decimals, decimals);
        // qMin and qMax because the "reversed" row passes the higher bound first.
        QVERIFY(ticks.min <= qMin(lo, hi) && ticks.max >= qMax(lo, hi));
        // The limit counts intervals: "millions" has four of them, so five tick positions, for a
        // maximum of 4. Rounding keeps floating-point error in the division from tipping the
        // count.
        QVERIFY(std::llround((ticks.max - ticks.min) / ticks.step) <= maxTicks);
    }

    // Eight colours told apart, and each readable on a light and a dark background.
    void palette()
    {
        const QList<QColor> &colours = seriesPalette();
        QCOMPARE(colours.size(), 8);
        for (qsizetype i = 0; i < colours.size(); ++i) {
            // With the dark background's luminance near 0.019, passing both checks takes a
            // luminance of roughly 0.16 to 0.30, so a new colour can be neither very light nor
            // very dark.
            QVERIFY2(contrast(colours.at(i), Qt::white) >= 3.0, qPrintable(colours.at(i).name()));
            QVERIFY2(contrast(colours.at(i), QColor(0x23, 0x26, 0x29)) >= 3.0,
                     qPrintable(colours.at(i).name()));
            for (qsizetype j = 0; j < i; ++j) {
                const int hue = std::abs(colours.at(i).hslHue() - colours.at(j).hslHue());
                // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340,
                // which is a distance of 20.
                QVERIFY2(qMin(hue, 360 - hue) >= 15,
                         qPrintable(colours.at(i).name() + u' ' + colours.at(j).name()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPlotAxes)
#include "tst_plotaxes.moc"
