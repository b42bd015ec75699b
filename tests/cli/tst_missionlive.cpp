// SPDX-License-Identifier: GPL-3.0-or-later
// A live run with missions into an archive: quendal-decode fed a capture of mixed satellites
// by a loopback KISS server, with --missions auto --archive (SQLite and PostgreSQL). Each
// mission frame's values are kept once, from the run itself (no --redecode), and what
// --from-archive writes is what decoding the capture writes, but for the input's name.
#include "archiverows.h"
#include "missionfixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace fixtures;
using namespace missionfixtures;

namespace {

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

} // namespace

class tst_MissionLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liveValues_data();
    void liveValues();

private:
    QByteArray run(const QStringList &arguments) const;

    Missions m_missions;
    std::unique_ptr<PostgresServer> m_postgres;
    QString m_postgresWhy;
};

void tst_MissionLive::initTestCase()
{
    m_postgres = std::make_unique<PostgresServer>();
    if (!m_postgres->start(&m_postgresWhy))
        m_postgres.reset();
}

// A batch run's standard output; empty if it failed.
QByteArray tst_MissionLive::run(const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(m_missions.environment());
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
    QString archive = m_missions.filePath(QStringLiteral("live-%1.db").arg(database));
    if (database == QLatin1String("postgresql")) {
        if (!m_postgres)
            QSKIP(qPrintable(m_postgresWhy));
        QVERIFY(m_postgres->reset());
        server = m_postgres.get();
        archive = server->target();
    }
    int frames = 0;
    const QString capture
        = writeFile(m_missions.filePath(QStringLiteral("mixed.kiss")), mixedCapture(&frames));

    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess live;
    live.setProcessEnvironment(m_missions.environment());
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
    redecode.setProcessEnvironment(m_missions.environment());
    redecode.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                   {QStringLiteral("--missions"), QStringLiteral("auto"),
                    QStringLiteral("--archive"), archive, QStringLiteral("--redecode")});
    QVERIFY(redecode.waitForFinished(30000));
    const QByteArray said = redecode.readAllStandardError();
    QVERIFY2(said.contains("archive: 0 mission frames decoded again"), said.constData());
}

QTEST_GUILESS_MAIN(tst_MissionLive)
#include "tst_missionlive.moc"
