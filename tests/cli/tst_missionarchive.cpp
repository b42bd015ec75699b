// SPDX-License-Identifier: GPL-3.0-or-later
// Missions and the archive, quendal-decode run as a process: a capture of mixed satellites
// through --missions auto into an SQLite and a PostgreSQL archive (each mission frame's
// values kept with the version of its file, the board's frames and every output as
// without the archive) and forwarded to a loopback server; read back with --from-archive
// as the capture itself decodes; a mission file changed since noticed, and --redecode.
#include "../forward/scriptedhttpserver.h"
#include "archiverows.h"
#include "missionfixtures.h"
#include "missionlines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace fixtures;
using namespace missionfixtures;

namespace {

// Each mission frame's values as the archive keeps them, by frame text, and the version
// of the file that decoded them.
QMap<QByteArray, QJsonObject> keptValues(const QString &archive, PostgresServer *server,
                                         QSet<QByteArray> *hashes = nullptr)
{
    QMap<QByteArray, QJsonObject> kept;
    const QString text
        = server ? QStringLiteral("encode(f.frame_hex, 'escape')") : QStringLiteral("f.frame_hex");
    const QString hash = server ? QStringLiteral("encode(m.file_hash, 'hex')")
                                : QStringLiteral("hex(m.file_hash)");
    for (const QVariantList &row :
         rowsOf(archive, server,
                QStringLiteral("SELECT %1, v.field_values, %2, m.name FROM mission_values v JOIN "
                               "frames f ON f.id = v.frame_id JOIN missions m ON m.id = "
                               "v.mission_id")
                    .arg(text, hash))) {
        kept.insert(row.at(0).toByteArray(),
                    QJsonDocument::fromJson(row.at(1).toByteArray()).object());
        if (hashes)
            hashes->insert(row.at(2).toByteArray().toLower());
        if (row.at(3).toString() != QLatin1String("oresat0_5"))
            kept.insert("wrong mission " + row.at(3).toByteArray(), {});
    }
    return kept;
}

// The "fields" of each mission line of JSON lines output, nulls left out, by frame text.
} // namespace

class tst_MissionArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mixedSatellites_data();
    void mixedSatellites();
    void fromArchive_data();
    void fromArchive();
    void changedMission_data();
    void changedMission();
    void keptWithoutValues_data();
    void keptWithoutValues();

private:
    QString archiveFor(const QString &database, const Missions &missions);
    PostgresServer *serverFor(const QString &database);

    std::unique_ptr<PostgresServer> m_postgres;
    QString m_postgresWhy;
};

void tst_MissionArchive::initTestCase()
{
    m_postgres = std::make_unique<PostgresServer>();
    if (!m_postgres->start(&m_postgresWhy))
        m_postgres.reset();
}

PostgresServer *tst_MissionArchive::serverFor(const QString &database)
{
    return database == QLatin1String("postgresql") ? m_postgres.get() : nullptr;
}

QString tst_MissionArchive::archiveFor(const QString &database, const Missions &missions)
{
    if (database == QLatin1String("sqlite"))
        return missions.filePath(QStringLiteral("archive.db"));
    if (!m_postgres)
        return QString();
    m_postgres->reset();
    return m_postgres->target();
}

void tst_MissionArchive::mixedSatellites_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

// The mixed capture through --missions auto into the archive and a telemetry server: each
// frame decoded by its mission, the outputs as without the archive, each mission frame's
// values kept once with its file's hash, every frame forwarded once.
void tst_MissionArchive::mixedSatellites()
{
    QFETCH(QString, database);
    Missions missions;
    const QString archive = archiveFor(database, missions);
    if (archive.isEmpty())
        QSKIP(qPrintable(m_postgresWhy));
    PostgresServer *server = serverFor(database);
    int frames = 0;
    const QString in
        = writeFile(missions.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));
    ScriptedHttpServer http;
    QVERIFY(http.start());

    const Result plain = missions.run({"--missions", "auto", "-f", "jsonl", in});
    const Result board = missions.run({"-f", "jsonl", in});
    const Result archived
        = missions.run({"--missions", "auto", "-f", "jsonl", "--archive", archive, "--station",
                        "e2e", "--forward", http.url(), "--norad", "99001", "--callsign", "f4abc-7",
                        "--position=-33.9249,18.4241", in});
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(archived.exitCode == 0, archived.err.constData());
    QCOMPARE(archived.out, plain.out);
    // The board's lines exactly as the board's decoding alone writes them.
    const QByteArrayList boardLines = lines(board.out);
    const QByteArrayList mixedLines = lines(archived.out);
    QCOMPARE(mixedLines.size(), frames);
    for (int i : {0, 4})
        QCOMPARE(mixedLines.at(i), boardLines.at(i));
    QVERIFY(!mixedLines.at(2).contains("\"mission\""));

    // Every frame and reception kept once; the mission's three distinct frames with the
    // values the outputs show, the others with none.
    QCOMPARE(rowsOf(archive, server, QStringLiteral("SELECT count(*) FROM receptions"))
                 .value(0)
                 .value(0)
                 .toInt(),
             frames);
    QCOMPARE(rowsOf(archive, server, QStringLiteral("SELECT count(*) FROM frames"))
                 .value(0)
                 .value(0)
                 .toInt(),
             frames - 1);
    QSet<QByteArray> hashes;
    const QMap<QByteArray, QJsonObject> kept = keptValues(archive, server, &hashes);
    const QMap<QByteArray, QJsonObject> written = fixtures::missionFields(archived.out);
    QCOMPARE(written.size(), 3);
    QCOMPARE(kept, written);
    QCOMPARE(
        hashes,
        QSet<QByteArray> {QCryptographicHash::hash(
                              QCryptographicHash::hash(missionFile(), QCryptographicHash::Sha256),
                              QCryptographicHash::Sha256)
                              .toHex()});
    // Read back: the same lines again.
    const Result back = missions.run(
        {"--missions", "auto", "-f", "jsonl", "--from-archive", archive, "--station", "e2e"});
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.out, plain.out);

    // Forwarded: every reception once, whatever its mission.
    QTRY_COMPARE_WITH_TIMEOUT(http.accepted().size(), frames, 10000);
    QByteArrayList sent;
    for (const QByteArray &body : http.accepted())
        sent << body;
    const QByteArrayList sat = missionFrames();
    const QByteArrayList heard {sampleAx25(),
                                sat.at(0),
                                fromNobody(sat.at(1)),
                                sat.at(1),
                                withPath(sampleAx25(), {"WIDE1-1"}),
                                sat.at(2)};
    for (const QByteArray &frame : heard) {
        const QByteArray hex = frame.toHex().toUpper();
        qsizetype times = 0;
        for (const QByteArray &body : sent)
            times += body.contains(hex) ? 1 : 0;
        QCOMPARE(times, frame == sat.at(0) ? 2 : 1);
    }
}

void tst_MissionArchive::fromArchive_data()
{
    QTest::addColumn<QStringList>("decoding");
    QTest::newRow("auto, jsonl") << QStringList {"--missions", "auto", "-f", "jsonl"};
    QTest::newRow("auto, report") << QStringList {"--missions", "auto", "-f", "report"};
    QTest::newRow("mission, csv") << QStringList {"--mission", "oresat0_5", "-f", "csv"};
    QTest::newRow("mission, dump") << QStringList {"--mission", "oresat0_5", "--dump"};
}

// What --from-archive writes is, byte for byte, what decoding the capture writes.
void tst_MissionArchive::fromArchive()
{
    QFETCH(QStringList, decoding);
    Missions missions;
    int frames = 0;
    const QString in
        = writeFile(missions.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));
    const QString archive = missions.filePath(QStringLiteral("archive.db"));
    const Result direct = missions.run(decoding + QStringList {in});
    QCOMPARE(direct.exitCode, 0);
    QVERIFY(!direct.out.isEmpty());
    const Result stored
        = missions.run(QStringList {"--missions", "auto", "-f", "none", "--archive", archive, in});
    QVERIFY2(stored.exitCode == 0, stored.err.constData());
    const Result back = missions.run(decoding + QStringList {"--from-archive", archive});
    QVERIFY2(back.exitCode == 0, back.err.constData());
    QCOMPARE(back.out, direct.out);
    QVERIFY(!back.err.contains("another version"));
}

void tst_MissionArchive::changedMission_data()
{
    mixedSatellites_data();
}

// A mission file changed after its frames were archived: said when the archive is read or
// written, and --redecode keeps the values the changed file gives.
void tst_MissionArchive::changedMission()
{
    QFETCH(QString, database);
    Missions missions;
    const QString archive = archiveFor(database, missions);
    if (archive.isEmpty())
        QSKIP(qPrintable(m_postgresWhy));
    PostgresServer *server = serverFor(database);
    int frames = 0;
    const QString in
        = writeFile(missions.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));
    const QStringList missionsAuto {"--missions", "auto"};
    QCOMPARE(
        missions.run(missionsAuto + QStringList {"-f", "none", "--archive", archive, in}).exitCode,
        0);
    const QMap<QByteArray, QJsonObject> before = keptValues(archive, server);
    QCOMPARE(before.size(), 3);

    // The first field renamed: other names, the same frames.
    QByteArray changed = missionFile();
    const qsizetype at = changed.indexOf(":field ");
    QVERIFY(at >= 0);
    changed.insert(at + 7, "new_");
    writeFile(missions.ksyPath(), changed);
    const Result direct = missions.run(missionsAuto + QStringList {"-f", "jsonl", in});
    QCOMPARE(direct.exitCode, 0);

    const Result noticed
        = missions.run(missionsAuto + QStringList {"-f", "none", "--from-archive", archive});
    QCOMPARE(noticed.exitCode, 0);
    QVERIFY2(noticed.err.contains("archive: 3 frames of mission oresat0_5 were decoded by "
                                  "another version of its file"),
             noticed.err.constData());
    QCOMPARE(keptValues(archive, server), before);

    const Result redecoded
        = missions.run(missionsAuto + QStringList {"--archive", archive, "--redecode"});
    QVERIFY2(redecoded.exitCode == 0, redecoded.err.constData());
    QVERIFY2(redecoded.err.contains("archive: 3 mission frames decoded again"),
             redecoded.err.constData());
    const QMap<QByteArray, QJsonObject> after = keptValues(archive, server);
    QCOMPARE(after, fixtures::missionFields(direct.out));
    QVERIFY(after != before);
    const Result quiet
        = missions.run(missionsAuto + QStringList {"-f", "none", "--from-archive", archive});
    QVERIFY2(!quiet.err.contains("another version"), quiet.err.constData());
}

void tst_MissionArchive::keptWithoutValues_data()
{
    mixedSatellites_data();
}

// Frames archived without their mission's values (here without missions; live reception
// keeps none either): --redecode decodes those its missions claim, and only those.
void tst_MissionArchive::keptWithoutValues()
{
    QFETCH(QString, database);
    Missions missions;
    const QString archive = archiveFor(database, missions);
    if (archive.isEmpty())
        QSKIP(qPrintable(m_postgresWhy));
    PostgresServer *server = serverFor(database);
    int frames = 0;
    const QString in
        = writeFile(missions.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));
    QCOMPARE(missions.run({"-f", "none", "--archive", archive, in}).exitCode, 0);
    QVERIFY(keptValues(archive, server).isEmpty());
    const Result direct = missions.run({"--missions", "auto", "-f", "jsonl", in});
    QCOMPARE(direct.exitCode, 0);

    const Result redecoded
        = missions.run({"--missions", "auto", "--archive", archive, "--redecode"});
    QVERIFY2(redecoded.exitCode == 0, redecoded.err.constData());
    QVERIFY2(redecoded.err.contains("archive: 3 mission frames decoded again"),
             redecoded.err.constData());
    QCOMPARE(keptValues(archive, server), fixtures::missionFields(direct.out));
    const Result again = missions.run({"--missions", "auto", "--archive", archive, "--redecode"});
    QVERIFY2(again.err.contains("archive: 0 mission frames decoded again"), again.err.constData());
}

QTEST_GUILESS_MAIN(tst_MissionArchive)
#include "tst_missionarchive.moc"
