// SPDX-License-Identifier: GPL-3.0-or-later
// Mission frames through the live writer: their parse kept with them in memory and in the
// spool, written into the archive's missions and mission_values once (forwarded twice,
// kept once); a spool file of an earlier version (without the parse) still forwarded.
#include "archivespool.h"
#include "livearchivewriter.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

namespace {

RawFrame frameNumber(int n)
{
    RawFrame raw;
    raw.text = QByteArray("c0c000") + QByteArray::number(0x8200 + n, 16) + "c0";
    raw.hasReception = true;
    raw.receptionMs = 1797241287000 + n;
    return raw;
}

// Odd frames a mission's, with a value of their number.
std::shared_ptr<const MissionRecord> recordOf(int n)
{
    if (n % 2 == 0)
        return nullptr;
    static const auto identity = [] {
        auto made = std::make_shared<MissionIdentity>();
        made->name = QStringLiteral("sat");
        made->fileHash = QByteArray(32, '\x5a');
        made->norad = 60525;
        made->fieldsJson = R"([{"name":"n","path":"n","unit":""}])";
        return made;
    }();
    auto record = std::make_shared<MissionRecord>();
    record->identity = identity;
    record->values = "{\"n\":" + QByteArray::number(n) + '}';
    record->error = n == 3 ? "n: end of stream" : QByteArray();
    return record;
}

// "values|error" of each frame the archive keeps values for, by frame, and how many rows
// mission_values and missions have.
QStringList keptValues(const QString &path)
{
    QStringList kept;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral(
                "SELECT v.field_values, coalesce(v.parse_error, ''), m.name, m.norad FROM "
                "mission_values v JOIN missions m ON m.id = v.mission_id ORDER BY v.frame_id"))) {
            while (query.next())
                kept << QStringLiteral("%1|%2|%3|%4")
                            .arg(query.value(0).toString(), query.value(1).toString(),
                                 query.value(2).toString(), query.value(3).toString());
        }
        if (query.exec(QStringLiteral("SELECT count(*) FROM missions")) && query.next())
            kept << QStringLiteral("missions: %1").arg(query.value(0).toInt());
        if (query.exec(QStringLiteral("SELECT count(*) FROM receptions")) && query.next())
            kept << QStringLiteral("receptions: %1").arg(query.value(0).toInt());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("r"));
    return kept;
}

// A spool as a version before mission parses wrote it.
bool writeOldSpool(const QString &path, int frames)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        ok = db.open()
            && query.exec(QStringLiteral(
                "CREATE TABLE spool (key INTEGER PRIMARY KEY, station TEXT, input TEXT, position "
                "INTEGER, has_reception INTEGER, reception_unix_ms INTEGER, flags INTEGER, "
                "known_hex INTEGER, frame BLOB)"));
        for (int i = 0; ok && i < frames; ++i) {
            query.prepare(QStringLiteral("INSERT INTO spool VALUES (?, 'alpha', 'live', ?, 1, ?, "
                                         "0, 1, ?)"));
            query.addBindValue(i + 1);
            query.addBindValue(i + 1);
            query.addBindValue(frameNumber(i).receptionMs);
            query.addBindValue(frameNumber(i).text);
            ok = query.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("w"));
    return ok;
}

} // namespace

class TestMissionSpool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void keptOnce_data();
    void keptOnce();

private:
    QTemporaryDir m_dir;
    int m_serial = 0;
};

void TestMissionSpool::keptOnce_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("expected");
    const QStringList valued {"{\"n\":1}||sat|60525", "{\"n\":3}|n: end of stream|sat|60525",
                              "missions: 1", "receptions: 4"};
    QTest::newRow("from memory") << "memory" << valued;
    QTest::newRow("through the spool") << "spool" << valued;
    QTest::newRow("written, then forwarded again") << "twice" << valued;
    QTest::newRow("spool of an earlier version")
        << "old spool" << QStringList {"missions: 0", "receptions: 4"};
}

void TestMissionSpool::keptOnce()
{
    QFETCH(QString, way);
    QFETCH(QStringList, expected);
    const QString path = m_dir.filePath(QStringLiteral("a-%1.db").arg(++m_serial));
    const QString spoolPath = ArchiveSpool::pathFor(path) + QStringLiteral(".spool");
    QDir().mkpath(ArchiveSpool::folder());
    QString error;
    LiveArchiveWriter::Settings settings;
    settings.target = path;
    settings.station = QStringLiteral("alpha");
    if (way == QLatin1String("twice")) {
        // Committed, then left in a spool all the same (a run ended before its spool's
        // head was dropped).
        LiveArchiveWriter first(settings, nullptr);
        QVERIFY2(first.start(&error), qPrintable(error));
        for (int i = 0; i < 4; ++i)
            first.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1, recordOf(i));
        QCOMPARE(first.finish(5000).written, 4);
    }
    if (way == QLatin1String("old spool")) {
        QVERIFY(writeOldSpool(spoolPath, 4));
    } else if (way != QLatin1String("memory")) {
        ArchiveSpool spool;
        QVERIFY2(spool.open(spoolPath, true, &error), qPrintable(error));
        QList<SpooledFrame> frames;
        for (int i = 0; i < 4; ++i)
            frames << SpooledFrame {decodeFrame(frameNumber(i)), QStringLiteral("alpha"),
                                    QStringLiteral("live"), i + 1, recordOf(i)};
        QVERIFY(spool.append(frames, &error));
    }
    LiveArchiveWriter writer(settings, nullptr);
    QVERIFY2(writer.start(&error), qPrintable(error));
    if (way == QLatin1String("memory")) {
        for (int i = 0; i < 4; ++i)
            writer.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1, recordOf(i));
    }
    const LiveArchiveWriter::Outcome outcome = writer.finish(5000);
    QCOMPARE(outcome.spooled, 0);
    QCOMPARE(outcome.lost, 0);
    QCOMPARE(keptValues(path), expected);
    QVERIFY(!QFileInfo::exists(spoolPath));
}

QTEST_GUILESS_MAIN(TestMissionSpool)
#include "tst_missionspool.moc"
