// SPDX-License-Identifier: GPL-3.0-or-later
// End to end with a real software modem and no code of ours on the radio side: a direwolf
// transmitter takes frames on its KISS TCP port and plays them as 1200 baud AFSK into a
// raw audio file (an ALSA file plugin over the null device, in a throw-away HOME); a second
// direwolf demodulates that audio from standard input and serves KISS over TCP, where
// quendal-decode --kiss-tcp writes CSV. Every frame sent must come out as one row with the
// values that decoding the same frames from a file gives.
#include "framefixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr int audioRate = 44100;

// A port free at the moment of asking, between 1024 and 49151: direwolf takes no port
// above 49151 (it says so and serves 8001 instead), and the ports the system hands out
// for port 0 may lie above it.
quint16 freePort(bool udp)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(1024, 49152));
        if (udp) {
            QUdpSocket probe;
            if (probe.bind(QHostAddress::Any, port))
                return port;
        } else {
            QTcpServer probe;
            if (probe.listen(QHostAddress::Any, port))
                return port;
        }
    }
    return 0;
}

// The line direwolf writes when it refuses a port of its configuration.
constexpr char refusedPort[] = "Invalid port number";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The CSV rows without the columns that differ between a live run and a file: index,
// input name and reception time.
QSet<QByteArray> rowsOf(const QByteArray &csv, bool *ok)
{
    QList<QByteArrayList> records;
    *ok = parseCsv(csv, &records) && !records.isEmpty();
    QSet<QByteArray> rows;
    if (!*ok)
        return rows;
    const QByteArrayList header = records.takeFirst();
    const qsizetype input = header.indexOf("input");
    const qsizetype reception = header.indexOf("reception_utc");
    for (QByteArrayList record : records) {
        record.removeAt(qMax(input, reception));
        record.removeAt(qMin(input, reception));
        record.removeFirst(); // index
        rows.insert(record.join(','));
    }
    return rows;
}

// A direwolf configuration: one 1200 baud channel, KISS on `kissPort`, no AGW port.
QByteArray direwolfConfig(const QByteArray &device, quint16 kissPort)
{
    return "ADEVICE " + device + "\nARATE " + QByteArray::number(audioRate)
        + "\nACHANNELS 1\nCHANNEL 0\nMYCALL N0CALL\nMODEM 1200\nTXDELAY 30\nKISSPORT "
        + QByteArray::number(kissPort) + "\nAGWPORT 0\n";
}

} // namespace

class tst_DirewolfLive : public QObject
{
    Q_OBJECT

private slots:
    void framesThroughTwoModems();
};

void tst_DirewolfLive::framesThroughTwoModems()
{
    const QString direwolf = QStandardPaths::findExecutable(QStringLiteral("direwolf"));
    if (direwolf.isEmpty())
        QSKIP("direwolf is not installed (Debian package direwolf): no software modem");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString audio = home.filePath(QStringLiteral("pass.raw"));
    writeFile(home.filePath(QStringLiteral(".asoundrc")),
              "pcm.quendaltx { type file; slave.pcm \"null\"; file \"" + audio.toUtf8()
                  + "\"; format \"raw\" }\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());

    // The sample, frames with FEND and FESC bytes in their measurements, and one with a
    // repeater path whose first repeater has repeated it.
    QByteArrayList frames {sampleAx25()};
    for (int variant = 0; variant < 2; ++variant) {
        QByteArray ax25 = sampleAx25();
        for (qsizetype at = 16 + variant; at < ax25.size(); at += 9)
            ax25[at] = (at / 9) % 2 ? char(0xc0) : char(0xdb);
        frames << ax25;
    }
    frames << withPath(sampleAx25(),
                       {ax25Address("RELAY", 0, false, true), ax25Address("WIDE2", 1, true)});

    // What decoding the same frames from a file gives.
    QByteArray capture;
    for (const QByteArray &ax25 : frames)
        capture += kissFrame(ax25);
    const QString captureFile = home.filePath(QStringLiteral("sent.kiss"));
    writeFile(captureFile, capture);
    QProcess reference;
    reference.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                    {QStringLiteral("-f"), QStringLiteral("csv"), captureFile});
    QVERIFY(reference.waitForFinished(10000));
    bool ok = false;
    const QSet<QByteArray> expected = rowsOf(reference.readAllStandardOutput(), &ok);
    QVERIFY(ok);
    QCOMPARE(expected.size(), frames.size());

    // The transmitter: nothing ever comes on its UDP audio input, so the channel is clear.
    const quint16 txKiss = freePort(false);
    const quint16 txAudio = freePort(true);
    QVERIFY2(txKiss && txAudio, "no free port between 1024 and 49151");
    writeFile(home.filePath(QStringLiteral("tx.conf")),
              direwolfConfig("udp:" + QByteArray::number(txAudio) + " quendaltx", txKiss));
    QProcess tx;
    tx.setProcessEnvironment(env);
    tx.setWorkingDirectory(home.path());
    tx.setProcessChannelMode(QProcess::MergedChannels);
    tx.start(direwolf,
             {QStringLiteral("-c"), home.filePath(QStringLiteral("tx.conf")), QStringLiteral("-t"),
              QStringLiteral("0")});
    QVERIFY(tx.waitForStarted());
    QTcpSocket toTx;
    QElapsedTimer clock;
    clock.start();
    QByteArray txLog;
    for (;;) {
        toTx.connectToHost(QHostAddress::LocalHost, txKiss);
        if (toTx.waitForConnected(1000))
            break;
        toTx.abort();
        txLog += tx.readAll();
        QVERIFY2(!txLog.contains(refusedPort), txLog.constData());
        QVERIFY2(clock.elapsed() < 15000, txLog.constData());
        QTest::qWait(100);
    }
    // Frames with a used repeater go out first, on their own, and a transmission queued
    // behind one was seen never to come here: the path frame is sent after the others.
    const auto transmit = [&](const QByteArrayList &batch, qsizetype total) {
        QByteArray kiss;
        for (const QByteArray &ax25 : batch)
            kiss += kissFrame(ax25);
        toTx.write(kiss);
        QVERIFY(toTx.waitForBytesWritten(5000));
        // Done when direwolf has logged every frame ("[0L]", "[0H]") and the audio file
        // has stopped growing.
        qint64 size = -1;
        for (int still = 0; still < 8;) {
            QTest::qWait(200);
            txLog += tx.readAll();
            const qint64 now = QFileInfo(audio).size();
            still = txLog.count("\n[0") == total && now > 0 && now == size ? still + 1 : 0;
            size = now;
            QVERIFY2(clock.elapsed() < 40000, txLog.constData());
        }
    };
    transmit(frames.mid(0, frames.size() - 1), frames.size() - 1);
    if (QTest::currentTestFailed())
        return;
    transmit(frames.mid(frames.size() - 1), frames.size());
    if (QTest::currentTestFailed())
        return;
    toTx.close();
    tx.terminate();
    tx.waitForFinished(5000);
    QFile audioFile(audio);
    QVERIFY(audioFile.open(QIODevice::ReadOnly));
    // Then a second of silence, so that the receiver hears the end of the last frame.
    const QByteArray sound = audioFile.readAll() + QByteArray(2 * audioRate, '\0');

    // The receiver, on standard input, and quendal-decode connected to it.
    const quint16 rxKiss = freePort(false);
    QVERIFY2(rxKiss, "no free port between 1024 and 49151");
    writeFile(home.filePath(QStringLiteral("rx.conf")), direwolfConfig("stdin null", rxKiss));
    QProcess rx;
    rx.setProcessEnvironment(env);
    rx.setWorkingDirectory(home.path());
    rx.setProcessChannelMode(QProcess::MergedChannels);
    rx.start(direwolf,
             {QStringLiteral("-c"), home.filePath(QStringLiteral("rx.conf")), QStringLiteral("-t"),
              QStringLiteral("0")});
    QVERIFY(rx.waitForStarted());
    // Serving our port, not another direwolf's 8001.
    QByteArray rxLog;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (rxLog += rx.readAll()).contains("on port " + QByteArray::number(rxKiss))
            || rxLog.contains(refusedPort),
        rxLog.constData(), 15000);
    QVERIFY2(!rxLog.contains(refusedPort), rxLog.constData());
    const QString csv = home.filePath(QStringLiteral("pass.csv"));
    QProcess decode;
    decode.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                 {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:%1").arg(rxKiss),
                  QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"), csv});
    QVERIFY(decode.waitForStarted());
    QByteArray err;
    QTRY_VERIFY2_WITH_TIMEOUT((err += decode.readAllStandardError()).contains("connected to"),
                              err.constData(), 15000);
    rx.write(sound);
    QSet<QByteArray> received;
    QTRY_VERIFY2_WITH_TIMEOUT((received = rowsOf(fileBytes(csv), &ok)).size() >= frames.size(),
                              rx.readAll().constData(), 20000);
    decode.terminate();
    QVERIFY(decode.waitForFinished(5000));
    QCOMPARE(decode.exitCode(), 0);
    rx.closeWriteChannel();
    rx.terminate();
    rx.waitForFinished(5000);

    QList<QByteArrayList> records;
    QVERIFY(parseCsv(fileBytes(csv), &records));
    QCOMPARE(records.size(), frames.size() + 1); // one row per frame, none twice
    QCOMPARE(received, expected);
}

QTEST_GUILESS_MAIN(tst_DirewolfLive)
#include "tst_direwolflive.moc"
