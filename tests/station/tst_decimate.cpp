// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' min/max decimation: what is drawn keeps each time slice's extremes.
#include "plotpanel.h"

#include <QtTest>

#include <cmath>

class TestDecimate : public QObject
{
    Q_OBJECT

private slots:
    void decimate_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<int>("nanEvery"); // 0: no NaN
        QTest::newRow("fewer points than buckets: all drawn") << 150 << 100 << 0;
        QTest::newRow("a million points, 1000 buckets") << 1000000 << 1000 << 0;
        QTest::newRow("NaN left out") << 5000 << 100 << 7;
        QTest::newRow("NaN in a short range") << 50 << 100 << 3;
    }
    void decimate()
    {
        QFETCH(int, count);
        QFETCH(int, buckets);
        QFETCH(int, nanEvery);
        QList<qint64> times;
        QList<double> values;
        for (int i = 0; i < count; ++i) {
            times.append(1000000 + qint64(i) * 10);
            values.append(nanEvery && i % nanEvery == 0 ? qQNaN() : std::sin(i * 0.001) * i);
        }
        const QList<QPointF> points
            = decimateMinMax(times, values, times.first(), times.last(), buckets);
        QVERIFY(points.size() <= qMax<qsizetype>(2 * buckets, count));
        double lo = qInf(), hi = -qInf();
        for (double v : values) {
            if (!std::isnan(v)) {
                lo = qMin(lo, v);
                hi = qMax(hi, v);
            }
        }
        double dlo = qInf(), dhi = -qInf();
        double previous = -qInf();
        for (const QPointF &p : points) {
            QVERIFY(!std::isnan(p.y()));
            QVERIFY(p.x() >= previous); // in time order
            previous = p.x();
            dlo = qMin(dlo, p.y());
            dhi = qMax(dhi, p.y());
        }
        QCOMPARE(dlo, lo);
        QCOMPARE(dhi, hi);
        if (count <= 2 * buckets) {
            QCOMPARE(points.size(), nanEvery ? count - (count + nanEvery - 1) / nanEvery : count);
        }
    }

    // Only the range asked is read.
    void range()
    {
        QList<qint64> times;
        QList<double> values;
        for (int i = 0; i < 1000; ++i) {
            times.append(i);
            values.append(i);
        }
        const QList<QPointF> points = decimateMinMax(times, values, 100, 199, 10);
        QCOMPARE(points.first(), QPointF(100, 100));
        QCOMPARE(points.last(), QPointF(199, 199));
        QCOMPARE(points.size(), 20);
        QVERIFY(decimateMinMax(times, values, 2000, 3000, 10).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDecimate)
#include "tst_decimate.moc"
