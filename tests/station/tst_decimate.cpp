// SPDX-License-Identifier: GPL-3.0-or-later
// The plots' min/max decimation: what is drawn keeps each time slice's extremes, whether
// the window decimates or the archive's query does (SQLite, and PostgreSQL on a
// throw-away cluster); and where a line breaks.
#include "archive.h"
#include "framefixtures.h"
#include "plotdecimate.h"
#include "plotpanel.h"
#include "postgresserver.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr qint64 baseMs = 1765700000000;

// Frame i: the sample frame with its first temperature word moving up and down, heard
// about a minute after the one before (a few seconds more or less, so that the time
// slices hold different numbers of frames).
RawFrame rawOf(int i)
{
    QByteArray ax25 = fixtures::sampleAx25();
    ax25[128] = char((i * 37 + (i / 50) * 11) % 256);
    ax25[129] = char(0x02);
    RawFrame raw;
    raw.text = fixtures::windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = baseMs + qint64(i) * 60000 + (i % 7) * 1000;
    return raw;
}

} // namespace

class TestDecimate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PostgresServer> m_postgres;
    QString m_postgresMissing;
    int m_serial = 0;

private:
    // Runs `sql` on the archive, or gives the first column of its first row (-1 on error).
    bool exec(bool postgres, const QString &target, const QString &sql)
    {
        return postgres ? m_postgres->exec(sql) : number(false, target, sql, true) == 0;
    }
    qint64 number(bool postgres, const QString &target, const QString &sql, bool noRow = false)
    {
        if (postgres)
            return m_postgres->number(sql);
        qint64 value = -1;
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(target);
            QSqlQuery query(db);
            if (db.open() && query.exec(sql))
                value = noRow ? 0 : query.next() ? query.value(0).toLongLong() : -1;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        return value;
    }

private slots:
    void initTestCase()
    {
        m_postgres = std::make_unique<PostgresServer>();
        if (!m_postgres->start(&m_postgresMissing))
            m_postgres.reset();
    }

    // The archive answers a plot with the smallest and largest value of each time slice
    // of each column, or every value when there are few.
    void archiveDecimation_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<bool>("decimated");
        // Only the receptions from frame `from` on: later receptions of frames stored
        // earlier (the fixture repeats its frames) are in it too.
        QTest::addColumn<int>("from");
        for (bool postgres : {false, true}) {
            const char *db = postgres ? "PostgreSQL" : "SQLite";
            QTest::addRow("%s: 3000 frames, 100 slices", db)
                << postgres << 3000 << 100 << true << 0;
            QTest::addRow("%s: 3000 frames, 7 slices", db) << postgres << 3000 << 7 << true << 0;
            QTest::addRow("%s: 150 frames, 100 slices: every one", db)
                << postgres << 150 << 100 << false << 0;
            QTest::addRow("%s: the last 1000 of 3000 frames, 100 slices", db)
                << postgres << 3000 << 100 << true << 2000;
            QTest::addRow("%s: the last 150 of 3000 frames: every one", db)
                << postgres << 3000 << 100 << false << 2850;
        }
    }
    void archiveDecimation()
    {
        QFETCH(bool, postgres);
        QFETCH(int, count);
        QFETCH(int, buckets);
        QFETCH(bool, decimated);
        QFETCH(int, from);
        if (postgres && !m_postgres)
            QSKIP(qPrintable(m_postgresMissing));
        QString target;
        if (postgres) {
            QVERIFY(m_postgres->reset());
            target = m_postgres->target();
        } else {
            target = m_dir.filePath(QStringLiteral("plot-%1.sqlite").arg(++m_serial));
        }
        const QByteArrayList columns = PlotPanel::choices().at(0).columns;
        QList<qint64> times;
        QList<QList<double>> values(columns.size());
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(target, &error), qPrintable(error));
            for (int i = 0; i < count; ++i) {
                const RawFrame raw = rawOf(i);
                QVERIFY(archive.add(raw, QStringLiteral("pass.kiss"), i + 1));
                if (i < from)
                    continue;
                const DecodedFrame decoded = decodeFrame(raw);
                times << raw.receptionMs;
                for (qsizetype c = 0; c < columns.size(); ++c)
                    values[c] << columnValue(decoded, columns.at(c));
            }
            QVERIFY(archive.commit());
        }
        Archive archive;
        QString error;
        QVERIFY2(archive.open(target, &error, Archive::Access::ReadOnly), qPrintable(error));
        // Bounded even from the first frame: unfiltered, a long span is read from the hourly
        // summary instead (hourSummary()).
        ArchiveQuery query;
        query.sinceMs = times.first();
        const ArchiveSeries series = archive.plotSeries(query, columns, buckets, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(series.decimated, decimated);
        if (!decimated) {
            QCOMPARE(series.times, times);
            QCOMPARE(series.values, values);
            return;
        }
        QCOMPARE(series.firstMs, times.first());
        QCOMPARE(series.lastMs, times.last());
        const double span = double(times.last() - times.first() + 1);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // Each slice's extremes, as the window's own decimation finds them.
            QMap<int, QPair<double, double>> extremes;
            for (qsizetype i = 0; i < times.size(); ++i) {
                const int slice = int((times.at(i) - times.first()) * buckets / qint64(span));
                auto it = extremes.find(slice);
                if (it == extremes.end())
                    extremes.insert(slice, {values[c].at(i), values[c].at(i)});
                else
                    *it = {qMin(it->first, values[c].at(i)), qMax(it->second, values[c].at(i))};
            }
            const QList<QPointF> &points = series.points.at(c);
            QVERIFY(points.size() <= 2 * buckets);
            QMap<int, QList<double>> drawn;
            double previous = -qInf();
            for (const QPointF &p : points) {
                QVERIFY(p.x() >= previous); // in time order
                previous = p.x();
                drawn[int((qint64(p.x()) - times.first()) * buckets / qint64(span))] << p.y();
            }
            QCOMPARE(drawn.keys(), extremes.keys());
            for (auto it = extremes.cbegin(); it != extremes.cend(); ++it) {
                QVERIFY2(drawn.value(it.key()).contains(it->first),
                         qPrintable(QString::number(it.key())));
                QVERIFY(drawn.value(it.key()).contains(it->second));
            }
        }
    }

    // Unfiltered, the archive makes the slices of a long span from its hourly summary:
    // each hour whole in the slice of its first reception, with its least and greatest
    // values; the summary counts every timed reception, whether kept as frames came or
    // made by the upgrade of an archive of the layout before. A short span, a few frames
    // or an archive of the layout before read as it is: as the frame-by-frame read (a
    // filter that lets every frame through) gives them.
    void hourSummary_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("passFrames"); // frames heard in a row; 0: one pass
        QTest::addColumn<int>("buckets");
        QTest::addColumn<bool>("twoStations");
        QTest::addColumn<QString>("layout10"); // "": made today; "upgraded"; "read as it is"
        QTest::addColumn<bool>("fromHours"); // else as the frame-by-frame read gives them
        for (bool postgres : {false, true}) {
            const char *db = postgres ? "PostgreSQL" : "SQLite";
            QTest::addRow("%s: empty", db)
                << postgres << 0 << 0 << 7 << false << QString() << false;
            QTest::addRow("%s: one frame", db)
                << postgres << 1 << 0 << 7 << false << QString() << false;
            QTest::addRow("%s: 3000 frames a minute apart, 7 slices", db)
                << postgres << 3000 << 0 << 7 << false << QString() << true;
            QTest::addRow("%s: passes of 40 frames 2 days apart, 9 slices", db)
                << postgres << 400 << 40 << 9 << false << QString() << true;
            QTest::addRow("%s: 3000 frames heard by two stations", db)
                << postgres << 3000 << 0 << 7 << true << QString() << true;
            QTest::addRow("%s: 3000 frames, 100 slices: frame by frame", db)
                << postgres << 3000 << 0 << 100 << false << QString() << false;
            QTest::addRow("%s: layout 10 upgraded", db)
                << postgres << 3000 << 0 << 7 << true << QStringLiteral("upgraded") << true;
            QTest::addRow("%s: layout 10 read as it is", db)
                << postgres << 3000 << 0 << 7 << false << QStringLiteral("read as it is") << false;
        }
    }
    void hourSummary()
    {
        QFETCH(bool, postgres);
        QFETCH(int, count);
        QFETCH(int, passFrames);
        QFETCH(int, buckets);
        QFETCH(bool, twoStations);
        QFETCH(QString, layout10);
        if (postgres && !m_postgres)
            QSKIP(qPrintable(m_postgresMissing));
        QString target;
        if (postgres) {
            QVERIFY(m_postgres->reset());
            target = m_postgres->target();
        } else {
            target = m_dir.filePath(QStringLiteral("hours-%1.sqlite").arg(++m_serial));
        }
        QStringList stations {QStringLiteral("a")};
        if (twoStations)
            stations << QStringLiteral("b");
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(target, &error), qPrintable(error));
            for (const QString &station : std::as_const(stations)) {
                archive.setStation(station);
                for (int i = 0; i < count; ++i) {
                    RawFrame raw = rawOf(i);
                    if (passFrames > 0) {
                        raw.receptionMs = baseMs + qint64(i / passFrames) * 2 * 86400000
                            + qint64(i % passFrames) * 60000 + (i % 7) * 1000;
                    }
                    QVERIFY(archive.add(raw, QStringLiteral("pass.kiss"), i + 1));
                }
            }
            QVERIFY(archive.commit());
        }
        if (!layout10.isEmpty()) {
            // The layout before: no summary and no trigger.
            QStringList back {QStringLiteral("DROP TABLE plot_hours"),
                              QStringLiteral("UPDATE schema_version SET version = 10")};
            if (postgres) {
                back << QStringLiteral("DROP TRIGGER receptions_plot_hours ON receptions")
                     << QStringLiteral("DROP FUNCTION plot_hours_add()");
            }
            for (const QString &sql : back)
                QVERIFY2(exec(postgres, target, sql), qPrintable(sql));
            if (layout10 == QLatin1String("upgraded")) {
                Archive archive;
                QString error;
                QVERIFY2(archive.open(target, &error), qPrintable(error));
                QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
            }
        }
        if (layout10 != QLatin1String("read as it is")) {
            const qint64 heard = qint64(count) * stations.size();
            QCOMPARE(number(postgres, target,
                            QStringLiteral("SELECT coalesce(sum(receptions), 0) FROM plot_hours")),
                     heard);
        }
        Archive archive;
        QString error;
        QVERIFY2(archive.open(target, &error, Archive::Access::ReadOnly), qPrintable(error));
        const QByteArrayList columns = PlotPanel::choices().at(0).columns;
        ArchiveQuery everyFrame;
        everyFrame.sinceMs = 0;
        const ArchiveSeries expected = archive.plotSeries(everyFrame, columns, buckets, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const ArchiveSeries series = archive.plotSeries(ArchiveQuery(), columns, buckets, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(series.decimated, count * stations.size() > 2 * buckets);
        QCOMPARE(series.decimated, expected.decimated);
        QCOMPARE(series.firstMs, expected.firstMs);
        QCOMPARE(series.lastMs, expected.lastMs);
        QCOMPARE(series.times, expected.times);
        QCOMPARE(series.values, expected.values);
        QFETCH(bool, fromHours);
        if (!fromHours) {
            QCOMPARE(series.points, expected.points);
            return;
        }
        // Every reception, then each in the slice of its hour's first reception.
        const ArchiveSeries all = archive.plotSeries(everyFrame, columns, 1 << 30, &error);
        QVERIFY2(error.isEmpty() && !all.decimated, qPrintable(error));
        const auto hourOf = [](qint64 ms) {
            return ms / ArchiveReader::hourMs;
        };
        QMap<qint64, qint64> hourFirst;
        for (qint64 t : all.times) {
            if (!hourFirst.contains(hourOf(t)))
                hourFirst.insert(hourOf(t), t); // in time order
        }
        const qint64 first = all.times.first(), length = all.times.last() - first + 1;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            struct Slice
            {
                qint64 from = std::numeric_limits<qint64>::max(), to = 0;
                QSet<double> extremes; // the least and the greatest value
            };
            QMap<qint64, Slice> slices;
            QMap<qint64, std::pair<double, double>> range;
            for (qsizetype i = 0; i < all.times.size(); ++i) {
                const qint64 t = all.times.at(i);
                const qint64 k = (hourFirst.value(hourOf(t)) - first) * buckets / length;
                Slice &slice = slices[k];
                slice.from = qMin(slice.from, t);
                slice.to = qMax(slice.to, t);
                const double v = all.values.at(c).at(i);
                auto it = range.find(k);
                if (it == range.end())
                    range.insert(k, {v, v});
                else
                    *it = {qMin(it->first, v), qMax(it->second, v)};
            }
            for (auto it = range.cbegin(); it != range.cend(); ++it)
                slices[it.key()].extremes = {it->first, it->second};
            QMap<qint64, QSet<double>> drawn;
            double previous = -qInf();
            for (const QPointF &p : series.points.at(c)) {
                QVERIFY(p.x() >= previous);
                previous = p.x();
                const auto at = std::find_if(slices.cbegin(), slices.cend(), [&p](const Slice &s) {
                    return p.x() >= double(s.from) && p.x() <= double(s.to);
                });
                QVERIFY(at != slices.cend());
                drawn[at.key()] << p.y();
            }
            QCOMPARE(drawn.keys(), slices.keys());
            for (auto it = slices.cbegin(); it != slices.cend(); ++it)
                QCOMPARE(drawn.value(it.key()), it->extremes);
        }
    }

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
            = PlotDecimation::minMax(times, values, times.first(), times.last(), buckets);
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
        const QList<QPointF> points = PlotDecimation::minMax(times, values, 100, 199, 10);
        QCOMPARE(points.first(), QPointF(100, 100));
        QCOMPARE(points.last(), QPointF(199, 199));
        QCOMPARE(points.size(), 20);
        QVERIFY(PlotDecimation::minMax(times, values, 2000, 3000, 10).isEmpty());
    }

    void gaps_data()
    {
        QTest::addColumn<QList<double>>("times"); // of the points, in seconds
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<int>("maxRuns");
        QTest::addColumn<QList<int>>("runs"); // the points of each
        const QList<double> regular {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
        QTest::newRow("regular") << regular << qint64(90000) << 1000 << 64 << QList<int> {10};
        QTest::newRow("one pause") << QList<double> {0, 10, 20, 30, 40, 300, 310, 320, 330}
                                   << qint64(330000) << 1000 << 64 << QList<int> {5, 4};
        QTest::newRow("a pause of four periods is kept joined")
            << QList<double> {0, 10, 20, 30, 70, 80, 90, 100} << qint64(100000) << 1000 << 64
            << QList<int> {8};
        // Decimated points two slices apart are not a gap, whatever their spacing.
        QTest::newRow("within two slices") << QList<double> {0, 1, 2, 3, 20, 21, 22, 23}
                                           << qint64(100000) << 10 << 64 << QList<int> {8};
        QTest::newRow("too many runs: the widest gaps kept")
            << QList<double> {0, 10, 20, 200, 210, 220, 1000, 1010, 1020, 1100, 1110, 1120}
            << qint64(1120000) << 1000 << 3 << QList<int> {3, 3, 6};
        QTest::newRow("one point")
            << QList<double> {5} << qint64(1000) << 1000 << 64 << QList<int> {1};
        QTest::newRow("none") << QList<double> {} << qint64(1000) << 1000 << 64 << QList<int> {0};
    }
    // A line breaks where two points in a row are further apart than five times their
    // usual spacing (and than two slices of a decimation); no points are lost.
    void gaps()
    {
        QFETCH(QList<double>, times);
        QFETCH(qint64, spanMs);
        QFETCH(int, buckets);
        QFETCH(int, maxRuns);
        QFETCH(QList<int>, runs);
        QList<QPointF> points;
        for (double t : std::as_const(times))
            points.append(QPointF(t * 1000, 1.0));
        const QList<QList<QPointF>> split = PlotDecimation::splitAtGaps(
            points, PlotDecimation::gapThreshold(points, spanMs, buckets), maxRuns);
        QList<int> counts;
        QList<QPointF> joined;
        for (const QList<QPointF> &run : split) {
            counts << int(run.size());
            joined += run;
        }
        QCOMPARE(counts, runs);
        QCOMPARE(joined, points);
    }
};

QTEST_GUILESS_MAIN(TestDecimate)
#include "tst_decimate.moc"
