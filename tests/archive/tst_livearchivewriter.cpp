// SPDX-License-Identifier: GPL-3.0-or-later
// The live commit policy on its own: frames held while another writer locks the archive,
// in memory then in the spool, written in their order and once; a spool left at the end
// forwarded first by the next writer; the spool file's own order; every spool other runs
// left drained, a held one once it is free; a damaged spool moved aside, what it still
// holds written; a burst beyond the memory bound while the archive takes frames.
#include "archivespool.h"
#include "livearchivethread.h"
#include "livearchivewriter.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <thread>

namespace {

constexpr qint64 baseMs = 1797241287000;

RawFrame frameNumber(int n)
{
    RawFrame raw;
    raw.text = QByteArray("c0c000") + QByteArray::number(0x8200 + n, 16) + "c0";
    raw.hasReception = true;
    raw.receptionMs = baseMs + n;
    return raw;
}

// The reception times in the order the archive holds the receptions (by id).
QList<qint64> archivedOrder(const QString &path)
{
    QList<qint64> times;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral("SELECT reception_unix_ms FROM receptions "
                                         "ORDER BY id"))) {
            while (query.next())
                times << query.value(0).toLongLong() - baseMs;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("r"));
    return times;
}

QList<qint64> sorted(QList<qint64> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QList<SpooledFrame> spooledFrames(int first, int count)
{
    QList<SpooledFrame> list;
    for (int i = first; i < first + count; ++i)
        list << SpooledFrame {decodeFrame(frameNumber(i)), QStringLiteral("alpha"),
                              QStringLiteral("in"), i + 1};
    return list;
}

// The spools of an archive that exist.
QStringList spoolFiles(const QString &archive)
{
    const QString base = QFileInfo(ArchiveSpool::pathFor(archive)).fileName();
    return QDir(ArchiveSpool::folder()).entryList({base + QStringLiteral("*.spool")});
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint64> numbers(int first, int count)
{
    QList<qint64> list;
    for (int i = first; i < first + count; ++i)
        list << i;
    return list;
}

// Another writer holding the archive while it lives.
class Lock
{
public:
    explicit Lock(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("l"));
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~Lock() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (!QSqlDatabase::contains(QStringLiteral("l")))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("l"));
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("l"));
    }

private:
    bool m_held = false;
};

LiveArchiveWriter::Settings settingsFor(const QString &path, qsizetype memoryFrames)
{
    LiveArchiveWriter::Settings settings;
    settings.target = path;
    settings.station = QStringLiteral("alpha");
    settings.commitMs = 10;
    settings.busyTimeoutMs = 20;
    settings.memoryFrames = memoryFrames;
    settings.batchFrames = 7;
    settings.firstRetryMs = 20;
    settings.maxRetryMs = 100;
    return settings;
}

} // namespace

class TestLiveArchiveWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void lockedThenFree_data();
    void lockedThenFree();
    void spoolForwardedByTheNextWriter();
    void forwardedTwiceKeptOnce();
    void spoolOrder();
    void everySpoolDrained();
    void damagedSpool_data();
    void damagedSpool();
    void burstBeyondMemory_data();
    void burstBeyondMemory();
    void endWaitCountsTheAttemptUnderWay();
    void releasedOnAnotherThread();

private:
    QTemporaryDir m_dir;
    int m_serial = 0;
};

void TestLiveArchiveWriter::lockedThenFree_data()
{
    QTest::addColumn<int>("memoryFrames");
    QTest::newRow("in memory") << 1000;
    QTest::newRow("beyond memory, in the spool") << 5;
}

void TestLiveArchiveWriter::lockedThenFree()
{
    QFETCH(int, memoryFrames);
    const QString path = m_dir.filePath(QStringLiteral("free-%1.db").arg(++m_serial));
    QStringList reports;
    LiveArchiveWriter writer(settingsFor(path, memoryFrames),
                             [&reports](const QString &line, bool) { reports << line; });
    QString error;
    QVERIFY2(writer.start(&error), qPrintable(error));
    for (int i = 0; i < 10; ++i)
        writer.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
    QTRY_COMPARE(writer.committed(), qint64(10));

    Lock lock(path);
    QVERIFY(lock.held());
    for (int i = 10; i < 40; ++i)
        writer.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
    QTRY_VERIFY(!writer.errorString().isEmpty());
    QVERIFY2(writer.errorString().contains(QLatin1String("locked")),
             qPrintable(writer.errorString()));
    QCOMPARE(writer.spooled() > 0, memoryFrames < 30);
    lock.release();
    QTRY_COMPARE(writer.committed(), qint64(40));
    const LiveArchiveWriter::Outcome outcome = writer.finish(1000);
    QCOMPARE(outcome.spooled, 0);
    QCOMPARE(outcome.lost, 0);
    QCOMPARE(archivedOrder(path), numbers(0, 40));
    QVERIFY2(reports.last() == QLatin1String("archive: written again"),
             qPrintable(reports.join(u'\n')));
    // An emptied spool leaves no file behind.
    QCOMPARE(QDir(ArchiveSpool::folder()).entryList({QFileInfo(path).fileName() + u'*'}),
             QStringList());
}

void TestLiveArchiveWriter::spoolForwardedByTheNextWriter()
{
    const QString path = m_dir.filePath(QStringLiteral("next-%1.db").arg(++m_serial));
    {
        LiveArchiveWriter made(settingsFor(path, 5), nullptr);
        QString error;
        QVERIFY2(made.start(&error), qPrintable(error));
        made.finish(0);
    }
    Lock lock(path);
    QVERIFY(lock.held());
    {
        LiveArchiveWriter writer(settingsFor(path, 5), nullptr);
        QString error;
        // Locked from the start: frames are taken all the same.
        QVERIFY(!writer.start(&error));
        QVERIFY2(error.contains(QLatin1String("locked")), qPrintable(error));
        QVERIFY(LiveArchiveWriter::mayMend(error));
        for (int i = 0; i < 12; ++i)
            writer.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
        // Locked to the end: everything waits in the spool.
        const LiveArchiveWriter::Outcome outcome = writer.finish(100);
        QCOMPARE(outcome.written, 0);
        QCOMPARE(outcome.spooled, 12);
        QCOMPARE(outcome.lost, 0);
        QVERIFY(outcome.error.contains(QLatin1String("locked")));
        QVERIFY(QFileInfo::exists(outcome.spoolPath));
    }
    lock.release();
    // The next writer: the earlier frames first, then its own; each once.
    QStringList reports;
    LiveArchiveWriter next(settingsFor(path, 5),
                           [&reports](const QString &line, bool) { reports << line; });
    QString error;
    QVERIFY2(next.start(&error), qPrintable(error));
    QVERIFY2(reports.value(0).contains(QLatin1String("12 frames kept by an earlier run")),
             qPrintable(reports.join(u'\n')));
    for (int i = 12; i < 15; ++i)
        next.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
    QTRY_COMPARE(next.committed(), qint64(3));
    QCOMPARE(next.finish(1000).spooled, 0);
    QCOMPARE(archivedOrder(path), numbers(0, 15));
}

// A run ended between a batch's commit and its removal from the spool: the next one
// forwards those frames again, and the archive keeps them once.
void TestLiveArchiveWriter::forwardedTwiceKeptOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("twice-%1.db").arg(++m_serial));
    {
        LiveArchiveWriter first(settingsFor(path, 1000), nullptr);
        QString error;
        QVERIFY2(first.start(&error), qPrintable(error));
        for (int i = 0; i < 10; ++i)
            first.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
        QCOMPARE(first.finish(1000).written, 10);
    }
    {
        ArchiveSpool spool;
        QString error;
        QVERIFY2(spool.open(ArchiveSpool::pathFor(path) + QStringLiteral(".spool"), true, &error),
                 qPrintable(error));
        QList<SpooledFrame> frames;
        for (int i = 5; i < 15; ++i)
            frames << SpooledFrame {decodeFrame(frameNumber(i)), QStringLiteral("alpha"),
                                    QStringLiteral("live"), i + 1};
        QVERIFY(spool.append(frames, &error));
    }
    LiveArchiveWriter next(settingsFor(path, 1000), nullptr);
    QString error;
    QVERIFY2(next.start(&error), qPrintable(error));
    QCOMPARE(next.finish(1000).spooled, 0);
    QCOMPARE(archivedOrder(path), numbers(0, 15));
}

void TestLiveArchiveWriter::spoolOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("order.spool"));
    const auto frames = [](int first, int count) {
        QList<SpooledFrame> list;
        for (int i = first; i < first + count; ++i)
            list << SpooledFrame {decodeFrame(frameNumber(i)), QStringLiteral("alpha"),
                                  QStringLiteral("in"), i};
        return list;
    };
    QString error;
    {
        ArchiveSpool spool;
        QVERIFY2(spool.open(path, true, &error), qPrintable(error));
        QVERIFY(spool.append(frames(5, 5), &error));
        QVERIFY(spool.prepend(frames(0, 5), &error));
        QVERIFY(spool.append(frames(10, 5), &error));
        // Held by this program: another one does not take it.
        ArchiveSpool other;
        QVERIFY(!other.open(path, true, &error));
    }
    ArchiveSpool spool;
    QVERIFY2(spool.open(path, false, &error), qPrintable(error));
    QCOMPARE(spool.count(), 15);
    QList<qint64> order;
    while (spool.count() > 0) {
        QList<SpooledFrame> head;
        qint64 last = -1;
        QVERIFY(spool.head(4, &head, &last, &error));
        for (const SpooledFrame &f : head) {
            QCOMPARE(f.frame.frameText, frameNumber(int(f.position)).text);
            QCOMPARE(f.frame.receptionMs, frameNumber(int(f.position)).receptionMs);
            order << f.position;
        }
        QVERIFY(spool.dropHead(last, &error));
    }
    QCOMPARE(order, numbers(0, 15));
    spool.close();
    QVERIFY(!QFileInfo::exists(path)); // empty: removed
}

// Spools left by two runs and one still held by a running program: all three written, the
// held one once it is let go.
void TestLiveArchiveWriter::everySpoolDrained()
{
    const QString path = m_dir.filePath(QStringLiteral("spools-%1.db").arg(++m_serial));
    const QString base = ArchiveSpool::pathFor(path);
    QString error;
    for (int n = 0; n < 2; ++n) {
        ArchiveSpool left;
        QVERIFY2(left.open(base + (n ? QStringLiteral("-2.spool") : QStringLiteral(".spool")), true,
                           &error),
                 qPrintable(error));
        QVERIFY(left.append(spooledFrames(n * 5, 5), &error));
    }
    auto held = std::make_unique<ArchiveSpool>();
    QVERIFY2(held->open(base + QStringLiteral("-3.spool"), true, &error), qPrintable(error));
    QVERIFY(held->append(spooledFrames(10, 5), &error));

    QStringList reports;
    LiveArchiveWriter writer(settingsFor(path, 1000),
                             [&reports](const QString &line, bool) { reports << line; });
    QVERIFY2(writer.start(&error), qPrintable(error));
    writer.add(decodeFrame(frameNumber(15)), QStringLiteral("live"), 1);
    QTRY_COMPARE(sorted(archivedOrder(path)), QList<qint64>(numbers(0, 10)) << 15);
    QCOMPARE(writer.committed(), 1); // the run's own
    held.reset(); // its program ends, its frames left in the spool
    QTRY_COMPARE(sorted(archivedOrder(path)), numbers(0, 16));
    QVERIFY2(reports.filter(QStringLiteral("frames kept by another run")).size() == 2,
             qPrintable(reports.join(u'\n')));
    const LiveArchiveWriter::Outcome outcome = writer.finish(1000);
    QCOMPARE(outcome.spooled, 0);
    QCOMPARE(outcome.lost, 0);
    QCOMPARE(spoolFiles(path), QStringList());
}

void TestLiveArchiveWriter::damagedSpool_data()
{
    // How the spool of 1,000 frames is damaged; whether some of its frames can be read.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("someRead");
    QTest::newRow("cut short") << QStringLiteral("truncate") << true;
    QTest::newRow("garbage") << QStringLiteral("garbage") << false;
}

void TestLiveArchiveWriter::damagedSpool()
{
    QFETCH(QString, damage);
    QFETCH(bool, someRead);
    const QString path = m_dir.filePath(QStringLiteral("damaged-%1.db").arg(++m_serial));
    const QString spoolPath = ArchiveSpool::pathFor(path) + QStringLiteral(".spool");
    QString error;
    {
        ArchiveSpool spool;
        QVERIFY2(spool.open(spoolPath, true, &error), qPrintable(error));
        QVERIFY(spool.append(spooledFrames(0, 1000), &error));
    }
    QFile file(spoolPath);
    const qint64 size = file.size();
    QVERIFY(size > 0);
    if (damage == QLatin1String("truncate")) {
        QVERIFY(file.resize(size / 2));
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
    }
    const QByteArray damaged = fileBytes(spoolPath);

    QStringList reports;
    LiveArchiveWriter writer(settingsFor(path, 1000),
                             [&reports](const QString &line, bool) { reports << line; });
    QVERIFY2(writer.start(&error), qPrintable(error));
    writer.add(decodeFrame(frameNumber(2000)), QStringLiteral("live"), 1);
    QTRY_VERIFY2(archivedOrder(path).contains(2000), qPrintable(reports.join(u'\n')));
    const LiveArchiveWriter::Outcome outcome = writer.finish(1000);
    QCOMPARE(outcome.spooled, 0);

    // One line names the file moved aside and what could be read; that went in first.
    const QStringList lines = reports.filter(QStringLiteral("the spool is damaged"));
    QVERIFY2(lines.size() == 1, qPrintable(reports.join(u'\n')));
    const QRegularExpressionMatch said
        = QRegularExpression(QStringLiteral("moved aside to (\\S+); (\\d+) frames could still "
                                            "be read"))
              .match(lines.first());
    QVERIFY2(said.hasMatch(), qPrintable(lines.first()));
    const int read = said.captured(2).toInt();
    QCOMPARE(read > 0, someRead);
    QVERIFY(read < 1000);
    // Those frames in the spool's order, before the run's own.
    QList<qint64> archived = archivedOrder(path);
    QCOMPARE(archived.size(), read + 1);
    QCOMPARE(archived.takeLast(), 2000);
    QCOMPARE(sorted(archived), archived);
    QVERIFY(archived.isEmpty() || archived.last() < 1000);
    // The damaged file kept as it was, beside; the new spool emptied and gone.
    QCOMPARE(fileBytes(said.captured(1)), damaged);
    QVERIFY(said.captured(1).startsWith(spoolPath + QStringLiteral(".damaged-")));
    QCOMPARE(spoolFiles(path), QStringList());
}

void TestLiveArchiveWriter::burstBeyondMemory_data()
{
    // Whether the sender waits for room; whether the spool then takes frames.
    QTest::addColumn<bool>("waitForRoom");
    QTest::addColumn<bool>("spooled");
    QTest::newRow("the sender waits") << true << false;
    QTest::newRow("the spool takes the rest") << false << true;
}

// A burst of many times what memory may hold, sent faster than it is written to an
// archive that takes it: every frame written once, in order, and with waitForRoom never
// through the spool (read back and decoded again).
void TestLiveArchiveWriter::burstBeyondMemory()
{
    QFETCH(bool, waitForRoom);
    QFETCH(bool, spooled);
    const QString path = m_dir.filePath(QStringLiteral("burst-%1.db").arg(++m_serial));
    LiveArchiveWriter::Settings settings = settingsFor(path, 5);
    const DecodedFrame first = decodeFrame(frameNumber(0));
    settings.memoryBytes
        = 10 * LiveArchiveWriter::bytesOf(SpooledFrame {first, QString(), QString(), 1});
    settings.waitForRoom = waitForRoom;
    QStringList reports;
    constexpr int frames = 600;
    {
        LiveArchiveThread thread(settings,
                                 [&reports](const QString &line, bool) { reports << line; });
        QString error;
        QVERIFY2(thread.start(true, &error), qPrintable(error));
        for (int i = 0; i < frames; ++i)
            thread.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
        const LiveArchiveWriter::Outcome outcome = thread.finish(5000);
        QCOMPARE(outcome.lost, 0);
        QCOMPARE(outcome.spooled, 0);
        QCOMPARE(outcome.written, frames);
        QCoreApplication::sendPostedEvents(); // the writer's lines
    }
    QCOMPARE(archivedOrder(path), numbers(0, frames));
    QVERIFY2(!reports.filter(QStringLiteral("until the archive takes them")).isEmpty() == spooled,
             qPrintable(reports.join(u'\n')));
    QCOMPARE(spoolFiles(path), QStringList());
}

// The end's wait for a locked archive counts from when the end is asked: an attempt
// already waiting for the lock is not followed by a whole wait of its own.
void TestLiveArchiveWriter::endWaitCountsTheAttemptUnderWay()
{
    const QString path = m_dir.filePath(QStringLiteral("end-%1.db").arg(++m_serial));
    {
        Archive made;
        QString error;
        QVERIFY2(made.open(path, &error), qPrintable(error));
    }
    Lock lock(path);
    QVERIFY(lock.held());
    LiveArchiveWriter::Settings settings = settingsFor(path, 1000);
    settings.busyTimeoutMs = 3000;
    LiveArchiveThread thread(settings, nullptr);
    QString error;
    QVERIFY(thread.start(false, &error)); // its first opening waits for the lock
    for (int i = 0; i < 5; ++i)
        thread.add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
    QTest::qWait(100);
    QElapsedTimer ending;
    ending.start();
    const LiveArchiveWriter::Outcome outcome = thread.finish(2000);
    // The attempt's 3 s, not those and then 2 s more.
    QVERIFY2(ending.elapsed() < 4000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(outcome.lost, 0);
    QCOMPARE(outcome.spooled, 5);
    QVERIFY2(QFile::remove(outcome.spoolPath), qPrintable(outcome.spoolPath));
}

// A reader thread may hold the writer last: frames just added from this thread (its wake-up
// still pending here) are written, and the writer goes from that thread without touching
// what belongs to this one.
void TestLiveArchiveWriter::releasedOnAnotherThread()
{
    const QString path = m_dir.filePath(QStringLiteral("released-%1.db").arg(++m_serial));
    // Qt says so when a timer is stopped or killed from a thread not its own.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer|thread")));
    auto thread = std::make_shared<LiveArchiveThread>(settingsFor(path, 100),
                                                      LiveArchiveWriter::Reporter());
    QString error;
    QVERIFY2(thread->start(true, &error), qPrintable(error));
    for (int i = 0; i < 3; ++i)
        thread->add(decodeFrame(frameNumber(i)), QStringLiteral("live"), i + 1);
    std::thread reader([held = std::move(thread)]() mutable { held.reset(); });
    reader.join();
    // Whatever this thread had pending for the writer finds it gone.
    QTest::qWait(50);
    QCOMPARE(archivedOrder(path), numbers(0, 3));
}

QTEST_GUILESS_MAIN(TestLiveArchiveWriter)
#include "tst_livearchivewriter.moc"
