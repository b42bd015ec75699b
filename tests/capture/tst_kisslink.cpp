// SPDX-License-Identifier: GPL-3.0-or-later
// The live KISS link against a loopback KISS server replaying scripts (splits, bursts,
// escapes, garbage, oversize frames, drops and refusals), the retry delays, the clock
// stamp, and a serial line through a socat pseudo-terminal pair.
#include "framecollector.h"
#include "framefixtures.h"
#include "kisslink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <poll.h>
#include <sys/ioctl.h>

using namespace fixtures;

namespace {

constexpr qint64 clockMs = 1797241287123; // the injected clock: 2026-12-14T09:41:27.123Z
constexpr qint64 timeFrameMs = 1797200000000;

const QByteArray FEND(1, char(0xc0));

// One connection's writes; each is received by the link before the next is written.
using Script = QList<QByteArrayList>;

// Every split of `stream` into two writes, then one byte per write.
QByteArrayList splits(const QByteArray &stream)
{
    QByteArrayList writes;
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        writes << stream.left(cut) << stream.mid(cut);
    for (char c : stream)
        writes << QByteArray(1, c);
    return writes;
}

struct LinkFixture
{
    KissCollector sink;
    KissLink link {sink};
    QList<KissLink::State> states;
    QList<int> waits;
    QStringList waitTexts;

    LinkFixture()
    {
        link.setClock([] { return clockMs; });
        link.setRetryDelays(20, 80);
        QObject::connect(&link, &KissLink::stateChanged, [this](KissLink::State state) {
            states << state;
            if (state == KissLink::State::Waiting) {
                waits << link.retryDelayMs();
                waitTexts << link.stateText();
            }
        });
    }
};

// A port that nothing listens on, for a moment.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_KissLink : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void scripts_data();
    void scripts();
    void refusedFirst();
    void retryDelays();
    void stopReadsWhatArrived_data();
    void stopReadsWhatArrived();
    void serial();
};

void tst_KissLink::targets_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text"); // targetText(), or empty when refused

    QTest::newRow("host") << false << "localhost"
                          << "localhost:8001";
    QTest::newRow("host and port") << false << "10.0.0.2:8100"
                                   << "10.0.0.2:8100";
    QTest::newRow("IPv6 bare") << false << "::1"
                               << "[::1]:8001";
    QTest::newRow("IPv6 and port") << false << "[::1]:8100"
                                   << "[::1]:8100";
    QTest::newRow("port 0") << false << "localhost:0" << QString();
    QTest::newRow("port too big") << false << "localhost:65536" << QString();
    QTest::newRow("port not a number") << false << "localhost:kiss" << QString();
    QTest::newRow("port with a sign") << false << "localhost:+8001" << QString();
    QTest::newRow("port with a space") << false << "localhost: 8001" << QString();
    QTest::newRow("empty port") << false << "localhost:" << QString();
    QTest::newRow("no host") << false << ":8001" << QString();
    QTest::newRow("unclosed bracket") << false << "[::1:8001" << QString();
    QTest::newRow("device") << true << "/dev/ttyUSB0"
                            << "/dev/ttyUSB0 at 9600 baud";
    QTest::newRow("device and baud") << true << "/dev/ttyUSB0:38400"
                                     << "/dev/ttyUSB0 at 38400 baud";
    QTest::newRow("digits after the last colon are the baud")
        << true << "/dev/serial/by-path/pci-0:1"
        << "/dev/serial/by-path/pci-0 at 1 baud";
    QTest::newRow("colon and letters") << true << "/dev/by-id/usb:tnc"
                                       << "/dev/by-id/usb:tnc at 9600 baud";
    QTest::newRow("baud 0") << true << "/dev/ttyS0:0" << QString();
    QTest::newRow("no device") << true << ":9600" << QString();
}

void tst_KissLink::targets()
{
    QFETCH(bool, serial);
    QFETCH(QString, target);
    QFETCH(QString, text);

    KissCollector sink;
    KissLink link(sink);
    QString error;
    const bool ok = serial ? link.setSerial(target, &error) : link.setTcp(target, &error);
    QCOMPARE(ok, !text.isEmpty());
    if (ok)
        QCOMPARE(link.targetText(), text);
    else
        QVERIFY2(error.contains(target), qPrintable(error));
}

void tst_KissLink::scripts_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::addColumn<QList<qint64>>("receptions"); // empty: every frame at the clock
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("skipped");

    const QByteArray sample = sampleAx25();
    const QByteArray edges("\xc0\xdb middle \xdb\xc0");

    QTest::newRow("split at every byte")
        << Script {splits(kissFrame(sample))} << QByteArrayList(kissFrame(sample).size(), sample)
        << QList<qint64>() << 0 << 0;
    QByteArray burst;
    QByteArrayList many;
    for (int i = 0; i < 500; ++i) {
        const QByteArray payload = sample + QByteArray::number(i);
        burst += kissFrame(payload);
        many << payload;
    }
    QTest::newRow("500 frames in one write")
        << Script {{burst}} << many << QList<qint64>() << 0 << 0;
    QTest::newRow("escapes at the frame edges, split at every byte")
        << Script {splits(kissFrame(edges) + kissFrame(edges))}
        << QByteArrayList(kissFrame(edges).size() * 2 * 2, edges) << QList<qint64>() << 0 << 0;
    QTest::newRow("garbage between frames")
        << Script {{QByteArray("noise") + kissFrame("a"), QByteArray("\x01\x02\x03", 3),
                    FEND + FEND + kissFrame("b") + QByteArray("\x07\x08") + FEND + kissFrame("c")}}
        << QByteArrayList {"a", "b", "c"} << QList<qint64>() << 1 << 2;
    QTest::newRow("oversize frame between two")
        << Script {{kissFrame("a"),
                    kissFrame(QByteArray(KissDecoder::maxFrameBytes + 100, 'x')).left(3000),
                    kissFrame(QByteArray(KissDecoder::maxFrameBytes + 100, 'x')).mid(3000),
                    kissFrame("b")}}
        << QByteArrayList {"a", "b"} << QList<qint64>() << 1 << 0;
    QTest::newRow("time frames honoured, others at the clock")
        << Script {{kissFrame("a") + kissTime(timeFrameMs), kissFrame("b") + kissFrame("c")}}
        << QByteArrayList {"a", "b", "c"} << QList<qint64> {clockMs, timeFrameMs, clockMs} << 0
        << 0;
    QTest::newRow("disconnect mid-frame, then reconnect")
        << Script {{kissFrame("a") + kissTime(timeFrameMs) + kissFrame("lost").left(4)},
                   {kissFrame("b")}}
        << QByteArrayList {"a", "b"} << QList<qint64> {clockMs, clockMs} << 1 << 0;
    QTest::newRow("disconnect after a whole frame loses nothing")
        << Script {{kissFrame("a")}, {kissFrame("b")}, {kissFrame("c")}}
        << QByteArrayList {"a", "b", "c"} << QList<qint64>() << 0 << 0;
}

void tst_KissLink::scripts()
{
    QFETCH(Script, script);
    QFETCH(QByteArrayList, payloads);
    QFETCH(QList<qint64>, receptions);
    QFETCH(int, dropped);
    QFETCH(int, skipped);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    LinkFixture f;
    f.link.setTcp(QStringLiteral("127.0.0.1"), server.serverPort());
    f.link.start();
    qint64 sent = 0;
    for (const QByteArrayList &connection : script) {
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *peer = server.nextPendingConnection();
        QTRY_COMPARE(f.link.state(), KissLink::State::Connected);
        for (const QByteArray &bytes : connection) {
            peer->write(bytes);
            peer->flush();
            sent += bytes.size();
            QVERIFY(QTest::qWaitFor([&] { return f.link.bytesReceived() == sent; }));
        }
        peer->disconnectFromHost();
        QTRY_COMPARE(f.link.state(), KissLink::State::Waiting);
        delete peer;
    }
    f.link.stop();
    if (receptions.isEmpty())
        receptions = QList<qint64>(payloads.size(), clockMs);
    QCOMPARE(f.sink.payloads, payloads);
    QCOMPARE(f.sink.receptions, receptions);
    QCOMPARE(f.sink.drops.size(), dropped);
    QCOMPARE(f.sink.skips, skipped);
    // Every drop of the link came after a whole connection: no retry delay grew.
    QCOMPARE(f.waits, QList<int>(script.size(), 20));
}

void tst_KissLink::refusedFirst()
{
    const quint16 port = freePort();
    LinkFixture f;
    f.link.setTcp(QStringLiteral("127.0.0.1"), port);
    f.link.start();
    QTRY_COMPARE(f.link.state(), KissLink::State::Waiting);
    QVERIFY2(f.link.stateText().contains(QStringLiteral("127.0.0.1:%1").arg(port)),
             qPrintable(f.link.stateText()));
    QVERIFY(!f.link.lastError().isEmpty());

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write(kissFrame(sampleAx25()));
    QTRY_COMPARE(f.sink.payloads, QByteArrayList {sampleAx25()});
    QCOMPARE(f.states.first(), KissLink::State::Connecting);
    QCOMPARE(f.states.last(), KissLink::State::Connected);
    QVERIFY(f.states.contains(KissLink::State::Waiting));
    f.link.stop();
    QCOMPARE(f.link.state(), KissLink::State::Idle);
}

void tst_KissLink::retryDelays()
{
    // Refused again and again: the delay doubles up to its ceiling, then a good connection
    // brings it back to the first delay.
    const quint16 port = freePort();
    LinkFixture f;
    f.link.setTcp(QStringLiteral("127.0.0.1"), port);
    f.link.start();
    QTRY_VERIFY(f.waits.size() >= 5);
    QCOMPARE(f.waits.mid(0, 5), (QList<int> {20, 40, 80, 80, 80}));

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    QTRY_COMPARE(f.link.state(), KissLink::State::Connected);
    f.waits.clear();
    peer->disconnectFromHost();
    QTRY_COMPARE(f.link.state(), KissLink::State::Waiting);
    QCOMPARE(f.waits, QList<int> {20});
    f.link.stop();
}

void tst_KissLink::stopReadsWhatArrived_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("link open") << false;
    // The close read with the frames ends the link for good: no retry follows.
    QTest::newRow("closed after the frames") << true;
}

void tst_KissLink::stopReadsWhatArrived()
{
    // Frames the system has received for the link when it is stopped (a quit asked for
    // between two reads) are read, not dropped with the connection.
    QFETCH(bool, closed);
    constexpr int frames = 300;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    LinkFixture f;
    f.link.setTcp(QStringLiteral("127.0.0.1"), server.serverPort());
    f.link.start();
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QTRY_COMPARE(f.link.state(), KissLink::State::Connected);
    auto *socket = f.link.findChild<QTcpSocket *>();
    QVERIFY(socket);

    QByteArray burst;
    QByteArrayList payloads;
    for (int i = 0; i < frames; ++i) {
        payloads << sampleAx25() + QByteArray::number(i);
        burst += kissFrame(payloads.last());
    }
    peer->write(burst);
    // Written and received by the system without the event loop running, so that the
    // link has read none of it.
    QElapsedTimer waiting;
    waiting.start();
    int held = 0;
    while (waiting.elapsed() < 5000) {
        peer->waitForBytesWritten(10);
        if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &held) == 0 && held == burst.size())
            break;
    }
    QCOMPARE(held, int(burst.size()));
    if (closed) {
        peer->disconnectFromHost();
        // Until the close has reached the link's end too.
        pollfd end {int(socket->socketDescriptor()), POLLRDHUP, 0};
        waiting.restart();
        while (::poll(&end, 1, 10) >= 0 && !(end.revents & POLLRDHUP) && waiting.elapsed() < 5000)
            QThread::usleep(200);
        QVERIFY(end.revents & POLLRDHUP);
    }
    QCOMPARE(f.link.bytesReceived(), 0);
    f.link.stop();
    QCOMPARE(f.sink.payloads.size(), payloads.size());
    QCOMPARE(f.sink.payloads, payloads);
    QCOMPARE(f.link.state(), KissLink::State::Idle);
    if (!closed) {
        // Stopped, not lost: no drop, no retry said.
        QCOMPARE(f.sink.drops, QStringList());
        QVERIFY(!f.states.contains(KissLink::State::Waiting));
    }
    QTest::qWait(100); // past the retry delay
    QCOMPARE(f.link.state(), KissLink::State::Idle);
    QVERIFY(!server.hasPendingConnections());
}

void tst_KissLink::serial()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        QSKIP("socat is not installed (Debian package socat): no pseudo-terminal pair");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tnc = dir.filePath(QStringLiteral("tnc"));
    const QString host = dir.filePath(QStringLiteral("host"));
    QProcess pair;
    const auto startPair = [&] {
        pair.start(socat,
                   {QStringLiteral("pty,raw,echo=0,link=") + tnc,
                    QStringLiteral("pty,raw,echo=0,link=") + host});
        QVERIFY(pair.waitForStarted());
        QTRY_VERIFY(QFile::exists(tnc) && QFile::exists(host));
    };
    startPair();

    LinkFixture f;
    f.link.setSerial(host, 38400);
    f.link.start();
    QTRY_COMPARE(f.link.state(), KissLink::State::Connected);
    QFile out(tnc);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray stream = kissFrame(sampleAx25()) + kissTime(timeFrameMs) + kissFrame("\xc0");
    for (qsizetype at = 0; at < stream.size(); at += 7)
        out.write(stream.mid(at, 7));
    QTRY_COMPARE(f.sink.payloads, (QByteArrayList {sampleAx25(), "\xc0"}));
    QCOMPARE(f.sink.receptions, (QList<qint64> {clockMs, timeFrameMs}));

    // The device goes away mid-frame and comes back.
    out.write(kissFrame("cut").left(3));
    QTRY_COMPARE(f.link.bytesReceived(), stream.size() + 3);
    out.close();
    pair.terminate();
    QVERIFY(pair.waitForFinished());
    QTRY_COMPARE(f.link.state(), KissLink::State::Waiting);
    QVERIFY2(f.waitTexts.first().contains(QLatin1String("the device is gone")),
             qPrintable(f.waitTexts.first()));
    QCOMPARE(f.sink.drops.size(), 1);
    QTRY_VERIFY(f.waits.size() >= 2); // the device is still missing
    startPair();
    QTRY_COMPARE(f.link.state(), KissLink::State::Connected);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    out.write(kissFrame("back"));
    QTRY_COMPARE(f.sink.payloads.size(), 3);
    QCOMPARE(f.sink.payloads.last(), QByteArray("back"));
    f.link.stop();
    out.close();
    pair.terminate();
    pair.waitForFinished();
}

QTEST_GUILESS_MAIN(tst_KissLink)
#include "tst_kisslink.moc"
