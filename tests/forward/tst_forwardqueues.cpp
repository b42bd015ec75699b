// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode --forward as a process, where its queue is in trouble: a damaged queue
// file (moved aside, what it still holds sent), a queue file left by another run (sent by
// the next), a queue that cannot be opened (another taken), two runs forwarding one
// archive's station (one posts, the other takes over when it ends), and a live run killed
// with -9 again and again. Each frame reaches the server once (twice at most for those
// on their way when a run is killed).
#include "decodeforwardfixture.h"
#include "decodeforwardharness.h"
#include "scriptedhttpserver.h"
#include "smalldisk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

using namespace decodeforward;

class TestForwardQueues : public QObject, private DecodeForwardHarness
{
    Q_OBJECT

private slots:
    void init();
    void damagedQueue_data();
    void damagedQueue();
    void otherRunsQueue();
    void queueCannotBeOpened();
    void twoForwardersOneArchive();
    void archiveLockedAtStart();
    void killedWhileReceiving();
    void queueDiskFull();

private:
    QString spool() const { return m_dir->filePath(QStringLiteral("data/quendal/spool")); }
    void startLive(QProcess *process, QTcpServer *kiss, const QStringList &more);
};

void TestForwardQueues::init()
{
    QVERIFY(prepare());
}

// A queue file no longer whole: garbage, or cut short (the end of its pages gone).
void TestForwardQueues::damagedQueue_data()
{
    QTest::addColumn<bool>("truncated");
    QTest::newRow("garbage") << false;
    QTest::newRow("cut short") << true;
}

void TestForwardQueues::damagedQueue()
{
    QFETCH(bool, truncated);

    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    const QString queue = spool() + QStringLiteral("/forward.queue");
    const int old = 300;
    int exitCode = -1;
    QByteArray err;
    if (truncated) {
        // A queue of 300 frames left by a run whose server was down, then half of it lost.
        server.stop();
        QVERIFY(run(forwardTo(server.url())
                        + QStringList {QStringLiteral("--forward-rate"), QStringLiteral("0"),
                                       writeInput(QStringLiteral("a.txt"), hexLines(0, old))},
                    &exitCode, &err));
        QVERIFY2(err.contains("forward: 300 frames not sent yet"), err.constData());
        QFile file(queue);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
        QVERIFY(server.start(port));
    } else {
        QVERIFY(QDir().mkpath(spool()));
        QVERIFY(!writeInput(QStringLiteral("data/quendal/spool/forward.queue"),
                            QByteArray(8192, '\x5a'))
                     .isEmpty());
    }
    const QByteArray damaged = QFile(queue).exists() ? [&] {
        QFile f(queue);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }()
                                                     : QByteArray();

    QVERIFY(run(forwardTo(server.url())
                    + QStringList {writeInput(QStringLiteral("b.txt"), hexLines(old, 2))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    const QRegularExpressionMatch said
        = QRegularExpression(
              QStringLiteral("forward: \\S*forward.queue was damaged \\(.*\\): "
                             "moved aside as (forward.queue.damaged-\\d{8}T\\d{6}Z); "
                             "(\\d+) frames could still be read"))
              .match(QString::fromUtf8(err));
    QVERIFY2(said.hasMatch(), err.constData());
    // The file as it was, aside.
    QFile aside(spool() + u'/' + said.captured(1));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), damaged);
    // What could be read, sent once each with the run's own frames.
    const int rescued = said.captured(2).toInt();
    if (truncated)
        QVERIFY2(rescued > 0 && rescued < old, qPrintable(said.captured(0)));
    else
        QCOMPARE(rescued, 0);
    const QList<QByteArray> accepted = sorted(server.accepted());
    QCOMPARE(accepted.size(), rescued + 2);
    QCOMPARE(QSet<QByteArray>(accepted.cbegin(), accepted.cend()).size(), rescued + 2);
    QCOMPARE(accepted.mid(0, rescued), expectedBodies(0, rescued));
    QCOMPARE(accepted.mid(rescued), expectedBodies(old, 2));
    QVERIFY(!QFile::exists(queue));
}

// A run that found the queue file held leaves its frames in forward-2.queue: the next run
// sends them, and removes the file it emptied.
void TestForwardQueues::otherRunsQueue()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    server.stop();
    QVERIFY(QDir().mkpath(spool()));
    int exitCode = -1;
    QByteArray err;
    {
        QLockFile held(spool() + QStringLiteral("/forward.queue.lock"));
        QVERIFY(held.tryLock(0));
        QVERIFY(run(forwardTo(server.url())
                        + QStringList {writeInput(QStringLiteral("a.txt"), hexLines(0, 3))},
                    &exitCode, &err));
        QVERIFY2(err.contains("forward-2.queue"), err.constData());
    }
    QVERIFY(QFile::exists(spool() + QStringLiteral("/forward-2.queue")));
    QVERIFY(server.start(port));
    QVERIFY(run(forwardTo(server.url())
                    + QStringList {writeInput(QStringLiteral("b.txt"), hexLines(3, 2))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY2(err.contains("forward: 3 frames taken over from "), err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 5));
    QCOMPARE(server.requests.size(), 5);
    QCOMPARE(QDir(spool()).entryList({QStringLiteral("*.queue")}, QDir::Files), QStringList());
}

// The queue file cannot be opened (here a folder in its place): the run forwards through
// another, and says why.
void TestForwardQueues::queueCannotBeOpened()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(spool() + QStringLiteral("/forward.queue")));
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(forwardTo(server.url())
                    + QStringList {writeInput(QStringLiteral("a.txt"), hexLines(0, 3))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY2(err.contains("forward.queue: cannot open the forwarding queue"), err.constData());
    QVERIFY2(err.contains("forward-2.queue instead"), err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 3));
}

void TestForwardQueues::startLive(QProcess *process, QTcpServer *kiss, const QStringList &more)
{
    process->setProcessEnvironment(m_environment);
    process->start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                   QStringList {QStringLiteral("--kiss-tcp"),
                                QStringLiteral("127.0.0.1:%1").arg(kiss->serverPort())}
                       + more);
}

// Two live runs on one archive under one station name: the second leaves the forwarding
// to the first (each frame once, whichever run received it), and takes over when the
// first ends.
void TestForwardQueues::twoForwardersOneArchive()
{
    ScriptedHttpServer http;
    QVERIFY(http.start());
    const QStringList options = forwardTo(http.url())
        + QStringList {QStringLiteral("--archive"), m_dir->filePath(QStringLiteral("one.db")),
                       QStringLiteral("--station"), QStringLiteral("roof")};
    QTcpServer kissA, kissB;
    QVERIFY(kissA.listen(QHostAddress::LocalHost, 0));
    QVERIFY(kissB.listen(QHostAddress::LocalHost, 0));
    QProcess a, b;
    startLive(&a, &kissA, options);
    QTRY_VERIFY(kissA.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peerA(kissA.nextPendingConnection());
    // The first holds the forwarding once its queue is open: its first frame is posted.
    peerA->write(kissTime(firstMs) + kissFrame(ax25(0)));
    QTRY_COMPARE(http.requests.size(), 1);
    startLive(&b, &kissB, options);
    QTRY_VERIFY(kissB.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peerB(kissB.nextPendingConnection());
    QByteArray errB;
    QTRY_VERIFY_WITH_TIMEOUT((errB += b.readAllStandardError())
                                 .contains("forwarded by another "
                                           "program"),
                             10000);
    QVERIFY2(errB.contains(
                 QStringLiteral("(quendal-decode, process %1 on ").arg(a.processId()).toUtf8()),
             errB.constData());
    for (int i = 1; i < 3; ++i) {
        peerA->write(kissTime(firstMs + 1000 * i) + kissFrame(ax25(i)));
        peerB->write(kissTime(firstMs + 1000 * (i + 2)) + kissFrame(ax25(i + 2)));
    }
    peerA->flush();
    peerB->flush();
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 5, 10000);
    QTest::qWait(500);
    QCOMPARE(http.requests.size(), 5);

    a.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning, 15000);
    QCOMPARE(a.exitCode(), 0);
    // The second takes over within the longest wait (8 s).
    peerB->write(kissTime(firstMs + 5000) + kissFrame(ax25(5)));
    peerB->flush();
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 6, 15000);
    b.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(b.state() == QProcess::NotRunning, 15000);
    QCOMPARE(sorted(http.accepted()), expectedBodies(0, 6));
}

// A live run whose archive is locked by another program when it starts receives all the
// same, as it does without --forward, and forwards once the archive opens.
void TestForwardQueues::archiveLockedAtStart()
{
    ScriptedHttpServer http;
    QVERIFY(http.start());
    const QString archive = m_dir->filePath(QStringLiteral("locked.db"));
    qint64 nowMs = 0;
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run({QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--archive"), archive,
                 writeInput(QStringLiteral("a.txt"), hexLines(0, 1))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QSqlQuery lock(db);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QTcpServer kiss;
        QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
        QProcess process;
        startLive(&process, &kiss,
                  forwardTo(http.url())
                      + QStringList {QStringLiteral("--archive"), archive,
                                     QStringLiteral("--station"), QStringLiteral("roof")});
        QTRY_VERIFY_WITH_TIMEOUT(kiss.hasPendingConnections(), 10000);
        std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
        // Received now: the frames since the run started are the ones it forwards.
        nowMs = QDateTime::currentMSecsSinceEpoch();
        peer->write(kissTime(nowMs) + kissFrame(ax25(1)));
        peer->flush();
        QTest::qWait(1000);
        QVERIFY(http.requests.isEmpty());
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 1, 10000);
        process.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 15000);
        QCOMPARE(process.exitCode(), 0);
        const QByteArray said = process.readAllStandardError();
        QVERIFY2(said.contains("database is locked (tried again, waits doubling up to 8 s)"),
                 said.constData());
        QVERIFY2(said.contains("the forwarding queue works again"), said.constData());
        QVERIFY2(said.contains("forward: 1 sent, 0 refused"), said.constData());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    RawFrame received;
    received.text = windowText(ax25(1));
    received.knownHex = true;
    received.hasReception = true;
    received.receptionMs = nowMs;
    QString why;
    QCOMPARE(http.accepted(), QList<QByteArray> {ForwardForm::body(station(), received, &why)});
}

// A live run with a queue file, killed with -9 as soon as its frames are in --kiss-out,
// and started again: each frame the KISS capture kept reaches the server. Those posted
// in the last moments before a kill (on their way, or answered and not yet written
// down, about 200 ms) may be posted again by the next run.
void TestForwardQueues::killedWhileReceiving()
{
    ScriptedHttpServer http;
    QVERIFY(http.start());
    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    constexpr int kills = 6;
    constexpr int perRun = 5;
    QList<QByteArray> kept;
    for (int run = 0; run <= kills; ++run) {
        const QString capture = m_dir->filePath(QStringLiteral("run-%1.kiss").arg(run));
        QProcess process;
        startLive(&process, &kiss,
                  forwardTo(http.url()) + QStringList {QStringLiteral("--kiss-out"), capture});
        QTRY_VERIFY(kiss.hasPendingConnections());
        std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
        if (run == kills) {
            // The last run sends what is left, then ends.
            const auto allTaken = [&] {
                const QList<QByteArray> accepted = http.accepted();
                return std::all_of(kept.cbegin(), kept.cend(),
                                   [&](const QByteArray &body) { return accepted.contains(body); });
            };
            for (QDeadlineTimer deadline(10000); !allTaken() && !deadline.hasExpired();)
                QTest::qWait(20);
            process.terminate();
            QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 15000);
            break;
        }
        const int first = run * perRun;
        for (int i = first; i < first + perRun; ++i)
            peer->write(kissTime(firstMs + 1000 * i) + kissFrame(ax25(i)));
        peer->flush();
        // Killed the moment the capture holds the run's last frame.
        QFile file(capture);
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QTest::qWait(1)) {
            if (file.open(QIODevice::ReadOnly)
                && file.readAll().contains(kissFrame(ax25(first + perRun - 1))))
                break;
            file.close();
        }
        process.kill();
        QVERIFY(process.waitForFinished(5000));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<QByteArray> bodies = expectedBodies(first, perRun);
        for (int i = 0; i < perRun; ++i) {
            if (bytes.contains(kissFrame(ax25(first + i))))
                kept << bodies.at(i);
        }
    }
    QCOMPARE(kept.size(), kills * perRun);
    const QList<QByteArray> accepted = http.accepted();
    const auto missing = std::count_if(kept.cbegin(), kept.cend(), [&](const QByteArray &body) {
        return !accepted.contains(body);
    });
    QCOMPARE(missing, 0);
    // Each frame once, but for those in flight or not yet written down at a kill.
    int again = 0;
    for (const QByteArray &body : std::as_const(kept)) {
        QVERIFY2(accepted.count(body) <= 2, body.constData());
        again += int(accepted.count(body)) - 1;
    }
    qInfo("%d frames kept, %d requests, %d frames posted twice", int(kept.size()),
          int(http.requests.size()), again);
}

// The disk under the queue file fills up mid-run, then room is made: the frames wait in
// memory meanwhile, one line says why, one that the queue works again, and each frame
// reaches the server once.
void TestForwardQueues::queueDiskFull()
{
    SmallDisk disk(spool(), "512k");
    if (!disk.isMounted())
        QSKIP("cannot mount a tmpfs here (needs root)");
    ScriptedHttpServer http;
    QVERIFY(http.start());
    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    startLive(&process, &kiss, forwardTo(http.url()));
    QTRY_VERIFY(kiss.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
    peer->write(kissTime(firstMs) + kissFrame(ax25(0)));
    peer->flush();
    QTRY_COMPARE(http.accepted().size(), 1);
    // Every byte left taken.
    QFile filler(spool() + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();
    constexpr int frames = 40;
    for (int i = 1; i < frames; ++i)
        peer->write(kissTime(firstMs + 1000 * i) + kissFrame(ax25(i)));
    peer->flush();
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("tried again"),
                             10000);
    QVERIFY(filler.remove());
    QTRY_COMPARE_WITH_TIMEOUT(http.accepted().size(), frames, 20000);
    process.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 15000);
    err += process.readAllStandardError();
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(sorted(http.accepted()), expectedBodies(0, frames));
    QCOMPARE(http.requests.size(), frames);
    QCOMPARE(err.count("works again"), 1);
    const QList<QByteArray> lines = err.split('\n');
    QList<QByteArray> failures;
    for (const QByteArray &line : lines) {
        if (line.contains("tried again")) {
            QVERIFY2(!failures.contains(line), err.constData());
            failures << line;
        }
    }
    QVERIFY2(!err.contains("no reception time") && !err.contains("lost"), err.constData());
}

QTEST_GUILESS_MAIN(TestForwardQueues)
#include "tst_forwardqueues.moc"
