// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode live into an archive that cannot take the frames for a while: locked by
// another program for longer than the busy timeout, on a full disk, on a PostgreSQL server
// stopped and started again. Every frame reaches the CSV at once, and the archive exactly
// once when it can take it, through the spool after a restart of the program if need be.
// An archive file moved, deleted or replaced under the run: every frame in one archive.
#include "archive.h"
#include "framefixtures.h"
#include "postgresserver.h"
#include "smalldisk.h"

#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr qint64 firstMs = 1797241287000;

// The receptions of an SQLite archive, and how many distinct ones (by reception time):
// {-1, -1} while it cannot be read.
QPair<qint64, qint64> liteReceptions(const QString &path)
{
    QPair<qint64, qint64> counts {-1, -1};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral(
                "SELECT count(*), count(DISTINCT reception_unix_ms) FROM receptions"))
            && query.next())
            counts = {query.value(0).toLongLong(), query.value(1).toLongLong()};
    }
    QSqlDatabase::removeDatabase(QStringLiteral("r"));
    return counts;
}

// quendal-decode live to a CSV file and an archive, fed by a loopback KISS server.
class LiveRun
{
public:
    LiveRun(const QString &csv, const QString &archive, const QString &dataHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_process.setProcessEnvironment(env);
        m_csv = csv;
        m_archive = archive;
    }
    ~LiveRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        m_process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                        {QStringLiteral("--kiss-tcp"),
                         QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()),
                         QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"), m_csv,
                         QStringLiteral("--archive"), m_archive});
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(10000);
        while (!m_server.hasPendingConnections() && !deadline.hasExpired()
               && m_process.state() == QProcess::Running)
            m_server.waitForNewConnection(100);
        m_peer.reset(m_server.nextPendingConnection());
        return m_peer != nullptr;
    }
    // Frames numbered from `first`: the sample with its last two bytes the number, each
    // with a reception time of its own.
    void send(int first, int count, int pauseMs = 0)
    {
        for (int i = first; i < first + count; ++i) {
            QByteArray payload = sampleAx25();
            payload[payload.size() - 1] = char(i & 0xff);
            payload[payload.size() - 2] = char(i >> 8);
            m_peer->write(kissTime(firstMs + i) + kissFrame(payload));
            m_peer->flush();
            if (pauseMs)
                QTest::qWait(pauseMs);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // SIGTERM; the exit code, standard error in `err`.
    int stop(QByteArray *err)
    {
        m_process.terminate();
        const bool ended = m_process.waitForFinished(30000);
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        *err = m_process.readAllStandardError();
        // What went wrong shows in the failure: a run that did not end, or one that crashed
        // (a sanitizer's report is on its standard error).
        if (!ended || m_process.exitStatus() != QProcess::NormalExit) {
            qWarning("quendal-decode %s; its standard error:\n%s",
                     ended ? "crashed" : "did not end within 30 s after SIGTERM", err->constData());
            return -1;
        }
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QString m_csv, m_archive;
};

// Every line on standard error is one of the program's own: no raw Qt SQL message, no
// blank line.
bool ownLinesOnly(const QByteArray &err)
{
    for (const QByteArray &line : err.split('\n').mid(0, err.count('\n'))) {
        if (!line.startsWith("quendal-decode: "))
            return false;
    }
    return true;
}

// The child side of lockHeldLong: holds an exclusive lock on the SQLite file for `ms`.
int holdLock(const QString &path, int ms)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    QSqlQuery query(db);
    if (!db.open() || !query.exec(QStringLiteral("BEGIN EXCLUSIVE"))
        || !query.exec(QStringLiteral("DELETE FROM schema_version WHERE version < 0"))) {
        std::fprintf(stderr, "cannot lock %s\n", qPrintable(path));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(ulong(ms));
    query.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

} // namespace

class tst_DecodeLiveArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockHeldLong();
    void archiveChangedUnderIt_data();
    void archiveChangedUnderIt();
    void fullArchiveDisk();
    void postgresStopped();

private:
    QTemporaryDir m_dataHome; // the spools
};

void tst_DecodeLiveArchive::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
}

void tst_DecodeLiveArchive::lockHeldLong()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("pass.csv"));
    const QString archive = dir.filePath(QStringLiteral("pass.db"));
    LiveRun run(csv, archive, m_dataHome.path());
    QVERIFY(run.start());
    run.send(0, 10);
    QTRY_COMPARE(liteReceptions(archive).first, qint64(10));

    // Another program holds the archive for 7 s, longer than any busy timeout: the frames
    // sent meanwhile reach the CSV at once, and the archive once the lock is gone.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TST_HOLD_LOCK"), archive);
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));
    run.send(10, 100, 20);
    QTRY_COMPARE(csvRecordCount(csv), 1 + 110);
    QVERIFY(run.running());
    QCOMPARE(holder.state(), QProcess::Running); // the lock was held all along
    QVERIFY(holder.waitForFinished(20000));
    run.send(110, 10);
    QTRY_COMPARE_WITH_TIMEOUT(liteReceptions(archive), qMakePair(qint64(120), qint64(120)), 20000);
    QCOMPARE(csvRecordCount(csv), 1 + 120);
    QByteArray err;
    QCOMPARE(run.stop(&err), 0);
    QVERIFY2(err.contains("database is locked (frames kept, trying again)"), err.constData());
    QVERIFY2(err.contains("archive: written again"), err.constData());
    QVERIFY2(ownLinesOnly(err), err.constData());
    QCOMPARE(liteReceptions(archive), qMakePair(qint64(120), qint64(120)));
}

void tst_DecodeLiveArchive::archiveChangedUnderIt_data()
{
    // What happens to the archive's path; the receptions the archive then at the path holds
    // before the run goes on.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("before");
    QTest::newRow("moved away") << QStringLiteral("move") << qint64(0);
    QTest::newRow("deleted") << QStringLiteral("delete") << qint64(0);
    QTest::newRow("replaced by another archive") << QStringLiteral("replace") << qint64(3);
}

void tst_DecodeLiveArchive::archiveChangedUnderIt()
{
    QFETCH(QString, change);
    QFETCH(qint64, before);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("pass.csv"));
    const QString archive = dir.filePath(QStringLiteral("pass.db"));
    const QString moved = dir.filePath(QStringLiteral("moved.db"));
    LiveRun run(csv, archive, m_dataHome.path());
    QVERIFY(run.start());
    run.send(0, 10);
    QTRY_COMPARE(liteReceptions(archive).first, qint64(10));

    if (change == QLatin1String("move")) {
        QVERIFY(QFile::rename(archive, moved));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(archive));
    } else {
        const QString other = dir.filePath(QStringLiteral("other.db"));
        {
            Archive made;
            QString error;
            QVERIFY2(made.open(other, &error), qPrintable(error));
            for (int i = 0; i < before; ++i) {
                RawFrame raw;
                raw.text = windowText(sampleAx25());
                raw.hasReception = true;
                raw.receptionMs = firstMs - 1000 - i;
                made.add(raw, QStringLiteral("earlier"), i + 1);
            }
            QVERIFY2(made.commit(), qPrintable(made.errorString()));
        }
        QVERIFY(std::rename(QFile::encodeName(other).constData(),
                            QFile::encodeName(archive).constData())
                == 0);
    }
    run.send(10, 20, 5);
    QTRY_COMPARE(csvRecordCount(csv), 1 + 30);
    // The frames after the change are in the archive now at the path, each once.
    QTRY_COMPARE(liteReceptions(archive), qMakePair(before + 20, before + 20));
    QByteArray err;
    QCOMPARE(run.stop(&err), 0);
    QVERIFY2(err.contains("frames kept, the archive opened again"), err.constData());
    QCOMPARE(err.count("the archive opened again"), 1);
    QVERIFY2(ownLinesOnly(err), err.constData());
    QCOMPARE(liteReceptions(archive), qMakePair(before + 20, before + 20));
    // None went to the file moved away.
    if (change == QLatin1String("move"))
        QCOMPARE(liteReceptions(moved), qMakePair(qint64(10), qint64(10)));
}

void tst_DecodeLiveArchive::fullArchiveDisk()
{
    if (geteuid() != 0)
        QSKIP("a small tmpfs needs root to be mounted");
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    SmallDisk small(disk, "640k");
    if (!small.isMounted())
        QSKIP("cannot mount a tmpfs here");
    const QString csv = dir.filePath(QStringLiteral("pass.csv"));
    const QString archive = disk + QStringLiteral("/pass.db");
    constexpr int frames = 1500;
    {
        LiveRun run(csv, archive, m_dataHome.path());
        QVERIFY(run.start());
        run.send(0, frames);
        // The run goes on when the archive's disk is full: every frame in the CSV.
        QTRY_COMPARE_WITH_TIMEOUT(csvRecordCount(csv), 1 + frames, 20000);
        QVERIFY(run.running());
        QByteArray err;
        QCOMPARE(run.stop(&err), 0);
        QVERIFY2(err.contains("full"), err.constData());
        QVERIFY2(err.contains("written by the next run to this archive"), err.constData());
        QVERIFY2(ownLinesOnly(err), err.constData());
        QVERIFY(liteReceptions(archive).first < frames);
    }
    // Room again: the next run writes what the spool kept, once.
    QVERIFY(small.resize("64m"));
    LiveRun again(csv, archive, m_dataHome.path());
    QVERIFY(again.start());
    QTRY_COMPARE_WITH_TIMEOUT(liteReceptions(archive), qMakePair(qint64(frames), qint64(frames)),
                              20000);
    QByteArray err;
    QCOMPARE(again.stop(&err), 0);
    QVERIFY2(err.contains("kept by an earlier run"), err.constData());
    QCOMPARE(QDir(m_dataHome.filePath(QStringLiteral("quendal/spool")))
                 .entryList({QStringLiteral("*.spool")}),
             QStringList());
}

void tst_DecodeLiveArchive::postgresStopped()
{
    PostgresServer server;
    QString why;
    if (!server.start(&why))
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + why));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("pass.csv"));
    const QString receptions = QStringLiteral("SELECT count(*) FROM receptions");
    const QString distinct
        = QStringLiteral("SELECT count(DISTINCT reception_unix_ms) FROM receptions");
    {
        LiveRun run(csv, server.target(), m_dataHome.path());
        QVERIFY(run.start());
        run.send(0, 10);
        QTRY_COMPARE(server.number(receptions), qint64(10));

        // The server stops: the frames go on reaching the CSV; the run's end keeps what the
        // archive did not take in the spool.
        server.stop();
        run.send(10, 30, 20);
        QTRY_COMPARE(csvRecordCount(csv), 1 + 40);
        QVERIFY(run.running());
        QByteArray err;
        QCOMPARE(run.stop(&err), 0);
        QVERIFY2(err.contains("(frames kept, trying again)"), err.constData());
        QVERIFY2(err.contains("30 frames not written yet"), err.constData());
        QVERIFY2(ownLinesOnly(err), err.constData());
    }
    // The server back and the program started again: the spool goes in, once.
    QVERIFY2(server.resume(&why), qPrintable(why));
    QCOMPARE(server.number(receptions), qint64(10));
    LiveRun again(csv, server.target(), m_dataHome.path());
    QVERIFY(again.start());
    again.send(40, 5);
    QTRY_COMPARE_WITH_TIMEOUT(server.number(receptions), qint64(45), 20000);
    QByteArray err;
    QCOMPARE(again.stop(&err), 0);
    QVERIFY2(err.contains("30 frames kept by an earlier run"), err.constData());
    QCOMPARE(server.number(distinct), qint64(45));
    QCOMPARE(server.number(receptions), qint64(45));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString lock = qEnvironmentVariable("TST_HOLD_LOCK");
    if (!lock.isEmpty())
        return holdLock(lock, 7000);
    tst_DecodeLiveArchive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_decodelivearchive.moc"
