// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode live, as a process against a loopback KISS server: each frame's row on
// disk before the next frame is sent, -o appended to with one header, --kiss-out read back,
// SIGTERM ending the run with exit 0 and a summary, and the live options' errors.
#include "framefixtures.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace fixtures;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int csvRecords(const QString &path)
{
    QList<QByteArrayList> records;
    return parseCsv(readAll(path), &records) ? int(records.size()) : -1;
}

} // namespace

class tst_DecodeLive : public QObject
{
    Q_OBJECT

private slots:
    void errors_data();
    void errors();
    void framesWrittenAsTheyCome();
};

void tst_DecodeLive::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("two live sources")
        << QStringList {"--kiss-tcp", "localhost", "--kiss-serial", "/dev/ttyS0"}
        << QByteArray("one live source at a time");
    QTest::newRow("files and a live source")
        << QStringList {"--kiss-tcp", "localhost", "in.kiss"} << QByteArray("cannot be mixed");
    QTest::newRow("--kiss-out without a live source")
        << QStringList {"--kiss-out", "pass.kiss"} << QByteArray("--kiss-out needs --kiss-tcp");
    QTest::newRow("bad port") << QStringList {"--kiss-tcp", "localhost:99999"}
                              << QByteArray("--kiss-tcp: 'localhost:99999': the port must be");
    QTest::newRow("bad baud") << QStringList {"--kiss-serial", "/dev/ttyS0:0"}
                              << QByteArray("--kiss-serial: '/dev/ttyS0:0': the baud rate");
}

void tst_DecodeLive::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QProcess process;
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith("quendal-decode: ") && err.contains(message), err.constData());
}

void tst_DecodeLive::framesWrittenAsTheyCome()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("pass.csv"));
    const QString kiss = dir.filePath(QStringLiteral("pass.kiss"));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QString target = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const qint64 sentMs = 1797241287000;
    const QByteArrayList payloads {sampleAx25(), sampleAx25().left(40) + "\xc0\xdb",
                                   withPath(sampleAx25(), {ax25Address("RELAY", 1, true, true)})};

    // Two runs on the same files: the second appends, without a second header.
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                      {QStringLiteral("--kiss-tcp"), target, QStringLiteral("-f"),
                       QStringLiteral("csv"), QStringLiteral("-o"), csv,
                       QStringLiteral("--kiss-out"), kiss});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *peer = server.nextPendingConnection();
        for (qsizetype i = 0; i < payloads.size(); ++i) {
            peer->write(kissTime(sentMs + i) + kissFrame(payloads[i]));
            peer->flush();
            // The row is on disk while the link is still open.
            QTRY_COMPARE(csvRecords(csv), 1 + run * 3 + int(i) + 1);
        }
        // A frame cut off by SIGTERM is reported, not written.
        peer->write(kissFrame("cut").left(3));
        peer->flush();
        QTest::qWait(100);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("quendal-decode: connected to " + target.toUtf8()), err.constData());
        QVERIFY2(err.contains("4 frames read, 3 decoded"), err.constData());
        delete peer;
    }

    QList<QByteArrayList> records;
    QVERIFY(parseCsv(readAll(csv), &records));
    QCOMPARE(records.size(), 7);
    QCOMPARE(records[0].first(), QByteArray("index"));
    const int reception = int(records[0].indexOf("reception_utc"));
    QCOMPARE(records[1][reception], QByteArray("2026-12-14T09:41:27Z"));
    QCOMPARE(records[6][reception], QByteArray("2026-12-14T09:41:27.002Z"));

    // The KISS capture decodes to the same rows (but for the input name).
    QProcess again;
    again.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                {QStringLiteral("-f"), QStringLiteral("csv"), kiss});
    QVERIFY(again.waitForFinished(10000));
    QList<QByteArrayList> replay;
    QVERIFY(parseCsv(again.readAllStandardOutput(), &replay));
    QCOMPARE(replay.size(), 7);
    for (int i = 1; i < 7; ++i) {
        QByteArrayList a = records[i], b = replay[i];
        a.removeAt(1);
        b.removeAt(1);
        QCOMPARE(b.mid(1), a.mid(1)); // the index counts per run
    }
}

QTEST_GUILESS_MAIN(tst_DecodeLive)
#include "tst_decodelive.moc"
