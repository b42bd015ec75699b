// SPDX-License-Identifier: GPL-3.0-or-later
// The station's forwarding: the settings dialog refuses to turn it on without what it
// needs, the settings are remembered, and each live frame reaches a scripted server on
// 127.0.0.1 (through the archive's queue, or the queue file without an archive) while the
// status bar shows what was queued, sent and refused and the last error; beside a logger
// on the same archive and station name, each frame is posted once.
#include "forwarddialog.h"
#include "forwardform.h"
#include "forwardstatus.h"
#include "framefixtures.h"
#include "scriptedhttpserver.h"
#include "stationforwarding.h"
#include "stationwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QByteArray ax25Hex = "86a240404040e08c68828486406ef003f0";

RawFrame frameAt(int i)
{
    RawFrame f;
    f.text = "c0c000" + ax25Hex + QByteArray::number(0x10000000 + i, 16) + "c0";
    f.knownHex = true;
    f.hasReception = true;
    f.receptionMs = 1797360231890 + 1000 * qint64(i);
    return f;
}

ForwardSettings complete(const QString &url)
{
    ForwardSettings s;
    s.enabled = true;
    s.servers = {url};
    s.noradId = 99001;
    s.callsign = QStringLiteral("F4ABC");
    s.hasPosition = true;
    s.latitude = 48.8566;
    s.longitude = 2.3522;
    s.maxPerSecond = 0;
    return s;
}

} // namespace

class TestStationForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogRefuses_data();
    void dialogRefuses();
    void settingsRemembered();
    void forwardsLiveFrames_data();
    void forwardsLiveFrames();
    void besideALogger();

private:
    QTemporaryDir m_dir;
};

void TestStationForward::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
}

void TestStationForward::dialogRefuses_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<int>("norad");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("problem"); // empty: accepted

    const QString url = QStringLiteral("https://telemetry.example/api/");
    const QString place = QStringLiteral("48.8566,2.3522");
    QTest::newRow("complete") << true << url << 99001 << "F4ABC" << place << QString();
    QTest::newRow("off, nothing given") << false << "" << 0 << ""
                                        << "" << QString();
    QTest::newRow("no server") << true << "" << 99001 << "F4ABC" << place << "aucun serveur";
    QTest::newRow("not a URL") << true << "telemetry.example" << 99001 << "F4ABC" << place
                               << "n'est pas une URL";
    QTest::newRow("ftp") << true << "ftp://telemetry.example/" << 99001 << "F4ABC" << place
                         << "n'est pas une URL";
    QTest::newRow("no NORAD number") << true << url << 0 << "F4ABC" << place << "NORAD";
    QTest::newRow("no callsign") << true << url << 99001 << "" << place << "indicatif";
    QTest::newRow("callsign with a space")
        << true << url << 99001 << "F4 ABC" << place << "n'est pas un indicatif";
    QTest::newRow("no position") << true << url << 99001 << "F4ABC"
                                 << ""
                                 << "position";
    QTest::newRow("latitude past the pole") << true << url << 99001 << "F4ABC"
                                            << "91,2"
                                            << "n'est pas une position";
    QTest::newRow("latitude not a number") << true << url << 99001 << "F4ABC"
                                           << "nan,2"
                                           << "n'est pas une position";
    QTest::newRow("longitude infinite") << true << url << 99001 << "F4ABC"
                                        << "48.8,inf"
                                        << "n'est pas une position";
}

void TestStationForward::dialogRefuses()
{
    QFETCH(bool, enabled);
    QFETCH(QString, servers);
    QFETCH(int, norad);
    QFETCH(QString, callsign);
    QFETCH(QString, position);
    QFETCH(QString, problem);

    ForwardDialog dialog;
    dialog.enabledBox()->setChecked(enabled);
    dialog.serversEdit()->setPlainText(servers);
    dialog.noradBox()->setValue(norad);
    dialog.callsignEdit()->setText(callsign);
    dialog.positionEdit()->setText(position);
    dialog.accept();
    if (problem.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.problemText().isEmpty());
    } else {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY2(dialog.problemText().contains(problem), qPrintable(dialog.problemText()));
    }
}

void TestStationForward::settingsRemembered()
{
    ForwardSettings s = complete(QStringLiteral("http://127.0.0.1:9/a"));
    s.servers << QStringLiteral("https://telemetry.example/b");
    s.latitude = -33.9249;
    s.longitude = 18.4241;
    s.maxPerSecond = 5;
    {
        QSettings settings;
        s.save(settings);
    }
    const ForwardSettings back = ForwardSettings::load(QSettings());
    QCOMPARE(back.enabled, true);
    QCOMPARE(back.servers, s.servers);
    QCOMPARE(back.noradId, 99001);
    QCOMPARE(back.callsign, QStringLiteral("F4ABC"));
    QVERIFY(back.hasPosition);
    QCOMPARE(back.latitude, -33.9249);
    QCOMPARE(back.longitude, 18.4241);
    QCOMPARE(back.maxPerSecond, 5);

    ForwardDialog dialog;
    dialog.setSettings(back);
    QCOMPARE(dialog.positionEdit()->text(), QStringLiteral("-33.9249,18.4241"));
    QCOMPARE(dialog.settings().servers, s.servers);
}

void TestStationForward::forwardsLiveFrames_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("archive") << true;
    QTest::newRow("no archive: queue file") << false;
}

void TestStationForward::forwardsLiveFrames()
{
    QFETCH(bool, archive);
    StationIdentity identity;
    identity.noradId = 99001;
    identity.callsign = QStringLiteral("F4ABC");
    identity.latitude = 48.8566;
    identity.longitude = 2.3522;
    identity.version = QStringLiteral(QUENDAL_TEST_VERSION);
    QString why;
    QList<QByteArray> bodies;
    for (int i = 0; i < 4; ++i)
        bodies << ForwardForm::body(identity, frameAt(i), &why);
    ScriptedHttpServer server;
    // Frame 1 refused; frame 2 fails once and is sent on the next attempt.
    server.scriptFor.insert(bodies.at(1), {400});
    server.scriptFor.insert(bodies.at(2), {500});
    QVERIFY(server.start());
    StationOptions options;
    options.station = QStringLiteral("F4ABC");
    if (archive)
        options.archive = m_dir.filePath(QStringLiteral("station.db"));
    options.forward = complete(server.url());
    StationWindow window(options);
    const ForwardStatusWidget *status = window.forwarding()->statusWidget();
    // With an archive, once the station's writer has made it.
    QTRY_VERIFY2_WITH_TIMEOUT(window.forwarding()->forwarder(), qPrintable(status->text()), 10000);
    QVERIFY(!status->isHidden());

    // The refusal answered before the failure, so that the failure is the last error
    // until the server takes frame 2.
    for (int i = 0; i < 2; ++i)
        window.receiveFrame(frameAt(i), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 15000);
    for (int i = 2; i < 4; ++i)
        window.receiveFrame(frameAt(i), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(server.accepted().size(), 3, 15000);
    // Several requests in flight: frame 3 may be taken before frame 2 is tried again.
    QList<QByteArray> accepted = server.accepted();
    std::sort(accepted.begin(), accepted.end());
    QCOMPARE(accepted, (QList<QByteArray> {bodies.at(0), bodies.at(2), bodies.at(3)}));
    QCOMPARE(server.requests.size(), 5);
    // Sending again: the failure is over, and no longer said.
    QTRY_COMPARE(status->text(),
                 QStringLiteral("Transfert : 0 en attente, 3 envoyée(s), 1 refusée(s)"));
    QVERIFY(status->toolTip().contains(archive ? QStringLiteral("table forwarded")
                                               : QStringLiteral("forward")));

    // Turned off: hidden, and frames are no longer sent.
    QString error;
    ForwardSettings off = options.forward;
    off.enabled = false;
    QVERIFY(window.forwarding()->apply(off, &error));
    QVERIFY(status->isHidden());
    window.receiveFrame(frameAt(4), QStringLiteral("test"));
    QTest::qWait(300);
    QCOMPARE(server.requests.size(), 5);
}

// The station and a logger (quendal-decode) under one station name on one archive, both
// forwarding to one server: one of them posts what both receive, each frame once.
void TestStationForward::besideALogger()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const QString archive = m_dir.filePath(QStringLiteral("shared.db"));
    StationOptions options;
    options.station = QStringLiteral("roof");
    options.archive = archive;
    options.forward = complete(server.url());
    StationWindow window(options);
    QTRY_VERIFY_WITH_TIMEOUT(window.forwarding()->forwarder(), 10000);
    window.receiveFrame(frameAt(0), QStringLiteral("test"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 10000);

    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess logger;
    // The station's data folder (Qt's test mode), where the forwarding locks are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    logger.setProcessEnvironment(environment);
    logger.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                 {QStringLiteral("--kiss-tcp"),
                  QStringLiteral("127.0.0.1:%1").arg(kiss.serverPort()), QStringLiteral("-f"),
                  QStringLiteral("none"), QStringLiteral("--archive"), archive,
                  QStringLiteral("--station"), QStringLiteral("roof"), QStringLiteral("--forward"),
                  server.url(), QStringLiteral("--norad"), QStringLiteral("99001"),
                  QStringLiteral("--callsign"), QStringLiteral("F4ABC"),
                  QStringLiteral("--position=48.8566,2.3522")});
    QTRY_VERIFY_WITH_TIMEOUT(kiss.hasPendingConnections(), 10000);
    std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
    constexpr int frames = 8;
    for (int i = 1; i < frames; ++i) {
        if (i % 2) {
            const RawFrame f = frameAt(i);
            // The frame's text is its KISS frame in hexadecimal.
            peer->write(fixtures::kissTime(f.receptionMs) + QByteArray::fromHex(f.text));
        } else {
            window.receiveFrame(frameAt(i), QStringLiteral("test"));
        }
    }
    peer->flush();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), frames, 15000);
    QTest::qWait(1000);
    logger.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(logger.state() == QProcess::NotRunning, 15000);
    const QByteArray err = logger.readAllStandardError();
    QVERIFY2(err.contains("forwarded by another program"), err.constData());
    QTest::qWait(500);
    QCOMPARE(server.requests.size(), frames);
    const QList<QByteArray> bodies = server.bodies();
    QCOMPARE(QSet<QByteArray>(bodies.cbegin(), bodies.cend()).size(), frames);
}

QTEST_MAIN(TestStationForward)
#include "tst_stationforward.moc"
