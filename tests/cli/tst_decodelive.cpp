// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode live, as a process against a loopback KISS server: each frame's row on
// disk before the next frame is sent, -o appended to with one header, --kiss-out read back,
// SIGTERM ending the run with exit 0 and a summary, and the live options' errors.
#include "filesizelimit.h"
#include "framefixtures.h"
#include "smalldisk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

using namespace fixtures;

namespace {

// A CSV or JSON lines file: whole rows, each with the header's fields (CSV) or one object
// (JSON lines), and the rows' indexes.
bool wholeRows(const QByteArray &bytes, bool csv, QList<qint64> *indexes)
{
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return false;
    indexes->clear();
    if (csv) {
        QList<QByteArrayList> records;
        if (!parseCsv(bytes, &records) || records.isEmpty())
            return false;
        for (qsizetype i = 1; i < records.size(); ++i) {
            if (records[i].size() != records[0].size())
                return false;
            indexes->append(records[i][0].toLongLong());
        }
        return true;
    }
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            return false;
        indexes->append(document.object().value(QStringLiteral("index")).toInteger());
    }
    return true;
}

// The rows of a KISS capture decoded again; false if any frame in it is cut.
bool wholeFrames(const QString &path, qsizetype *rows)
{
    QProcess process;
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  {QStringLiteral("-f"), QStringLiteral("csv"), path});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    const QByteArray err = process.readAllStandardError();
    const QByteArray csv = process.readAllStandardOutput();
    QList<QByteArrayList> records;
    if (!err.contains(", 0 dropped") || csv.contains("short-frame") || !parseCsv(csv, &records))
        return false;
    *rows = records.size() - 1;
    return true;
}

} // namespace

class tst_DecodeLive : public QObject
{
    Q_OBJECT

private slots:
    void errors_data();
    void errors();
    void framesWrittenAsTheyCome();
    void standardOutputToAFile();
    void noFrameEnd();
    void smallFileSystem();
    void fullDiskThenAppend_data();
    void fullDiskThenAppend();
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
            QTRY_COMPARE(csvRecordCount(csv), 1 + run * 3 + int(i) + 1);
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
    QVERIFY(parseCsv(fileBytes(csv), &records));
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

// Standard output redirected to a file (opened for writing only) is written as it is.
void tst_DecodeLive::standardOutputToAFile()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.setStandardOutputFile(csv, QIODevice::Append);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  {QStringLiteral("--kiss-tcp"),
                   QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("-f"),
                   QStringLiteral("csv")});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    peer->write(kissFrame(sampleAx25()));
    peer->flush();
    QTRY_COMPARE(csvRecordCount(csv), 2);
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

// A link that sends megabytes without a frame end is said to, while it goes on.
void tst_DecodeLive::noFrameEnd()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  {QStringLiteral("--kiss-tcp"),
                   QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("-f"),
                   QStringLiteral("none")});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QByteArray err;
    const QByteArray noise(64 * 1024, 'x');
    for (int i = 0; i < 48; ++i) { // 3 MiB
        peer->write(noise);
        while (peer->bytesToWrite() > 0)
            peer->waitForBytesWritten(1000);
    }
    // Said at 1 MiB and again at 2 MiB (counted where a read ends), while still connected.
    QTRY_VERIFY((err += process.readAllStandardError()).count("without any FEND so far") == 2);
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    const QRegularExpression soFar(QStringLiteral("byte 0: (\\d+) bytes without any FEND so far"));
    auto match = soFar.globalMatch(QString::fromUtf8(err));
    QVERIFY(match.next().captured(1).toLongLong() >= 1024 * 1024);
    QVERIFY(match.next().captured(1).toLongLong() >= 2 * 1024 * 1024);
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    err += process.readAllStandardError();
    // And counted at the end, as reading a file does.
    QVERIFY2(err.contains("byte 0: 3145728 bytes without any FEND dropped"), err.constData());
    QVERIFY2(err.contains(", 1 dropped"), err.constData());
    QCOMPARE(process.exitCode(), 0);
}

// A full disk in a live run: the file cut back to its last whole row or frame and the
// system's reason given; the next run to the same file cuts a torn end off (saying so)
// and goes on from the last index.
void tst_DecodeLive::fullDiskThenAppend_data()
{
    QTest::addColumn<QString>("format"); // csv, jsonl, or kiss for --kiss-out
    QTest::addColumn<QByteArray>("torn"); // what a crash could leave at the end

    QTest::newRow("csv") << "csv" << QByteArray("7,pass,2026-12-14T09:4");
    QTest::newRow("jsonl") << "jsonl" << QByteArray("{\"index\":7,\"inp");
    QTest::newRow("--kiss-out, inside a data frame")
        << "kiss" << (kissTime(1797241287000) + kissFrame(sampleAx25())).left(40);
    QTest::newRow("--kiss-out, a time frame alone") << "kiss" << kissTime(1797241287000);
}

void tst_DecodeLive::fullDiskThenAppend()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, torn);

    QTemporaryDir dir;
    const bool kiss = format == QLatin1String("kiss");
    const QString file = dir.filePath(kiss ? QStringLiteral("pass.kiss") : QStringLiteral("out"));
    QStringList arguments {QStringLiteral("-f"), kiss ? QStringLiteral("none") : format};
    arguments << (kiss ? QStringLiteral("--kiss-out") : QStringLiteral("-o")) << file;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    arguments << QStringLiteral("--kiss-tcp")
              << QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const QByteArray frame = kissTime(1797241287000) + kissFrame(sampleAx25());

    // Room for a few rows or frames and part of the next one.
    QProcess full;
    limitChildFileSize(full, kiss ? 500 : 9000);
    full.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    QVERIFY(full.waitForStarted());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    for (int i = 0; i < 100 && full.state() == QProcess::Running; ++i) {
        peer->write(frame);
        peer->flush();
        full.waitForFinished(100);
    }
    QVERIFY(full.state() == QProcess::NotRunning || full.waitForFinished(10000));
    QCOMPARE(full.exitCode(), 2);
    const QByteArray err = full.readAllStandardError();
    QVERIFY2(err.contains(file.toUtf8() + ": cannot write: " + strerror(EFBIG)), err.constData());
    QList<qint64> indexes;
    qsizetype frames = 0;
    if (kiss) {
        QVERIFY(wholeFrames(file, &frames));
        QVERIFY(frames > 0);
    } else {
        QVERIFY(wholeRows(fileBytes(file), format == QLatin1String("csv"), &indexes));
        QVERIFY(!indexes.isEmpty());
    }
    peer.reset();

    // A crash leaves part of a record; the next run cuts it off and appends.
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write(torn);
    }
    QProcess next;
    next.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    QVERIFY(next.waitForStarted());
    QTRY_VERIFY(server.hasPendingConnections());
    peer.reset(server.nextPendingConnection());
    for (int i = 0; i < 2; ++i) {
        peer->write(frame);
        peer->flush();
    }
    const auto written = [&] {
        qsizetype count = 0;
        QList<qint64> rows;
        if (kiss)
            return wholeFrames(file, &count) && count == frames + 2;
        return wholeRows(fileBytes(file), format == QLatin1String("csv"), &rows)
            && rows.size() == indexes.size() + 2;
    };
    QTRY_VERIFY(written());
    next.terminate();
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    const QByteArray nextErr = next.readAllStandardError();
    QVERIFY2(nextErr.contains(QByteArray::number(torn.size()) + " bytes of a torn last "),
             nextErr.constData());
    if (kiss) {
        qsizetype after = 0;
        QVERIFY(wholeFrames(file, &after));
        QCOMPARE(after, frames + 2);
    } else {
        QList<qint64> after;
        QVERIFY(wholeRows(fileBytes(file), format == QLatin1String("csv"), &after));
        // The index goes on from the file's last row.
        QCOMPARE(after, (indexes + QList<qint64> {indexes.last() + 1, indexes.last() + 2}));
    }
}

// A real full disk, where mounting a small tmpfs is allowed: the system's reason, and
// both files ending with a whole row and a whole frame.
void tst_DecodeLive::smallFileSystem()
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    SmallDisk disk(mountPoint, "64k");
    if (!disk.isMounted())
        QSKIP("cannot mount a tmpfs here (needs root): the file size limit cases stand in");

    const QString csv = mountPoint + QStringLiteral("/out.csv");
    const QString kiss = mountPoint + QStringLiteral("/pass.kiss");
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  {QStringLiteral("--kiss-tcp"),
                   QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("-f"),
                   QStringLiteral("csv"), QStringLiteral("-o"), csv, QStringLiteral("--kiss-out"),
                   kiss});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    const QByteArray frame = kissTime(1797241287000) + kissFrame(sampleAx25());
    for (int i = 0; i < 200 && process.state() == QProcess::Running; ++i) {
        peer->write(frame);
        peer->flush();
        process.waitForFinished(20);
    }
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(": cannot write: " + QByteArray(strerror(ENOSPC))), err.constData());
    QList<qint64> indexes;
    QVERIFY(wholeRows(fileBytes(csv), true, &indexes));
    qsizetype frames = 0;
    QVERIFY(wholeFrames(kiss, &frames));
    // The capture is written first: it holds the rows' frames, and at most one more.
    QVERIFY(frames == indexes.size() || frames == indexes.size() + 1);
}

QTEST_GUILESS_MAIN(tst_DecodeLive)
#include "tst_decodelive.moc"
