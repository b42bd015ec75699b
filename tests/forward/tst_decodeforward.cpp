// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode --forward as a process, against scripted HTTP servers on 127.0.0.1: every
// frame with a reception time sent once to each server (in order live, where each frame
// comes on its own; several in flight otherwise), batch and live; a queue left by a run
// whose server was down sent by the next run; the options refused.
#include "forwardform.h"
#include "framefixtures.h"
#include "scriptedhttpserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace fixtures;

namespace {

// 2026-12-15T18:43:51.890Z.
constexpr qint64 firstMs = 1797360231890;

StationIdentity station()
{
    StationIdentity s;
    s.noradId = 99001;
    s.callsign = QStringLiteral("F4ABC-7");
    s.latitude = -33.9249;
    s.longitude = 18.4241;
    s.version = QStringLiteral(QUENDAL_TEST_VERSION);
    return s;
}

QStringList stationOptions()
{
    return {QStringLiteral("--norad"), QStringLiteral("99001"), QStringLiteral("--callsign"),
            QStringLiteral("f4abc-7"), QStringLiteral("--position=-33.9249,18.4241")};
}

QByteArray ax25(int i)
{
    QByteArray bytes = sampleAx25();
    bytes[bytes.size() - 1] = char(i);
    return bytes;
}

// Hex lines with a reception time, frames i in [first, first + n).
QByteArray hexLines(int first, int n)
{
    QByteArray out;
    for (int i = first; i < first + n; ++i) {
        out += QDateTime::fromMSecsSinceEpoch(firstMs + 1000 * i, Qt::UTC)
                   .toString(Qt::ISODateWithMs)
                   .toLatin1()
            + '|' + ax25(i).toHex() + '\n';
    }
    return out;
}

QList<QByteArray> expectedBodies(int first, int n)
{
    QList<QByteArray> out;
    QString why;
    for (int i = first; i < first + n; ++i) {
        RawFrame f;
        f.text = windowText(ax25(i));
        f.knownHex = true;
        f.hasReception = true;
        f.receptionMs = firstMs + 1000 * i;
        out << ForwardForm::body(station(), f, &why);
    }
    return out;
}

// Several requests in flight arrive in no order known; the bodies sort by reception time.
QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestDecodeForward : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void batchToSeveralServers();
    void queueLeftForNextRun_data();
    void queueLeftForNextRun();
    void live_data();
    void live();
    void fromArchive_data();
    void fromArchive();
    void refused_data();
    void refused();

private:
    QString writeInput(const QString &name, const QByteArray &bytes);
    bool run(const QStringList &arguments, int *exitCode, QByteArray *err);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

void TestDecodeForward::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The queue goes into the test's own data folder.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
}

QString TestDecodeForward::writeInput(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool TestDecodeForward::run(const QStringList &arguments, int *exitCode, QByteArray *err)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    // The event loop runs meanwhile: the servers answer.
    for (QDeadlineTimer deadline(30000);
         process.state() != QProcess::NotRunning && !deadline.hasExpired();)
        QTest::qWait(10);
    *exitCode = process.exitCode();
    *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit;
}

void TestDecodeForward::batchToSeveralServers()
{
    ScriptedHttpServer first, second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    second.script = {503};
    // A frame without a reception time is not sent.
    const QString input
        = writeInput(QStringLiteral("pass.txt"), hexLines(0, 3) + sampleAx25().toHex() + '\n');
    int exitCode = -1;
    QByteArray err;
    QVERIFY(
        run(QStringList {QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--forward"),
                         first.url(), QStringLiteral("--forward"), second.url()}
                + stationOptions() + QStringList {input},
            &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(sorted(first.accepted()), expectedBodies(0, 3));
    QCOMPARE(first.requests.size(), 3);
    QCOMPARE(sorted(second.accepted()), expectedBodies(0, 3));
    QVERIFY2(err.contains("forward: 6 sent, 0 refused"), err.constData());
    QVERIFY2(err.contains("forward: 1 frames not sent"), err.constData());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/quendal/spool/forward.queue"))));
}

// Where the queue is: a file of its own, or with --archive, the archive's table.
void TestDecodeForward::queueLeftForNextRun_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("queue file") << false;
    QTest::newRow("archive") << true;
}

void TestDecodeForward::queueLeftForNextRun()
{
    QFETCH(bool, archive);
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    server.stop();
    QStringList forward = QStringList {QStringLiteral("-f"), QStringLiteral("none"),
                                       QStringLiteral("--forward"), server.url()}
        + stationOptions();
    const QString archivePath = m_dir->filePath(QStringLiteral("archive.db"));
    if (archive)
        forward << QStringLiteral("--archive") << archivePath;
    const QString queueFile = m_dir->filePath(QStringLiteral("data/quendal/spool/forward.queue"));

    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(forward + QStringList {writeInput(QStringLiteral("a.txt"), hexLines(0, 3))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY2(err.contains("forward: 3 frames not sent yet (Connection refused); kept in "),
             err.constData());
    if (archive)
        QVERIFY2(
            err.contains(QStringLiteral("kept in %1 (table forwarded)").arg(archivePath).toUtf8()),
            err.constData());
    QCOMPARE(QFile::exists(queueFile), !archive);

    // The next run sends what is left before its own frames.
    QVERIFY(server.start(port));
    QVERIFY(run(forward + QStringList {writeInput(QStringLiteral("b.txt"), hexLines(3, 2))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 5));
    QCOMPARE(server.requests.size(), 5);
    QVERIFY(!QFile::exists(queueFile));
}

void TestDecodeForward::live_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("queue file") << false;
    QTest::newRow("archive") << true;
}

void TestDecodeForward::live()
{
    QFETCH(bool, archive);
    ScriptedHttpServer http;
    QVERIFY(http.start());
    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  QStringList {QStringLiteral("-f"), QStringLiteral("none"),
                               QStringLiteral("--kiss-tcp"),
                               QStringLiteral("127.0.0.1:%1").arg(kiss.serverPort()),
                               QStringLiteral("--forward"), http.url()}
                      + stationOptions()
                      + (archive ? QStringList {QStringLiteral("--archive"),
                                                m_dir->filePath(QStringLiteral("live.db"))}
                                 : QStringList()));
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(kiss.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
    // Each frame reaches the server while the link is open.
    for (int i = 0; i < 3; ++i) {
        peer->write(kissTime(firstMs + 1000 * i) + kissFrame(ax25(i)));
        peer->flush();
        QTRY_COMPARE(http.requests.size(), i + 1);
    }
    process.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 15000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(http.accepted(), expectedBodies(0, 3));
}

void TestDecodeForward::fromArchive_data()
{
    QTest::addColumn<QString>("option");

    QTest::newRow("--forward-from-archive") << "--forward-from-archive";
    QTest::newRow("--from-archive") << "--from-archive";
}

void TestDecodeForward::fromArchive()
{
    QFETCH(QString, option);

    ScriptedHttpServer server;
    QVERIFY(server.start());
    const QString archive = m_dir->filePath(QStringLiteral("mission.db"));
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run({QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--archive"), archive,
                 writeInput(QStringLiteral("pass.txt"), hexLines(0, 4))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY(server.requests.isEmpty());

    // The second and third frames, by their reception times.
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  QStringList {option, archive, QStringLiteral("--since"),
                               QStringLiteral("2026-12-15T18:43:52.890Z"),
                               QStringLiteral("--until"),
                               QStringLiteral("2026-12-15T18:43:53.890Z"), QStringLiteral("-f"),
                               QStringLiteral("none"), QStringLiteral("--forward"), server.url()}
                      + stationOptions());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(sorted(server.accepted()), expectedBodies(1, 2));
}

void TestDecodeForward::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString url = QStringLiteral("http://127.0.0.1:9/telemetry");
    const QStringList norad {QStringLiteral("--norad"), QStringLiteral("99001")};
    const QStringList call {QStringLiteral("--callsign"), QStringLiteral("F4ABC")};
    const QStringList place {QStringLiteral("--position"), QStringLiteral("48.8566,2.3522")};
    const QStringList forward {QStringLiteral("--forward"), url};
    QTest::newRow("no NORAD number") << forward + call + place << "--forward needs --norad";
    QTest::newRow("no callsign") << forward + norad + place << "--forward needs --norad";
    QTest::newRow("no position") << forward + norad + call << "--forward needs --norad";
    QTest::newRow("not a URL") << QStringList {QStringLiteral("--forward"), QStringLiteral("x")}
            + norad + call
            + place << "--forward: 'x' is not an http:// or https:// URL";
    QTest::newRow("latitude past the pole") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("91,2")}
                                            << "--position: '91,2' is not latitude,longitude";
    QTest::newRow("one coordinate") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("48.8")}
                                    << "--position: '48.8' is not latitude,longitude";
    QTest::newRow("NORAD number not a number")
        << forward + call + place + QStringList {QStringLiteral("--norad"), QStringLiteral("AO")}
        << "--norad: 'AO' is not a catalogue number";
    QTest::newRow("callsign with a space") << forward + norad + place
            + QStringList {QStringLiteral("--callsign"), QStringLiteral("F4 ABC")}
                                           << "--callsign: 'F4 ABC' is not a callsign";
    QTest::newRow("archive forwarded nowhere")
        << QStringList {QStringLiteral("--forward-from-archive"), QStringLiteral("a.db")} + norad
            + call + place
        << "--forward-from-archive needs --forward";
    QTest::newRow("station without forwarding")
        << norad + call + place << "--norad, --callsign and --position go with --forward";
}

void TestDecodeForward::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const QString input = writeInput(QStringLiteral("in.txt"), hexLines(0, 1));
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(arguments + QStringList {input}, &exitCode, &err));
    QCOMPARE(exitCode, 2);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/quendal"))));
}

QTEST_GUILESS_MAIN(TestDecodeForward)
#include "tst_decodeforward.moc"
