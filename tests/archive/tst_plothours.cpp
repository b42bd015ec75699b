// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite writer's hourly plot summary: the rows it keeps as receptions come, over
// several transactions and stations, are the ones the upgrade's SQL makes from the
// receptions held (counts, first and last times, least and greatest values, NULLs).
#include "archive.h"
#include "archivecolumns.h"
#include "framefixtures.h"
#include "plothours.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 hourMs = 3600000;

// Frame i: the sample with a temperature word moving, heard `startMs` + i * `stepMs`; cut
// short (its words read as zero) when `bare`.
RawFrame rawOf(int i, qint64 startMs, qint64 stepMs, bool bare, bool timed)
{
    QByteArray ax25 = fixtures::sampleAx25();
    if (bare)
        ax25.truncate(20 + i % 5);
    else
        ax25[128] = char((i * 37) % 256);
    RawFrame raw;
    raw.text = fixtures::windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = timed;
    raw.receptionMs = startMs + qint64(i) * stepMs;
    return raw;
}

// Every row of plot_hours, in hour order.
QList<QVariantList> hours(const QString &file)
{
    QList<QVariantList> rows;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT * FROM plot_hours ORDER BY hour"))) {
            while (query.next()) {
                QVariantList row;
                for (int c = 0; c < query.record().count(); ++c)
                    row << query.value(c);
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

bool exec(const QString &file, const QString &sql)
{
    bool done = false;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        done = db.open() && query.exec(sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return done;
}

} // namespace

class TestPlotHours : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_serial = 0;

private slots:
    void sameAsFromReceptions_data()
    {
        QTest::addColumn<int>("count"); // frames an import
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<int>("perCommit"); // frames a transaction
        QTest::addColumn<QStringList>("stations"); // one import each, in turn
        QTest::addColumn<int>("bareEvery"); // every n-th frame cut short; 0: none
        QTest::addColumn<int>("untimedEvery"); // every n-th without reception time; 0: none
        const qint64 start = 1765700000000;
        const QStringList one {QStringLiteral("a")};
        QTest::newRow("one transaction") << 500 << start << qint64(60000) << 500 << one << 0 << 0;
        QTest::newRow("hours split over transactions")
            << 500 << start << qint64(60000) << 37 << one << 0 << 0;
        QTest::newRow("two stations: the frames known")
            << 300 << start << qint64(45000) << 100
            << QStringList {QStringLiteral("a"), QStringLiteral("b")} << 0 << 0;
        QTest::newRow("an import again: receptions known, not counted twice")
            << 300 << start << qint64(45000) << 100
            << QStringList {QStringLiteral("a"), QStringLiteral("a")} << 0 << 0;
        QTest::newRow("short frames among whole ones")
            << 400 << start << qint64(20 * 60000) << 50 << one << 2 << 0;
        QTest::newRow("short frames only") << 100 << start << qint64(60000) << 100 << one << 1 << 0;
        QTest::newRow("receptions without time left out")
            << 400 << start << qint64(60000) << 50 << one << 0 << 3;
        QTest::newRow("before 1970: hours rounded down")
            << 300 << -qint64(2) * hourMs - 17 << qint64(61000) << 60 << one << 4 << 0;
    }
    void sameAsFromReceptions()
    {
        QFETCH(int, count);
        QFETCH(qint64, startMs);
        QFETCH(qint64, stepMs);
        QFETCH(int, perCommit);
        QFETCH(QStringList, stations);
        QFETCH(int, bareEvery);
        QFETCH(int, untimedEvery);
        const QString file = m_dir.filePath(QStringLiteral("hours-%1.sqlite").arg(++m_serial));
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(file, &error), qPrintable(error));
            for (const QString &station : std::as_const(stations)) {
                archive.setStation(station);
                for (int i = 0; i < count; ++i) {
                    const bool bare = bareEvery > 0 && i % bareEvery == 0;
                    const bool timed = untimedEvery == 0 || i % untimedEvery != 0;
                    QVERIFY(archive.add(rawOf(i, startMs, stepMs, bare, timed),
                                        QStringLiteral("pass.kiss"), i + 1));
                    if ((i + 1) % perCommit == 0)
                        QVERIFY(archive.commit());
                }
                QVERIFY(archive.commit());
            }
        }
        const QList<QVariantList> kept = hours(file);
        QVERIFY(!kept.isEmpty());
        // Made again by the upgrade from the layout before, from every reception held.
        QVERIFY(exec(file, QStringLiteral("DROP TABLE plot_hours")));
        QVERIFY(exec(file, QStringLiteral("UPDATE schema_version SET version = 10")));
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(file, &error), qPrintable(error));
            QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
        }
        QCOMPARE(kept, hours(file));
    }

    // A value the writer binds as NULL (a NaN) does not count: an hour where no frame
    // holds one keeps NULL, else the extremes of those that do.
    void nullValues_data()
    {
        QTest::addColumn<QList<double>>("values"); // the first measurement of each frame
        QTest::addColumn<bool>("held");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("none held") << QList<double> {nan, nan} << false << 0.0 << 0.0;
        QTest::newRow("NULL first") << QList<double> {nan, 2.5, -1.0} << true << -1.0 << 2.5;
        QTest::newRow("NULL between") << QList<double> {3.0, nan, 4.0} << true << 3.0 << 4.0;
        QTest::newRow("infinite values count")
            << QList<double> {-qInf(), nan, 1.0} << true << -qInf() << 1.0;
    }
    void nullValues()
    {
        QFETCH(QList<double>, values);
        const QByteArrayList series = ArchiveColumns::seriesColumns();
        int column = -1; // the first real column among the series
        for (const ArchiveColumn &c : archiveColumnPlan()) {
            if (c.slot == ArchiveColumn::Slot::Real && c.index == 0)
                column = int(series.indexOf(c.field->name));
        }
        QVERIFY(column >= 0);
        PlotHourSums sums;
        qint64 ms = 1765700000000;
        for (const double value : std::as_const(values)) {
            Row row;
            row.hasReception = true;
            row.receptionMs = ms += 1000;
            row.reals[0] = value;
            sums.add(row);
        }
        Row untimed; // not counted
        untimed.reals[0] = -100;
        sums.add(untimed);
        QCOMPARE(sums.hours().size(), std::size_t(1));
        const PlotHourSums::Hour &hour = sums.hours().cbegin()->second;
        QCOMPARE(hour.receptions, qint64(values.size()));
        const PlotHourSums::Extremes &e = hour.columns.at(std::size_t(column));
        QFETCH(bool, held);
        QCOMPARE(e.held, held);
        if (held) {
            QFETCH(double, low);
            QFETCH(double, high);
            QCOMPARE(e.low, low);
            QCOMPARE(e.high, high);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlotHours)
#include "tst_plothours.moc"
