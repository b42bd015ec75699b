// SPDX-License-Identifier: GPL-3.0-or-later
// The points a chart holds, without a widget: the live frames that arrive while a read
// goes on are kept aside and added after it unless the read held them, and those the
// filter leaves out, or late ones, are not added.
#include "fieldcatalogue.h"
#include "plotpoints.h"

#include <QtTest>

#include <cstring>

namespace {

const char *const temp1 = "sensor1_temperature_degC";

DecodedFrame frameAt(qint64 ms, double value)
{
    DecodedFrame d;
    std::memset(&d.measurements, 0, sizeof d.measurements);
    d.measurements.temperatures[findField(temp1)->temperature] = value;
    d.hasReception = true;
    d.receptionMs = ms;
    return d;
}

// What a read found: one value per second from `fromS` to `toS`, or the store's decimation
// of them (only their points and span).
SeriesData readOf(int fromS, int toS, bool decimated)
{
    SeriesData data;
    data.values.resize(1);
    data.drawn.resize(1);
    for (int s = fromS; s <= toS; ++s) {
        if (decimated) {
            data.drawn[0] << QPointF(s * 1000.0, double(s));
        } else {
            data.times << qint64(s) * 1000;
            data.values[0] << double(s);
        }
    }
    data.decimated = decimated;
    data.firstMs = qint64(fromS) * 1000;
    data.lastMs = qint64(toS) * 1000;
    return data;
}

} // namespace

class TestPlotPoints : public QObject
{
    Q_OBJECT

private slots:
    void framesDuringARead_data()
    {
        QTest::addColumn<bool>("decimated");
        QTest::addColumn<QList<int>>("arrived"); // seconds, while the read went on
        QTest::addColumn<qint64>("untilMs"); // the filter's end; -1: none
        QTest::addColumn<QList<int>>("after"); // seconds, once it is done
        QTest::addColumn<bool>("asRead");
        QTest::addColumn<QList<int>>("drawn"); // the seconds drawn, in order

        const QList<int> read {10, 11, 12};
        QTest::newRow("none") << false << QList<int>() << qint64(-1) << QList<int>() << true
                              << read;
        QTest::newRow("newer than the read: added")
            << false << QList<int>({13, 14}) << qint64(-1) << QList<int>() << false
            << QList<int>({10, 11, 12, 13, 14});
        QTest::newRow("held by the read: not twice")
            << false << QList<int>({11, 12}) << qint64(-1) << QList<int>() << true << read;
        QTest::newRow("past the filter's end: left out")
            << false << QList<int>({13}) << qint64(12500) << QList<int>({14}) << true << read;
        QTest::newRow("late, after the read: left for the next read")
            << false << QList<int>() << qint64(-1) << QList<int>({9, 13}) << true
            << QList<int>({10, 11, 12, 13});
        QTest::newRow("decimated: newer added to the points")
            << true << QList<int>({12, 13}) << qint64(-1) << QList<int>({11, 14}) << true
            << QList<int>({10, 11, 12, 13, 14});
    }
    void framesDuringARead()
    {
        QFETCH(bool, decimated);
        QFETCH(QList<int>, arrived);
        QFETCH(qint64, untilMs);
        QFETCH(QList<int>, after);
        QFETCH(bool, asRead);
        QFETCH(QList<int>, drawn);
        const PlotChoice choice = PlotChoices::picked({temp1});
        QCOMPARE(choice.columns.size(), 1);
        PlotPoints points;
        FrameFilter filter;
        if (untilMs >= 0)
            filter.untilMs = untilMs;
        points.setFilter(filter);
        points.reset(1);
        points.beginRead();
        QVERIFY(points.isReading());
        for (int s : arrived)
            QVERIFY(!points.append(frameAt(qint64(s) * 1000, s), choice)); // kept aside
        QCOMPARE(points.setWhole(readOf(10, 12, decimated), choice), asRead);
        QVERIFY(!points.isReading());
        for (int s : after)
            points.append(frameAt(qint64(s) * 1000, s), choice);

        bool readDetail = true;
        const QList<QList<QPointF>> shown = points.points(0, 20000, 100, true, &readDetail);
        QVERIFY(!readDetail);
        QCOMPARE(shown.size(), 1);
        QList<int> seconds;
        for (const QPointF &p : shown.at(0)) {
            QCOMPARE(p.y(), p.x() / 1000); // each value at its own time
            seconds << int(p.x() / 1000);
        }
        QCOMPARE(seconds, drawn);
    }

    // A zoom into decimated points is read again in detail, unless a detail read holds it.
    void zoomInDetail()
    {
        const PlotChoice choice = PlotChoices::picked({temp1});
        PlotPoints points;
        points.reset(1);
        points.setWhole(readOf(0, 100, true), choice);
        bool readDetail = false;
        points.points(40000, 50000, 100, false, &readDetail);
        QVERIFY(readDetail);
        SeriesData detail = readOf(40, 50, true);
        points.setDetail(detail, 40000, 50000, 1);
        points.points(41000, 49000, 100, false, &readDetail);
        QVERIFY(!readDetail);
        // Far narrower than the detail read: read again.
        points.points(41000, 42000, 100, false, &readDetail);
        QVERIFY(readDetail);
    }
};

QTEST_GUILESS_MAIN(TestPlotPoints)
#include "tst_plotpoints.moc"
