// SPDX-License-Identifier: GPL-3.0-or-later
// The station as a process told to stop by a signal (a service stopped, Ctrl+C, a
// terminal closed): it ends as when its window is closed, every frame it read in the
// archive or its spool, exit 0; told twice, it ends at once with the rest spooled; frames
// it can keep nowhere are said, exit 2, with no dialog to wait on.
#include "archive.h"
#include "archivespool.h"
#include "framefixtures.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

using namespace fixtures;

namespace {

// Frame `n`: the sample with its last two bytes the number.
QByteArray payloadOf(int n)
{
    QByteArray payload = sampleAx25();
    payload[payload.size() - 1] = char(n & 0xff);
    payload[payload.size() - 2] = char(n >> 8);
    return payload;
}

// The bytes queued in this machine's TCP socket from port `local` to port `remote`: those
// sent and not yet acknowledged by the other end (`sent`), else those received and not yet
// read by the program; -1 if there is no such socket. Both ports: a port may be another
// socket's too (one closed, towards another server).
qint64 queued(quint16 local, quint16 remote, bool sent)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const auto port = [](quint16 n) {
        return ':' + QByteArray::number(n, 16).toUpper().rightJustified(4, '0');
    };
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields[1].endsWith(port(local))
            || !fields[2].endsWith(port(remote)))
            continue;
        return fields[4].split(':').value(sent ? 0 : 1).toLongLong(nullptr, 16);
    }
    return -1;
}

qint64 receptions(const QString &file)
{
    qint64 n = -1;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM receptions")) && query.next())
                n = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

} // namespace

class tst_StationSignals : public QObject
{
    Q_OBJECT

private slots:
    void endsAsClosing_data();
    void endsAsClosing();
};

void tst_StationSignals::endsAsClosing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<bool>("spoolable");

    for (const auto &[name, number] :
         {std::pair {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
        QTest::addRow("%s, archive free", name) << number << false << false << true;
        QTest::addRow("%s, archive locked", name) << number << true << false << true;
    }
    QTest::newRow("SIGTERM twice, archive locked") << int(SIGTERM) << true << true << true;
    QTest::newRow("SIGTERM, archive locked, no spool") << int(SIGTERM) << true << false << false;
}

void tst_StationSignals::endsAsClosing()
{
    QFETCH(int, signal);
    QFETCH(bool, locked);
    QFETCH(bool, twice);
    QFETCH(bool, spoolable);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.sqlite"));
    {
        Archive made;
        QString error;
        QVERIFY2(made.open(archive, &error), qPrintable(error));
    }
    // Another program holding the write lock throughout.
    QSqlDatabase lock
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
    const auto unlock = [&lock] {
        if (!lock.isValid())
            return;
        lock.close();
        lock = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    };
    const auto unlockAtEnd = qScopeGuard(unlock);
    if (locked) {
        lock.setDatabaseName(archive);
        QVERIFY(lock.open());
        QVERIFY(QSqlQuery(lock).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }

    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost, 0));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"})
        env.insert(QLatin1String(name), dir.filePath(QLatin1String(name)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("XDG_DATA_HOME"))));
    if (!spoolable) {
        // A file where the spool's folder would be made.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("XDG_DATA_HOME/quendal"))));
        QFile blocker(dir.filePath(QStringLiteral("XDG_DATA_HOME/quendal/spool")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(
        QStringLiteral(QUENDAL_STATION_EXECUTABLE),
        {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:%1").arg(modem.serverPort()),
         QStringLiteral("--archive"), archive, QStringLiteral("--station"), QStringLiteral("T1")});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    QVERIFY(modem.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(modem.nextPendingConnection());

    // A burst the station reads at once, then the signal before its next commit.
    constexpr int frames = 300;
    QByteArray burst;
    for (int n = 0; n < frames; ++n)
        burst += kissFrame(payloadOf(n));
    peer->write(burst);
    while (peer->bytesToWrite() > 0)
        QVERIFY(peer->waitForBytesWritten(5000));
    // Written to this end's system is not yet received: first the station's system
    // acknowledges every byte, then the station reads them.
    const quint16 station = peer->peerPort(), ours = peer->localPort();
    QElapsedTimer reading;
    reading.start();
    while (queued(ours, station, true) != 0 && reading.elapsed() < 5000)
        QThread::usleep(200);
    QCOMPARE(queued(ours, station, true), 0);
    while (queued(station, ours, false) != 0 && reading.elapsed() < 10000)
        QThread::usleep(200);
    QCOMPARE(queued(station, ours, false), 0);
    ::kill(pid_t(process.processId()), signal);

    QElapsedTimer ending;
    ending.start();
    if (twice) {
        QThread::msleep(500);
        QCOMPARE(process.state(), QProcess::Running); // in its final wait for the archive
        ::kill(pid_t(process.processId()), signal);
        ending.restart();
    }
    QVERIFY2(process.waitForFinished(20000), "the station did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = process.readAllStandardError();
    if (!spoolable) {
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(errors.contains("300 frames received kept neither"), errors.constData());
        unlock();
        QCOMPARE(receptions(archive), 0);
        return;
    }
    QCOMPARE(process.exitCode(), 0);
    // Where the frames wait, said as the station ends.
    if (locked)
        QVERIFY2(errors.contains("300 frames not written yet"), errors.constData());
    if (twice)
        QVERIFY2(ending.elapsed() < 3000, qPrintable(QString::number(ending.elapsed())));
    unlock();

    // Every frame read in the archive or the spool.
    ArchiveSpool spool;
    QString error;
    const qint64 spooled = spool.openFor(archive, false, &error) ? spool.count() : 0;
    spool.close();
    const qint64 archived = receptions(archive);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(archived + spooled, qint64(frames));
    if (locked)
        QCOMPARE(spooled, qint64(frames));
}

QTEST_MAIN(tst_StationSignals)
#include "tst_stationsignals.moc"
