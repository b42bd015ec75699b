// SPDX-License-Identifier: GPL-3.0-or-later
// The station table's reads of the archive, on SQLite and on a PostgreSQL server started
// for the test: pages sorted by each column, either way, read from any offset, every
// reception once; the callsign filter as the table shows a station; a count and its page
// from one snapshot.
#include "archive.h"
#include "framefixtures.h"
#include "postgresserver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr qint64 baseMs = 1797241287000; // 2026-12-14T09:41:27Z
constexpr int frames = 60;
const char *const calls[] = {"F4ABC", "F5XYZ", "ON4AA", "F5ZQB"};

// Frame i: the sample frame from one of four stations (SSIDs 0 to 4), every fifth by a
// repeater, with a word changed so that each is its own frame; two frames a second, the
// last five without a reception time.
RawFrame frameOf(int i)
{
    QByteArray ax25 = sampleAx25();
    ax25.replace(7, 7, ax25Address(calls[i % 4], i % 5, true));
    ax25[128] = char(i);
    if (i % 5 == 0)
        ax25 = withPath(ax25, {ax25Address("WIDE1", 1, true)});
    RawFrame raw;
    raw.text = windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = i < frames - 5;
    raw.receptionMs = raw.hasReception ? baseMs + qint64(i / 2) * 1000 : 0;
    return raw;
}

// A reception's value in a column, to check an order by.
QString keyOf(const ArchivedFrame &f, const QString &station, ArchiveSort by)
{
    const DecodedFrame d = decodeFrame(f.raw);
    const auto padded = [](qint64 n) {
        return QStringLiteral("%1").arg(n, 16, 10, QChar(u'0'));
    };
    switch (by) {
    case ArchiveSort::ReceptionTime:
        return f.raw.hasReception ? QLatin1String("1") + padded(f.raw.receptionMs)
                                  : QStringLiteral("0");
    case ArchiveSort::Station:
        return station;
    case ArchiveSort::Source:
        return d.source.callsignText() + u' ' + padded(d.source.ssid);
    case ArchiveSort::Destination:
        return d.destination.callsignText() + u' ' + padded(d.destination.ssid);
    case ArchiveSort::Path:
        return d.pathText();
    case ArchiveSort::Type:
        return frameTypeLetter(d.type);
    case ArchiveSort::TmTime:
        return padded(d.tmTimestamp.seconds);
    case ArchiveSort::Status:
        return statusWords(d.status).join(u';');
    }
    return QString();
}

} // namespace

class TestArchiveSort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!m_postgres.start(&m_postgresSkip))
            qWarning("PostgreSQL tests will be skipped: %s", qPrintable(m_postgresSkip));
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void sortedPages_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("by");
        QTest::addColumn<int>("pageRows");
        const QList<std::pair<const char *, ArchiveSort>> columns = {
            {"reception time", ArchiveSort::ReceptionTime},
            {"station", ArchiveSort::Station},
            {"source", ArchiveSort::Source},
            {"destination", ArchiveSort::Destination},
            {"path", ArchiveSort::Path},
            {"type", ArchiveSort::Type},
            {"TM time", ArchiveSort::TmTime},
            {"status", ArchiveSort::Status},
        };
        for (const bool postgres : {false, true}) {
            for (const auto &[name, by] : columns)
                QTest::addRow("%s, %s", postgres ? "PostgreSQL" : "SQLite", name)
                    << postgres << int(by) << 7;
        }
        QTest::newRow("SQLite, source, one page") << false << int(ArchiveSort::Source) << 1000;
    }
    // Pages from offset 0 on give every reception once, in the column's order (equal
    // values of a reception's own column by reception, of a frame's column by frame: the
    // order of the index, which need not be the order written); the other way is the
    // exact reverse.
    void sortedPages()
    {
        QFETCH(bool, postgres);
        QFETCH(int, by);
        QFETCH(int, pageRows);
        Archive archive;
        QVERIFY(open(archive, postgres));
        const ArchiveSort sort = ArchiveSort(by);
        QString error;
        QList<ArchivedFrame> up, down;
        for (const bool descending : {false, true}) {
            QList<ArchivedFrame> &got = descending ? down : up;
            for (qint64 offset = 0;; offset += pageRows) {
                const QList<ArchivedFrame> page = archive.sortedPage(
                    ArchiveQuery(), sort, descending, offset, pageRows, &error);
                QVERIFY2(error.isEmpty(), qPrintable(error));
                got += page;
                if (page.size() < pageRows)
                    break;
            }
            QCOMPARE(got.size(), qsizetype(frames));
        }
        for (qsizetype i = 1; i < up.size(); ++i) {
            const ArchivedFrame &a = up.at(i - 1), &b = up.at(i);
            const QString ka = keyOf(a, a.station, sort), kb = keyOf(b, b.station, sort);
            const bool byReception
                = sort == ArchiveSort::ReceptionTime || sort == ArchiveSort::Station;
            QVERIFY2(ka < kb || (ka == kb && (!byReception || a.receptionId < b.receptionId)),
                     qPrintable(QStringLiteral("%1 then %2").arg(ka, kb)));
        }
        for (qsizetype i = 0; i < up.size(); ++i)
            QCOMPARE(down.at(up.size() - 1 - i).receptionId, up.at(i).receptionId);
        // A page from the middle is the same rows.
        const QList<ArchivedFrame> middle
            = archive.sortedPage(ArchiveQuery(), sort, false, frames / 2, 3, &error);
        QCOMPARE(middle.size(), 3);
        QCOMPARE(middle.at(0).receptionId, up.at(frames / 2).receptionId);
    }

    void callsigns_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        for (const bool postgres : {false, true}) {
            const char *db = postgres ? "PostgreSQL" : "SQLite";
            // Station i % 4 with SSID i % 5: F5XYZ-1 is every frame i with i = 1 mod 20.
            QTest::addRow("%s: CALL-SSID as shown", db) << postgres << "F5XYZ-1" << 3;
            QTest::addRow("%s: lower case", db) << postgres << "f5xyz-1" << 3;
            QTest::addRow("%s: SSID 0 written out", db) << postgres << "F4ABC-0" << 3;
            QTest::addRow("%s: base call, any SSID", db) << postgres << "F5XYZ" << 15;
            QTest::addRow("%s: prefix", db) << postgres << "F5" << 30;
            QTest::addRow("%s: prefix with a dash", db) << postgres << "F5ZQB-" << 15;
            QTest::addRow("%s: the destination", db) << postgres << "NOCALL" << frames;
            QTest::addRow("%s: an SSID never heard", db) << postgres << "F5XYZ-12" << 0;
            QTest::addRow("%s: nobody", db) << postgres << "NOBODY" << 0;
            QTest::addRow("%s: LIKE's characters", db) << postgres << "F%" << 0;
        }
    }
    void callsigns()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, text);
        QFETCH(int, count);
        Archive archive;
        QVERIFY(open(archive, postgres));
        ArchiveQuery query;
        query.callsign = text;
        QString error;
        QCOMPARE(archive.count(query, &error), qint64(count));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<ArchivedFrame> page
            = archive.sortedPage(query, ArchiveSort::Source, false, 0, 1000, &error);
        QCOMPARE(page.size(), qsizetype(count));
        // The same rows when the order's index is walked instead of the filter's.
        query.manyRows = true;
        const QList<ArchivedFrame> walked
            = archive.sortedPage(query, ArchiveSort::Source, false, 0, 1000, &error);
        QCOMPARE(walked.size(), page.size());
        for (qsizetype i = 0; i < page.size(); ++i)
            QCOMPARE(walked.at(i).receptionId, page.at(i).receptionId);
        const CallsignPattern pattern = CallsignPattern::parse(text);
        for (const ArchivedFrame &f : page) {
            const DecodedFrame d = decodeFrame(f.raw);
            QVERIFY(pattern.matches(d.source) || pattern.matches(d.destination));
        }
    }

    void snapshot_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    // A count and its page read in one snapshot: another writer's commit between them
    // shows in neither (the table would otherwise hold a row its count lacks), and in the
    // reads after the snapshot.
    void snapshot()
    {
        QFETCH(bool, postgres);
        Archive reader, writer;
        if (!open(reader, postgres))
            return;
        QVERIFY(open(writer, postgres));
        QString error;
        const qint64 before = reader.quickCount(ArchiveQuery(), &error);
        QVERIFY2(reader.beginSnapshot(&error), qPrintable(error));
        QCOMPARE(reader.quickCount(ArchiveQuery(), &error), before);
        writer.setStation(QStringLiteral("CHARLIE"));
        QVERIFY(writer.add(frameOf(1), QStringLiteral("late.kiss"), 1));
        QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
        const QList<ArchivedFrame> page
            = reader.sortedPage(ArchiveQuery(), ArchiveSort::Station, true, 0, 1000, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(page.size(), qsizetype(before));
        QCOMPARE(reader.quickCount(ArchiveQuery(), &error), before);
        reader.endSnapshot();
        QCOMPARE(reader.quickCount(ArchiveQuery(), &error), before + 1);
        QCOMPARE(reader.sortedPage(ArchiveQuery(), ArchiveSort::Station, true, 0, 1000, &error)
                     .constFirst()
                     .station,
                 QStringLiteral("CHARLIE"));
    }

private:
    // The archive of the test frames, made once per database.
    bool open(Archive &archive, bool postgres)
    {
        QString target = m_dir.filePath(QStringLiteral("sorted.db"));
        if (postgres) {
            if (!m_postgres.running()) {
                QTest::qSkip(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip),
                             __FILE__, __LINE__);
                return false;
            }
            target = m_postgres.target();
        }
        bool &made = postgres ? m_postgresMade : m_sqliteMade;
        QString error;
        if (!archive.open(target, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (!made) {
            for (int i = 0; i < frames; ++i) {
                archive.setStation(i % 3 ? QStringLiteral("ALPHA") : QStringLiteral("BRAVO"));
                archive.add(frameOf(i), QStringLiteral("sorted.kiss"), i + 1);
            }
            if (!archive.commit()) {
                qWarning("%s", qPrintable(archive.errorString()));
                return false;
            }
            made = true;
        }
        return true;
    }

    QTemporaryDir m_dir;
    PostgresServer m_postgres;
    QString m_postgresSkip;
    bool m_sqliteMade = false;
    bool m_postgresMade = false;
};

QTEST_GUILESS_MAIN(TestArchiveSort)
#include "tst_archivesort.moc"
