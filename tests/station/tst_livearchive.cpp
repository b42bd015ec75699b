// SPDX-License-Identifier: GPL-3.0-or-later
// A station window open on an archive that two quendal-decode loggers write to, each fed
// by a KISS modem on loopback: every frame either logger commits appears in the window
// (table, Stations list, frame view) without a reload, on SQLite and on a throw-away
// PostgreSQL cluster; and on PostgreSQL, the window's notice connection terminated by the
// server, polling takes over, says so, and listening comes back.
#include "archive.h"
#include "archivefeed.h"
#include "framefixtures.h"
#include "frametablemodel.h"
#include "frameview.h"
#include "postgresserver.h"
#include "stationactivity.h"
#include "stationwindow.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace fixtures;

namespace {

// Reception times of the current pass, as the Stations list counts them.
const qint64 firstMs = QDateTime::currentMSecsSinceEpoch() - 60000;

// Frame `n`: the sample with its last two bytes the number.
QByteArray payloadOf(int n)
{
    QByteArray payload = sampleAx25();
    payload[payload.size() - 1] = char(n & 0xff);
    payload[payload.size() - 2] = char(n >> 8);
    return payload;
}

// quendal-decode as a headless logger for one station, from a KISS modem of its own.
class Logger
{
public:
    ~Logger()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start(const QString &archive, const QString &station, const QString &dataHome)
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                        {QStringLiteral("--kiss-tcp"),
                         QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()),
                         QStringLiteral("--archive"), archive, QStringLiteral("--station"), station,
                         QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"),
                         QStringLiteral("/dev/null")});
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(15000);
        while (!m_server.hasPendingConnections() && !deadline.hasExpired()
               && m_process.state() == QProcess::Running)
            m_server.waitForNewConnection(100);
        m_peer.reset(m_server.nextPendingConnection());
        return m_peer != nullptr;
    }

    void send(int n, qint64 ms)
    {
        m_peer->write(kissTime(ms) + kissFrame(payloadOf(n)));
        m_peer->flush();
    }

    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};

// The rows of the table, as "station/frame number".
QStringList rowsOf(const StationWindow &w)
{
    QStringList rows;
    FrameTableModel *model = w.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const StoredFrame &f = model->frameAt(row);
        const QByteArray bytes = QByteArray::fromHex(f.raw.text);
        const int n = bytes.size() >= 3
            ? (quint8(bytes.at(bytes.size() - 3)) << 8 | quint8(bytes.at(bytes.size() - 2)))
            : -1;
        rows << QStringLiteral("%1/%2").arg(f.station).arg(n);
    }
    return rows;
}

qint64 passFrames(const StationWindow &w, const QString &station)
{
    const StationActivityModel *m = w.stationActivity();
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->index(row, StationActivityModel::Station).data().toString() == station)
            return m->index(row, StationActivityModel::PassFrames).data().toLongLong();
    }
    return -1;
}

class TestWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;

protected:
    void showWarning(const QString &title, const QString &text) override
    {
        qWarning("%s: %s", qPrintable(title), qPrintable(text));
    }
};

} // namespace

class tst_LiveArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoLoggers_data();
    void twoLoggers();
    void readsDuringCommits_data();
    void readsDuringCommits();
    void noticesLost();
    void ownFramesById_data();
    void ownFramesById();
    void archiveMadeLater();
    void archiveReplaced();

private:
    QString target(const QString &kind);

    QTemporaryDir m_dir;
    PostgresServer m_postgres;
    QString m_postgresMissing;
    int m_serial = 0;
};

void tst_LiveArchive::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (!m_postgres.start(&m_postgresMissing))
        qWarning("PostgreSQL rows skipped: %s", qPrintable(m_postgresMissing));
}

QString tst_LiveArchive::target(const QString &kind)
{
    if (kind == QLatin1String("sqlite"))
        return m_dir.filePath(QStringLiteral("shared-%1.sqlite").arg(++m_serial));
    m_postgres.reset();
    return m_postgres.target();
}

void tst_LiveArchive::twoLoggers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("SQLite file") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

// Two loggers and a viewer that has a modem of its own: each logger's frames appear in
// the viewer as they are committed, once, by the station that heard them; a frame both
// loggers heard shows both stations.
void tst_LiveArchive::twoLoggers()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgresql") && !m_postgres.running())
        QSKIP(qPrintable(m_postgresMissing));
    const QString archive = target(kind);

    // The loggers make the archive; the viewer opens it as it is.
    Logger alpha, bravo;
    QVERIFY(alpha.start(archive, QStringLiteral("ALPHA"), m_dir.filePath(QStringLiteral("a"))));
    QVERIFY(bravo.start(archive, QStringLiteral("BRAVO"), m_dir.filePath(QStringLiteral("b"))));
    alpha.send(1, firstMs + 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(archive) || kind != QLatin1String("sqlite"), 10000);

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    // On PostgreSQL, frames come by the loggers' notices alone.
    options.watch.safetyPollMs = 600000;
    TestWindow w(options);
    QSignalSpy arrived(&w, &StationWindow::framesArrived);
    QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Listening
                                 || w.archiveFeed()->mode() == ArchiveWatcher::Mode::Polling,
                             10000);
    QCOMPARE(w.followText().isEmpty(), false);
    // Frame 1 may have been committed before the window opened or after: shown once.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), QStringList {"ALPHA/1"}, 10000);

    // Each logger in turn, then both at once; the viewer's own frames beside them.
    alpha.send(2, firstMs + 2);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("ALPHA/2"), 10000);
    bravo.send(3, firstMs + 3);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("BRAVO/3"), 10000);
    w.receiveFrame(RawFrame {windowText(payloadOf(4)), true, firstMs + 4, 0, true},
                   QStringLiteral("modem"));
    w.showIncoming();
    for (int n = 5; n < 25; ++n) {
        alpha.send(n, firstMs + 10 * n);
        bravo.send(n, firstMs + 10 * n + 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.model()->rowCount(), 4 + 40, 10000);
    // Nothing comes twice, the viewer's own frame neither, even once it is committed.
    QTest::qWait(1000);
    QStringList rows = rowsOf(w);
    QCOMPARE(rows.size(), 44);
    QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()).size(), 44);
    QVERIFY(rows.contains(QStringLiteral("VIEWER/4")));
    QCOMPARE(w.model()->totalRows(), 44);
    QVERIFY(!arrived.isEmpty());

    // The Stations list counts the pass of each.
    QCOMPARE(passFrames(w, QStringLiteral("ALPHA")), 22);
    QCOMPARE(passFrames(w, QStringLiteral("BRAVO")), 21);
    QCOMPARE(passFrames(w, QStringLiteral("VIEWER")), 1);

    // A frame both heard: its view names both, ALPHA first.
    const int row = int(rows.indexOf(QStringLiteral("BRAVO/24")));
    QVERIFY(row >= 0);
    w.table()->setCurrentIndex(w.proxy()->index(row, 0));
    // Read off the window's thread: shown a moment later.
    const auto heardBy = [&w] {
        return w.frameView()->field(QStringLiteral("heardBy"));
    };
    QTRY_VERIFY2(heardBy().startsWith(QStringLiteral("ALPHA ("))
                     && heardBy().contains(QStringLiteral("BRAVO (")),
                 qPrintable(heardBy()));

    // The station filter, and live frames through it.
    FrameFilter filter;
    filter.station = QStringLiteral("BRAVO");
    w.setFilter(filter);
    QTRY_COMPARE_WITH_TIMEOUT(w.model()->totalRows(), 21, 5000);
    alpha.send(30, firstMs + 300);
    bravo.send(31, firstMs + 310);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("BRAVO/31"), 10000);
    QCOMPARE(rowsOf(w).filter(QStringLiteral("ALPHA")), QStringList());
}

void tst_LiveArchive::readsDuringCommits_data()
{
    twoLoggers_data();
}

// The window as a logger beside another one, its table read again and again while both
// commit: each frame, its own and the other's, shows once, none is missing, whether a
// read falls before, during or after a commit.
void tst_LiveArchive::readsDuringCommits()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgresql") && !m_postgres.running())
        QSKIP(qPrintable(m_postgresMissing));
    const QString archive = target(kind);
    Logger alpha;
    QVERIFY(alpha.start(archive, QStringLiteral("ALPHA"), m_dir.filePath(QStringLiteral("c"))));
    alpha.send(1, firstMs + 1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(archive) || kind != QLatin1String("sqlite"), 10000);

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    TestWindow w(options);
    QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Listening
                                 || w.archiveFeed()->mode() == ArchiveWatcher::Mode::Polling,
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.model()->totalRows(), 1, 10000);
    constexpr int frames = 60;
    for (int n = 2; n < frames + 2; ++n) {
        alpha.send(n, firstMs + 10 * n);
        w.receiveFrame(RawFrame {windowText(payloadOf(n)), true, firstMs + 10 * n + 1, 0, true},
                       QStringLiteral("modem"));
        w.showIncoming();
        // A read of the count and the first page now and then, as a filter change makes.
        if (n % 7 == 0)
            w.model()->reload();
        QTest::qWait(n % 3 == 0 ? 15 : 1);
    }
    const int expected = 1 + 2 * frames;
    QTRY_COMPARE_WITH_TIMEOUT(w.model()->totalRows(), expected, 10000);
    // Once every frame is committed, and the table read again at the end.
    QTest::qWait(1000);
    QTRY_VERIFY(w.model()->isIdle());
    QStringList rows = rowsOf(w);
    QCOMPARE(rows.size(), expected);
    QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()).size(), expected);
    w.model()->reload();
    QTRY_VERIFY(w.model()->isIdle() && w.model()->totalRows() >= 0);
    QCOMPARE(w.model()->totalRows(), expected);
    rows = rowsOf(w);
    QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()).size(), expected);
}

// The server ends the window's notice session: the window polls, says so, still shows
// each frame, and listens again later.
void tst_LiveArchive::noticesLost()
{
    if (!m_postgres.running())
        QSKIP(qPrintable(m_postgresMissing));
    const QString archive = target(QStringLiteral("postgresql"));
    Logger alpha;
    QVERIFY(alpha.start(archive, QStringLiteral("ALPHA"), m_dir.filePath(QStringLiteral("n"))));
    alpha.send(1, firstMs + 1);

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    options.watch.relistenMs = 3000;
    options.watch.safetyPollMs = 600000; // the lost session is seen on its socket
    TestWindow w(options);
    QTRY_COMPARE_WITH_TIMEOUT(w.archiveFeed()->mode(), ArchiveWatcher::Mode::Listening, 10000);
    const QString listening = w.followText();
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("ALPHA/1"), 10000);

    QVERIFY(m_postgres.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                           "pg_stat_activity WHERE application_name = "
                                           "'quendal-watcher'")));
    alpha.send(2, firstMs + 2);
    QTRY_COMPARE_WITH_TIMEOUT(w.archiveFeed()->mode(), ArchiveWatcher::Mode::Polling, 10000);
    QVERIFY2(w.followText().contains(QStringLiteral("Notifications perdues")),
             qPrintable(w.followText()));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("ALPHA/2"), 10000);
    alpha.send(3, firstMs + 3);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("ALPHA/3"), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(w.archiveFeed()->mode(), ArchiveWatcher::Mode::Listening, 15000);
    QCOMPARE(w.followText(), listening);
    alpha.send(4, firstMs + 4);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w).value(0), QStringLiteral("ALPHA/4"), 10000);
    QCOMPARE(rowsOf(w), (QStringList {"ALPHA/4", "ALPHA/3", "ALPHA/2", "ALPHA/1"}));
}

QTEST_MAIN(tst_LiveArchive)
// The window starts on an archive it cannot read yet (its directory not there: its own
// writer cannot make it either); another program's archive, with a frame committed, then
// appears there at once. The frame is shown, once, and what comes after it too: the feed
// does not start from whatever is highest when it can first read, past what the table read.
void tst_LiveArchive::archiveMadeLater()
{
    const QString made = m_dir.filePath(QStringLiteral("made-elsewhere"));
    const QString place = m_dir.filePath(QStringLiteral("not-yet"));
    QVERIFY(QDir().mkpath(made));
    const QString archive = place + QStringLiteral("/shared.sqlite");

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    TestWindow w(options);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isOpening(), 10000);
    QTest::qWait(200);
    {
        Archive other;
        QString error;
        QVERIFY2(other.open(made + QStringLiteral("/shared.sqlite"), &error), qPrintable(error));
        other.setStation(QStringLiteral("ALPHA"));
        QVERIFY(other.add(RawFrame {windowText(payloadOf(1)), true, firstMs + 1, 0, true},
                          QStringLiteral("modem"), 1));
        QVERIFY2(other.commit(), qPrintable(other.errorString()));
    }
    QVERIFY(QDir().rename(made, place));
    QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Polling, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), QStringList {"ALPHA/1"}, 10000);
    {
        Archive other;
        QString error;
        QVERIFY2(other.open(archive, &error), qPrintable(error));
        other.setStation(QStringLiteral("ALPHA"));
        QVERIFY(other.add(RawFrame {windowText(payloadOf(2)), true, firstMs + 2, 0, true},
                          QStringLiteral("modem"), 2));
        QVERIFY2(other.commit(), qPrintable(other.errorString()));
    }
    const QStringList both {"ALPHA/2", "ALPHA/1"};
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), both, 10000);
    QTest::qWait(500);
    QCOMPARE(rowsOf(w), both);
}

// The archive's file is moved away (with its log) and another put in its place: the window
// shows the other file's frames, and follows it.
void tst_LiveArchive::archiveReplaced()
{
    const QString archive = m_dir.filePath(QStringLiteral("replaced.sqlite"));
    const QString other = m_dir.filePath(QStringLiteral("replacement.sqlite"));
    const auto commit = [](const QString &file, const QString &station, int n) {
        Archive writer;
        QString error;
        if (!writer.open(file, &error))
            return false;
        writer.setStation(station);
        writer.add(RawFrame {windowText(payloadOf(n)), true, firstMs + n, 0, true},
                   QStringLiteral("modem"), n);
        return writer.commit();
    };
    QVERIFY(commit(archive, QStringLiteral("ALPHA"), 1));
    QVERIFY(commit(other, QStringLiteral("BRAVO"), 2));
    QVERIFY(commit(other, QStringLiteral("BRAVO"), 3));

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    TestWindow w(options);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), QStringList {"ALPHA/1"}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Polling, 10000);
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QString from = archive + QLatin1String(suffix);
        QVERIFY(!QFileInfo::exists(from)
                || QFile::rename(from, m_dir.filePath(QStringLiteral("moved.sqlite")) + suffix));
    }
    QVERIFY(QFile::rename(other, archive));
    const QStringList replaced {"BRAVO/3", "BRAVO/2"};
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), replaced, 10000);
    QVERIFY(commit(archive, QStringLiteral("BRAVO"), 4));
    const QStringList followed {"BRAVO/4", "BRAVO/3", "BRAVO/2"};
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(w), followed, 10000);
}

#include "tst_livearchive.moc"

void tst_LiveArchive::ownFramesById_data()
{
    twoLoggers_data();
}

// The window's own frames are known by the ids its writer gave them, not by what they
// hold: an import of a capture under the window's station name that holds the same frame
// (untimed, as a capture's frames may be; another reception, as it follows another frame
// there), committed before the window's own, is shown, and the window's frame only once.
void tst_LiveArchive::ownFramesById()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("postgresql") && !m_postgres.running())
        QSKIP(qPrintable(m_postgresMissing));
    const QString archive = target(kind);
    {
        Archive made;
        QString error;
        QVERIFY2(made.open(archive, &error), qPrintable(error));
    }

    StationOptions options;
    options.archive = archive;
    options.station = QStringLiteral("VIEWER");
    TestWindow w(options);
    QTRY_VERIFY_WITH_TIMEOUT(w.archiveFeed()->mode() == ArchiveWatcher::Mode::Listening
                                 || w.archiveFeed()->mode() == ArchiveWatcher::Mode::Polling,
                             10000);
    const RawFrame untimed {windowText(payloadOf(7)), false, 0, 0, true};
    w.receiveFrame(untimed, QStringLiteral("modem"));
    w.showIncoming();
    {
        // Committed at once, the window's frame within a second.
        Archive import;
        QString error;
        QVERIFY2(import.open(archive, &error), qPrintable(error));
        import.setStation(QStringLiteral("VIEWER"));
        QVERIFY(import.add(RawFrame {windowText(payloadOf(6)), false, 0, 0, true},
                           QStringLiteral("pass.kss"), 1));
        QVERIFY(import.add(untimed, QStringLiteral("pass.kss"), 2));
        QVERIFY2(import.commit(), qPrintable(import.errorString()));
    }
    const auto inputs = [&w] {
        QStringList out;
        for (int row = 0; row < w.model()->rowCount(); ++row)
            out << w.model()->frameAt(row).input;
        out.sort();
        return out;
    };
    const QStringList expected {"modem", "pass.kss", "pass.kss"};
    QTRY_COMPARE_WITH_TIMEOUT(inputs(), expected, 10000);
    // Once the window's own frame is committed and read back, still each once.
    const auto receptions = [&archive] {
        Archive read;
        QString error;
        return read.open(archive, &error, Archive::Access::ReadOnly)
            ? read.quickCount(ArchiveQuery(), &error)
            : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(receptions(), 3, 10000);
    QTest::qWait(1000);
    QCOMPARE(inputs(), expected);
}
