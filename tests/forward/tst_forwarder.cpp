// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarder against a scripted server on 127.0.0.1: the form's fields, what each
// answer does to the queue, retries, several servers, and a queue that outlives its
// forwarder.
#include "forwarder.h"
#include "forwardform.h"
#include "scriptedhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A UI frame to CQ from F4ABC-7 with a 3-byte information field, in the window's layout.
const QByteArray ax25Hex = "86a240404040e08c68828486406ef003f0c00a";

RawFrame frameAt(qint64 ms, const QByteArray &ax25 = ax25Hex)
{
    RawFrame f;
    f.text = "c0c000" + ax25 + "c0";
    f.knownHex = true;
    f.hasReception = true;
    f.receptionMs = ms;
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

// 2026-12-15T18:43:51.890Z and the frames after it, one second apart.
constexpr qint64 firstMs = 1797360231890;

} // namespace

class TestForwarder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void form_data();
    void form();
    void unforwardable_data();
    void unforwardable();
    void answers_data();
    void answers();
    void window_data();
    void window();
    void rateBound();
    void addedOnceEmpty();
    void serverBack();
    void queueOutlivesForwarder_data();
    void queueOutlivesForwarder();
    void severalServers();
    void queueHeldOnce();

private:
    Forwarder::Settings settings(const QStringList &urls) const;
    QList<QByteArray> bodies(int n) const;
    static QList<QByteArray> sorted(QList<QByteArray> list);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestForwarder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

Forwarder::Settings TestForwarder::settings(const QStringList &urls) const
{
    Forwarder::Settings s;
    for (const QString &url : urls)
        s.servers << QUrl(url);
    s.station = paris();
    s.queuePath = m_dir->filePath(QStringLiteral("forward.queue"));
    s.maxPerSecond = 0;
    s.backoffBaseMs = 5;
    s.backoffMaxMs = 40;
    // One request at a time: the server's script answers in the order requests arrive, and
    // arrivals follow the queue's order (window() has several in flight).
    s.maxInFlight = 1;
    return s;
}

QList<QByteArray> TestForwarder::bodies(int n) const
{
    QList<QByteArray> out;
    QString why;
    for (int i = 0; i < n; ++i)
        out << ForwardForm::body(paris(), frameAt(firstMs + 1000 * i), &why);
    return out;
}

QList<QByteArray> TestForwarder::sorted(QList<QByteArray> list)
{
    // The bodies differ first by their reception time, written the same length each.
    std::sort(list.begin(), list.end());
    return list;
}

void TestForwarder::form_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<qint64>("receptionMs");
    QTest::addColumn<QByteArray>("ax25");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray frame = "86A240404040E08C68828486406EF003F0C00A";
    QTest::newRow("north east") << "F4ABC" << 48.8566 << 2.3522 << firstMs << ax25Hex
                                << "noradID=99001&source=F4ABC&timestamp=2026-12-15T18%3A43%3A51."
                                   "890Z&frame="
            + frame + "&locator=longLat&longitude=2.3522E&latitude=48.8566N&version=1.2";
    QTest::newRow("north west, SSID") << "G0ABC-7" << 51.50735 << -0.12776 << firstMs << ax25Hex
                                      << "noradID=99001&source=G0ABC-7&timestamp=2026-12-15T18%3A"
                                         "43%3A51.890Z&frame="
            + frame + "&locator=longLat&longitude=0.1278W&latitude=51.5074N&version=1.2";
    QTest::newRow("south east, portable") << "ZS/F4ABC" << -33.9249 << 18.4241 << firstMs << ax25Hex
                                          << "noradID=99001&source=ZS%2FF4ABC&timestamp=2026-12-"
                                             "15T18%3A43%3A51.890Z&frame="
            + frame + "&locator=longLat&longitude=18.4241E&latitude=33.9249S&version=1.2";
    QTest::newRow("south west, whole second")
        << "LU1ABC" << -34.6037 << -58.3816 << qint64(1797360231000) << ax25Hex
        << "noradID=99001&source=LU1ABC&timestamp=2026-12-"
           "15T18%3A43%3A51.000Z&frame="
            + frame + "&locator=longLat&longitude=58.3816W&latitude=34.6037S&version=1.2";
    QTest::newRow("zero, not negative zero")
        << "F4ABC" << -0.00001 << -0.00004 << qint64(0) << QByteArray("aabbcc")
        << QByteArray("noradID=99001&source=F4ABC&timestamp=1970-01-01T00%3A00%3A00.000Z&frame="
                      "AABBCC&locator=longLat&longitude=0.0000E&latitude=0.0000N&version=1.2");
    QTest::newRow("date line, pole") << "F4ABC" << 90.0 << 180.0 << firstMs << ax25Hex
                                     << "noradID=99001&source=F4ABC&timestamp=2026-12-15T18%3A43%"
                                        "3A51.890Z&frame="
            + frame + "&locator=longLat&longitude=180.0000E&latitude=90.0000N&version=1.2";
}

void TestForwarder::form()
{
    QFETCH(QString, callsign);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(qint64, receptionMs);
    QFETCH(QByteArray, ax25);
    QFETCH(QByteArray, expected);

    StationIdentity station = paris();
    station.callsign = callsign;
    station.latitude = latitude;
    station.longitude = longitude;
    QString why;
    QCOMPARE(ForwardForm::body(station, frameAt(receptionMs, ax25), &why), expected);
}

void TestForwarder::unforwardable_data()
{
    QTest::addColumn<RawFrame>("frame");

    RawFrame noTime = frameAt(firstMs);
    noTime.hasReception = false;
    QTest::newRow("no reception time") << noTime;
    RawFrame text = frameAt(firstMs);
    text.text = "c0c00086a2 4040c0";
    text.knownHex = false;
    QTest::newRow("not hexadecimal") << text;
    RawFrame odd = frameAt(firstMs);
    odd.text = "c0c00086a24c0";
    odd.knownHex = false;
    QTest::newRow("odd digits") << odd;
    RawFrame empty = frameAt(firstMs);
    empty.text = "c0c000c0";
    QTest::newRow("no AX.25 byte") << empty;
}

void TestForwarder::unforwardable()
{
    QFETCH(RawFrame, frame);

    QString why;
    QVERIFY(ForwardForm::body(paris(), frame, &why).isEmpty());
    QVERIFY(!why.isEmpty());
    Forwarder forwarder(settings({QStringLiteral("http://127.0.0.1:9/")}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    QVERIFY(!forwarder.add(frame));
    QCOMPARE(forwarder.tally().skipped, 1);
    QCOMPARE(forwarder.pending(), 0);
}

void TestForwarder::answers_data()
{
    QTest::addColumn<QList<int>>("script");
    // For each request made, the frame it carried.
    QTest::addColumn<QList<int>>("posted");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("failures");

    QTest::newRow("2xx: each sent once")
        << QList<int> {200, 201, 204} << QList<int> {0, 1, 2} << 0 << 0;
    QTest::newRow("400: refused, not tried again")
        << QList<int> {400} << QList<int> {0, 1, 2} << 1 << 0;
    QTest::newRow("5xx: tried again until taken")
        << QList<int> {500, 503, 502} << QList<int> {0, 0, 0, 0, 1, 2} << 0 << 3;
    QTest::newRow("5xx, then 400: refused after retries")
        << QList<int> {200, 500, 400, 500} << QList<int> {0, 1, 1, 2, 2} << 1 << 2;
}

void TestForwarder::answers()
{
    QFETCH(QList<int>, script);
    QFETCH(QList<int>, posted);
    QFETCH(int, refused);
    QFETCH(int, failures);

    ScriptedHttpServer server;
    QVERIFY(server.start());
    server.script = script;
    Forwarder forwarder(settings({server.url()}));
    QSignalSpy messages(&forwarder, &Forwarder::message);
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    for (int i = 0; i < 3; ++i)
        QVERIFY(forwarder.add(frameAt(firstMs + 1000 * i)));
    QCOMPARE(forwarder.drain(10000, 0), 0);

    const QList<QByteArray> expected = bodies(3);
    QList<QByteArray> expectedPosts;
    for (int i : posted)
        expectedPosts << expected.at(i);
    QCOMPARE(server.bodies(), expectedPosts);
    QCOMPARE(forwarder.tally().sent, 3 - refused);
    QCOMPARE(forwarder.tally().refused, refused);
    QCOMPARE(forwarder.tally().failures, failures);
    // The form in the query as well.
    QVERIFY(server.requests.constFirst().head.startsWith("POST /telemetry?" + expected.at(0)
                                                         + " HTTP/1.1"));
    QVERIFY(server.requests.constFirst().head.toLower().contains(
        "content-type: application/x-www-form-urlencoded"));
    // A refusal is said once, with the server's answer.
    int refusals = 0;
    for (const QList<QVariant> &m : messages)
        refusals += m.constFirst().toString().contains(QLatin1String("refused (HTTP 4"));
    QCOMPARE(refusals, refused);
}

// Several requests in flight to one server (arrivals over several connections, in no order
// known), some of them failing: each frame is taken once, and the frame that failed is the
// first sent again.
void TestForwarder::window_data()
{
    QTest::addColumn<QList<int>>("failing"); // frames answered `answers` first
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("failures");
    // The frame is tried again only once every other frame has been posted (a stall holds
    // up no one).
    QTest::addColumn<bool>("retriedLast");

    QTest::newRow("all taken") << QList<int>() << QList<int>() << 16 << 0 << 0 << false;
    QTest::newRow("500 in the middle")
        << QList<int> {2} << QList<int> {500} << 17 << 0 << 1 << false;
    QTest::newRow("5xx twice in the middle")
        << QList<int> {2} << QList<int> {500, 502} << 18 << 0 << 2 << false;
    QTest::newRow("three 5xx in flight at once")
        << QList<int> {1, 2, 3} << QList<int> {503} << 19 << 0 << 3 << false;
    QTest::newRow("400 in the middle: refused, not tried again")
        << QList<int> {2} << QList<int> {400} << 16 << 1 << 0 << false;
    QTest::newRow("a stall in the middle")
        << QList<int> {1} << QList<int> {ScriptedHttpServer::stall} << 17 << 0 << 1 << true;
}

void TestForwarder::window()
{
    QFETCH(QList<int>, failing);
    QFETCH(QList<int>, answers);
    QFETCH(int, posts);
    QFETCH(int, refused);
    QFETCH(int, failures);
    QFETCH(bool, retriedLast);

    const int frames = 16;
    const QList<QByteArray> expected = bodies(frames);
    ScriptedHttpServer server;
    QVERIFY(server.start());
    for (int i : failing)
        server.scriptFor.insert(expected.at(i), answers);
    Forwarder::Settings s = settings({server.url()});
    s.maxInFlight = 4;
    s.transferTimeoutMs = 1000;
    s.backoffBaseMs = 300;
    Forwarder forwarder(s);
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    for (int i = 0; i < frames; ++i)
        QVERIFY(forwarder.add(frameAt(firstMs + 1000 * i)));
    QCOMPARE(forwarder.drain(10000, 0), 0);

    QList<QByteArray> taken = expected;
    if (refused > 0)
        taken.removeAt(failing.constFirst());
    QCOMPARE(sorted(server.accepted()), taken);
    QCOMPARE(server.requests.size(), posts);
    QCOMPARE(forwarder.tally().sent, frames - refused);
    QCOMPARE(forwarder.tally().refused, refused);
    QCOMPARE(forwarder.tally().failures, failures);

    // The first frame posted twice is the oldest that failed, and after it come only the
    // frames that failed and frames not posted before.
    const QList<QByteArray> arrived = server.bodies();
    QSet<QByteArray> seen;
    qsizetype firstRepeat = -1;
    for (qsizetype i = 0; i < arrived.size() && firstRepeat < 0; ++i) {
        if (seen.contains(arrived.at(i)))
            firstRepeat = i;
        seen.insert(arrived.at(i));
    }
    if (failures == 0) {
        QCOMPARE(firstRepeat, -1);
        return;
    }
    QVERIFY(firstRepeat > 0);
    QCOMPARE(arrived.at(firstRepeat), expected.at(failing.constFirst()));
    QSet<QByteArray> failed;
    for (int i : failing)
        failed.insert(expected.at(i));
    QSet<QByteArray> before(arrived.cbegin(), arrived.cbegin() + firstRepeat);
    for (qsizetype i = firstRepeat; i < arrived.size(); ++i)
        QVERIFY2(failed.contains(arrived.at(i)) || !before.contains(arrived.at(i)),
                 qPrintable(QStringLiteral("request %1 posted again").arg(i)));
    if (retriedLast) {
        QCOMPARE(firstRepeat, arrived.size() - 1);
    } else {
        // Nothing is posted during the back-off, and the failed frame goes first after it,
        // before the frames still waiting.
        QVERIFY(!before.contains(expected.constLast()));
    }
}

// Several in flight still start no more requests a second than the rate allows (a lower
// bound only: a slow machine may take longer).
void TestForwarder::rateBound()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    Forwarder::Settings s = settings({server.url()});
    s.maxInFlight = 4;
    s.maxPerSecond = 20;
    Forwarder forwarder(s);
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 6; ++i)
        QVERIFY(forwarder.add(frameAt(firstMs + 1000 * i)));
    QCOMPARE(forwarder.drain(10000, 0), 0);
    QCOMPARE(sorted(server.accepted()), bodies(6));
    // Six requests 50 ms apart.
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
}

void TestForwarder::addedOnceEmpty()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    Forwarder forwarder(settings({server.url()}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    for (int i = 0; i < 3; ++i) {
        forwarder.add(frameAt(firstMs + 1000 * i));
        QCOMPARE(forwarder.drain(10000, 0), 0);
    }
    QCOMPARE(server.accepted(), bodies(3));
}

void TestForwarder::serverBack()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    server.stop();

    Forwarder forwarder(settings({server.url()}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    for (int i = 0; i < 4; ++i)
        forwarder.add(frameAt(firstMs + 1000 * i));
    QTRY_VERIFY(forwarder.tally().failures >= 3);
    QCOMPARE(forwarder.pending(), 4);
    QVERIFY(!forwarder.tally().lastError.isEmpty());

    QVERIFY(server.start(port));
    QTRY_COMPARE(forwarder.pending(), 0);
    QCOMPARE(server.accepted(), bodies(4));
    QCOMPARE(server.requests.size(), 4);
    // Working again: its failure is no longer shown as the last error.
    QCOMPARE(forwarder.tally().lastError, QString());
}

void TestForwarder::queueOutlivesForwarder_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("one in flight: in order") << 1;
    QTest::newRow("four in flight") << 4;
}

void TestForwarder::queueOutlivesForwarder()
{
    QFETCH(int, window);

    const int frames = 6;
    const QList<QByteArray> expected = bodies(frames);
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    const QString queuePath = m_dir->filePath(QStringLiteral("forward.queue"));
    Forwarder::Settings s = settings({server.url()});
    s.maxInFlight = window;
    {
        // The first frame is taken, then the server fails until it stops, before the
        // forwarder ends (a request it has answered is never sent again).
        for (int i = 1; i < frames; ++i)
            server.scriptFor.insert(expected.at(i), QList<int>(1000, 500));
        Forwarder forwarder(s);
        QString error;
        QVERIFY2(forwarder.open(&error), qPrintable(error));
        for (int i = 0; i < frames; ++i)
            forwarder.add(frameAt(firstMs + 1000 * i));
        QTRY_VERIFY(forwarder.tally().failures >= 2);
        server.stop();
        QTRY_COMPARE(forwarder.tally().sent, 1);
        QCOMPARE(forwarder.pending(), frames - 1);
    }
    QVERIFY(QFile::exists(queuePath));
    server.scriptFor.clear();
    server.requests.clear();
    QVERIFY(server.start(port));
    {
        Forwarder again(s);
        QString error;
        QVERIFY2(again.open(&error), qPrintable(error));
        QCOMPARE(again.pending(), frames - 1);
        QCOMPARE(again.drain(10000, 0), 0);
    }
    const QList<QByteArray> left = expected.mid(1);
    QCOMPARE(server.requests.size(), frames - 1);
    if (window == 1)
        QCOMPARE(server.accepted(), left);
    else
        QCOMPARE(sorted(server.accepted()), left);
    // An empty queue leaves no file behind.
    QVERIFY(!QFile::exists(queuePath));
}

void TestForwarder::severalServers()
{
    ScriptedHttpServer first, second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    second.script = {503, 503};
    // The first server named twice still gets each frame once.
    Forwarder forwarder(settings({first.url(), second.url(), first.url()}));
    QString error;
    QVERIFY2(forwarder.open(&error), qPrintable(error));
    for (int i = 0; i < 3; ++i)
        forwarder.add(frameAt(firstMs + 1000 * i));
    QCOMPARE(forwarder.pending(), 6);
    QCOMPARE(forwarder.drain(10000, 0), 0);
    QCOMPARE(first.accepted(), bodies(3));
    QCOMPARE(first.requests.size(), 3);
    QCOMPARE(second.accepted(), bodies(3));
    QCOMPARE(forwarder.tally().sent, 6);
}

void TestForwarder::queueHeldOnce()
{
    Forwarder first(settings({QStringLiteral("http://127.0.0.1:9/")}));
    Forwarder second(settings({QStringLiteral("http://127.0.0.1:9/")}));
    QString error;
    QVERIFY2(first.open(&error), qPrintable(error));
    QVERIFY(!second.open(&error));
    QVERIFY2(error.contains(QLatin1String("held by a running program")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestForwarder)
#include "tst_forwarder.moc"
