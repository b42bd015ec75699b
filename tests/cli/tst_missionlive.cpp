// SPDX-License-Identifier: GPL-3.0-or-later
// A live run with missions into an archive: quendal-decode fed a capture of mixed satellites
// by a loopback KISS server, with --missions auto --archive (SQLite and PostgreSQL). Each
// mission frame's values are kept once, from the run itself (no --redecode), and what
// --from-archive writes is what decoding the capture writes, but for the input's name.
#include "framefixtures.h"
#include "postgresserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace fixtures;

namespace {

QByteArrayList lines(const QByteArray &text)
{
    QByteArrayList list = text.split('\n');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// The board's frames, the example satellite's (one heard twice) and a frame of no mission
// (another source callsign), each with a reception time of its own.
QByteArray mixedCapture(int *frames)
{
    QByteArrayList sat;
    for (const QByteArray &line :
         lines(fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.hex"))))
        sat << QByteArray::fromHex(line);
    QByteArray nobody = sat.at(1);
    for (int i = 0; i < 6; ++i)
        nobody[7 + i] = char(quint8("NOBODY"[i]) << 1);
    const QByteArrayList ax25 {
        sampleAx25(), sat.at(0), nobody, sat.at(1), withPath(sampleAx25(), {"WIDE1-1"}),
        sat.at(2),    sat.at(0)};
    QByteArray capture;
    qint64 ms = 1797241287000;
    for (const QByteArray &frame : ax25)
        capture += kissTime(ms += 1000) + kissFrame(frame);
    *frames = int(ax25.size());
    return capture;
}

// The JSON lines without the input's name (a live run's is its link's).
QList<QJsonObject> withoutInput(const QByteArray &jsonl)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : lines(jsonl)) {
        QJsonObject o = QJsonDocument::fromJson(line).object();
        o.remove(QLatin1String("input"));
        objects << o;
    }
    return objects;
}

QList<QVariantList> rowsOf(const QString &archive, PostgresServer *server, const QString &sql)
{
    if (server)
        return server->rows(sql);
    QList<QVariantList> result;
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&result));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(archive);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql)) {
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    row << query.value(i);
                result << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

class tst_MissionLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liveValues_data();
    void liveValues();

private:
    QProcessEnvironment environment() const;
    QByteArray run(const QStringList &arguments) const;

    QTemporaryDir m_dir;
    std::unique_ptr<PostgresServer> m_postgres;
    QString m_postgresWhy;
};

void tst_MissionLive::initTestCase()
{
    writeFile(m_dir.filePath(QStringLiteral("data/quendal/missions/oresat0_5.ksy")),
              fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.ksy")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("system")));
    m_postgres = std::make_unique<PostgresServer>();
    if (!m_postgres->start(&m_postgresWhy))
        m_postgres.reset();
}

QProcessEnvironment tst_MissionLive::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_dir.filePath(QStringLiteral("system")));
    return env;
}

// A batch run's standard output; empty if it failed.
QByteArray tst_MissionLive::run(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

void tst_MissionLive::liveValues_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

void tst_MissionLive::liveValues()
{
    QFETCH(QString, database);
    PostgresServer *server = nullptr;
    QString archive = m_dir.filePath(QStringLiteral("live-%1.db").arg(database));
    if (database == QLatin1String("postgresql")) {
        if (!m_postgres)
            QSKIP(qPrintable(m_postgresWhy));
        QVERIFY(m_postgres->reset());
        server = m_postgres.get();
        archive = server->target();
    }
    int frames = 0;
    const QString capture
        = writeFile(m_dir.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));

    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess live;
    live.setProcessEnvironment(environment());
    live.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
               {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:%1").arg(kiss.serverPort()),
                QStringLiteral("--missions"), QStringLiteral("auto"), QStringLiteral("-f"),
                QStringLiteral("none"), QStringLiteral("--archive"), archive});
    QVERIFY(live.waitForStarted());
    QVERIFY(kiss.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
    peer->write(fileBytes(capture));
    QVERIFY(peer->waitForBytesWritten(5000));
    const QString count = QStringLiteral("SELECT count(*) FROM receptions");
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(archive, server, count).value(0).value(0).toInt(), frames,
                              10000);
    live.terminate();
    QVERIFY(live.waitForFinished(30000));
    QVERIFY2(live.exitStatus() == QProcess::NormalExit && live.exitCode() == 0,
             live.readAllStandardError().constData());

    // The example satellite's three frames, each once, with the values the run parsed.
    const QList<QVariantList> kept
        = rowsOf(archive, server,
                 QStringLiteral("SELECT count(*), count(DISTINCT frame_id) FROM mission_values"));
    QCOMPARE(kept.value(0).value(0).toInt(), 3);
    QCOMPARE(kept.value(0).value(1).toInt(), 3);

    const QByteArray direct = run({QStringLiteral("--missions"), QStringLiteral("auto"),
                                   QStringLiteral("-f"), QStringLiteral("jsonl"), capture});
    QVERIFY(!direct.isEmpty());
    const QByteArray back
        = run({QStringLiteral("--missions"), QStringLiteral("auto"), QStringLiteral("-f"),
               QStringLiteral("jsonl"), QStringLiteral("--from-archive"), archive});
    QVERIFY(!back.isEmpty());
    QCOMPARE(withoutInput(back), withoutInput(direct));
    // Nothing was left for a redecoding to do.
    QProcess redecode;
    redecode.setProcessEnvironment(environment());
    redecode.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                   {QStringLiteral("--missions"), QStringLiteral("auto"),
                    QStringLiteral("--archive"), archive, QStringLiteral("--redecode")});
    QVERIFY(redecode.waitForFinished(30000));
    const QByteArray said = redecode.readAllStandardError();
    QVERIFY2(said.contains("archive: 0 mission frames decoded again"), said.constData());
}

QTEST_GUILESS_MAIN(tst_MissionLive)
#include "tst_missionlive.moc"
