// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue kept in the archive (table forwarded), on SQLite and on a throw-away
// PostgreSQL cluster, against a scripted server on 127.0.0.1: the station's committed
// receptions posted once per server in order, the answers kept in the table, a queue
// that outlives its forwarder and a server down, and a PostgreSQL server restarted under
// a running forwarder.
#include "archive.h"
#include "forwarder.h"
#include "forwardform.h"
#include "postgresserver.h"
#include "scriptedhttpserver.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray ax25Hex = "86a240404040e08c68828486406ef003f0";

// Frame i: its own information bytes, received at firstMs + i seconds.
RawFrame frameAt(int i, bool timed = true)
{
    RawFrame f;
    f.text = "c0c000" + ax25Hex + QByteArray::number(0x10000000 + i, 16) + "c0";
    f.knownHex = true;
    f.hasReception = timed;
    f.receptionMs = timed ? 1797360231890 + 1000 * qint64(i) : 0;
    return f;
}

StationIdentity paris()
{
    StationIdentity s;
    s.noradId = 99001;
    s.callsign = QStringLiteral("F4ABC");
    s.latitude = 48.8566;
    s.longitude = 2.3522;
    s.version = QStringLiteral("1.2");
    return s;
}

QByteArray bodyOf(int i)
{
    QString why;
    return ForwardForm::body(paris(), frameAt(i), &why);
}

QList<QByteArray> bodiesOf(const QList<int> &frames)
{
    QList<QByteArray> out;
    for (int i : frames)
        out << bodyOf(i);
    return out;
}

} // namespace

class TestArchiveForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void answers_data();
    void answers();
    void queueOutlivesForwarder_data();
    void queueOutlivesForwarder();
    void postgresRestarted();

private:
    void backends();
    bool prepareTarget();
    // Writes frames `first`..`last` (inclusive) as receptions of `station`.
    void write(const QString &station, int first, int last, bool timed = true);
    Forwarder::Settings settings(const QStringList &urls) const;
    QList<QVariantList> rows(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    PostgresServer m_postgres;
    QString m_postgresSkip;
    QString m_target;
};

void TestArchiveForward::initTestCase()
{
    if (!m_postgres.start(&m_postgresSkip))
        qWarning("PostgreSQL rows skipped: %s", qPrintable(m_postgresSkip));
}

void TestArchiveForward::cleanupTestCase()
{
    m_postgres.stop();
}

void TestArchiveForward::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestArchiveForward::backends()
{
    QTest::addColumn<bool>("postgres");
}

bool TestArchiveForward::prepareTarget()
{
    QFETCH(bool, postgres);
    if (!postgres) {
        m_target = m_dir->filePath(QStringLiteral("archive.db"));
        return true;
    }
    if (!m_postgres.running())
        return false;
    m_target = m_postgres.target();
    return m_postgres.reset();
}

void TestArchiveForward::write(const QString &station, int first, int last, bool timed)
{
    Archive archive;
    QString error;
    QVERIFY2(archive.open(m_target, &error), qPrintable(error));
    archive.setStation(station);
    for (int i = first; i <= last; ++i)
        QVERIFY(archive.add(frameAt(i, timed), QStringLiteral("live"), i + 1));
    QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
}

Forwarder::Settings TestArchiveForward::settings(const QStringList &urls) const
{
    Forwarder::Settings s;
    for (const QString &url : urls)
        s.servers << QUrl(url);
    s.station = paris();
    s.archive = m_target;
    s.archiveStation = QStringLiteral("alpha");
    s.maxPerSecond = 0;
    s.backoffBaseMs = 5;
    s.backoffMaxMs = 40;
    s.collectMs = 20;
    s.transferTimeoutMs = 500;
    // One request at a time: the server's script answers in the order requests arrive.
    s.maxInFlight = 1;
    return s;
}

QList<QVariantList> TestArchiveForward::rows(const QString &sql)
{
    if (m_target.startsWith(QLatin1String("postgresql")))
        return m_postgres.rows(sql);
    QList<QVariantList> result;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_target);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    result << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

void TestArchiveForward::answers_data()
{
    backends();
    QTest::addColumn<QList<int>>("script");
    QTest::addColumn<QList<int>>("accepted"); // frames taken, in order
    // Per frame 0..3: its state and failed attempts in the table.
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QList<int>>("attempts");

    for (bool postgres : {false, true}) {
        const char *db = postgres ? "PostgreSQL" : "SQLite";
        QTest::addRow("%s: 2xx, each sent once in order", db)
            << postgres << QList<int> {200, 201, 204} << QList<int> {0, 1, 2, 3}
            << QStringList(4, QStringLiteral("sent")) << QList<int> {0, 0, 0, 0};
        QTest::addRow("%s: 4xx refused, not tried again", db)
            << postgres << QList<int> {200, 400} << QList<int> {0, 2, 3}
            << QStringList {QStringLiteral("sent"), QStringLiteral("refused"),
                            QStringLiteral("sent"), QStringLiteral("sent")}
            << QList<int> {0, 0, 0, 0};
        QTest::addRow("%s: 5xx tried again until taken, in order", db)
            << postgres << QList<int> {500, 503, 200, 500} << QList<int> {0, 1, 2, 3}
            << QStringList(4, QStringLiteral("sent")) << QList<int> {2, 1, 0, 0};
        QTest::addRow("%s: a stalled request tried again", db)
            << postgres << QList<int> {ScriptedHttpServer::stall} << QList<int> {0, 1, 2, 3}
            << QStringList(4, QStringLiteral("sent")) << QList<int> {1, 0, 0, 0};
    }
}

void TestArchiveForward::answers()
{
    QFETCH(QList<int>, script);
    QFETCH(QList<int>, accepted);
    QFETCH(QStringList, states);
    QFETCH(QList<int>, attempts);
    if (!prepareTarget())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));

    ScriptedHttpServer server, second;
    server.script = script;
    QVERIFY(server.start());
    QVERIFY(second.start());
    // Written before forwarding starts: not this run's to send.
    write(QStringLiteral("alpha"), 100, 101);
    Forwarder forwarder(settings({server.url(), second.url()}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    // Another station's frames and frames without a reception time are not forwarded.
    write(QStringLiteral("alpha"), 0, 1);
    write(QStringLiteral("beta"), 50, 52);
    write(QStringLiteral("alpha"), 60, 61, false);
    write(QStringLiteral("alpha"), 2, 3);
    QCOMPARE(forwarder.drain(2000, 10000), 0);

    QCOMPARE(server.accepted(), bodiesOf(accepted));
    QCOMPARE(second.accepted(), bodiesOf({0, 1, 2, 3}));
    QCOMPARE(second.requests.size(), 4);
    const QList<QVariantList> table
        = rows(QStringLiteral("SELECT state, attempts, last_error FROM forwarded f JOIN "
                              "receptions r ON r.id = f.reception_id WHERE f.server = '%1' "
                              "ORDER BY r.reception_unix_ms")
                   .arg(server.url()));
    QCOMPARE(table.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(table[i][0].toString(), states[i]);
        QCOMPARE(table[i][1].toInt(), attempts[i]);
        if (states[i] == QLatin1String("refused") || attempts[i] > 0)
            QVERIFY(!table[i][2].toString().isEmpty());
    }
}

void TestArchiveForward::queueOutlivesForwarder_data()
{
    backends();
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void TestArchiveForward::queueOutlivesForwarder()
{
    if (!prepareTarget())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    const QString url = server.url();
    server.stop();
    write(QStringLiteral("alpha"), 100, 100);
    {
        // The server is down: the frames stay queued in the archive.
        Forwarder forwarder(settings({url}));
        QString error;
        QVERIFY2(forwarder.open(&error), qPrintable(error));
        write(QStringLiteral("alpha"), 0, 2);
        QCOMPARE(forwarder.drain(300, 2000), 3);
        QVERIFY(!forwarder.tally().lastError.isEmpty());
    }
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM forwarded WHERE state = 'queued'"))
                 .value(0)
                 .value(0)
                 .toInt(),
             3);
    // Frames committed while no forwarder runs are taken by the next one.
    write(QStringLiteral("alpha"), 3, 4);
    QVERIFY(server.start(port));
    Forwarder forwarder(settings({url}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    QCOMPARE(forwarder.drain(2000, 10000), 0);
    QCOMPARE(server.bodies(), bodiesOf({0, 1, 2, 3, 4}));
    QCOMPARE(forwarder.tally().sent, 5);
}

// The PostgreSQL server restarted under a running forwarder: its connection is gone, the
// queue is tried again until the server is back (one line for the failure, one when it
// works again), and each frame is posted once, those committed after the restart too.
void TestArchiveForward::postgresRestarted()
{
    if (!m_postgres.running())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
    m_target = m_postgres.target();
    QVERIFY(m_postgres.reset());
    ScriptedHttpServer server;
    QVERIFY(server.start());
    Forwarder forwarder(settings({server.url()}));
    QStringList lines;
    connect(&forwarder, &Forwarder::message, this,
            [&lines](const QString &line) { lines << line; });
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    write(QStringLiteral("alpha"), 0, 2);
    QTRY_COMPARE(server.requests.size(), 3);
    // The answers written down before the server goes.
    QTest::qWait(500);
    m_postgres.stop();
    QTRY_VERIFY(!lines.filter(QStringLiteral("tried again")).isEmpty());
    QTest::qWait(500);
    QVERIFY2(m_postgres.resume(&error), qPrintable(error));
    write(QStringLiteral("alpha"), 3, 5);
    // Within the longest wait between tries (8 s).
    QTRY_COMPARE_WITH_TIMEOUT(server.bodies().size(), 6, 15000);
    QCOMPARE(forwarder.drain(500, 5000), 0);
    QCOMPARE(server.bodies(), bodiesOf({0, 1, 2, 3, 4, 5}));
    QCOMPARE(lines.filter(QStringLiteral("works again")).size(), 1);
    // One line per reason.
    const QStringList failures = lines.filter(QStringLiteral("tried again"));
    QCOMPARE(QSet<QString>(failures.cbegin(), failures.cend()).size(), failures.size());
    QVERIFY2(lines.filter(QStringLiteral("no reception time")).isEmpty(),
             qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestArchiveForward)
#include "tst_archiveforward.moc"
