// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode --forward as a process, against scripted HTTP servers on 127.0.0.1: every
// frame with a reception time sent once to each server (in order live, where each frame
// comes on its own; several in flight otherwise), batch and live; a queue left by a run
// whose server was down sent by the next run; the options refused.
#include "decodeforwardfixture.h"
#include "decodeforwardharness.h"
#include "scriptedhttpserver.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>

using namespace decodeforward;

// Qt Test runs the private slots in order, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without it. The harness is a private base, so its helpers (run,
// writeInput, stationOptions, m_dir and so on) are called here as the class's own members.
class TestDecodeForward : public QObject, private DecodeForwardHarness
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each case starts from a fresh
    // prepare().
    void init();
    void batchToSeveralServers();
    void queueLeftForNextRun_data();
    void queueLeftForNextRun();
    void live_data();
    void live();
    void fromArchive_data();
    void fromArchive();
    void refused_data();
    void refused();
    void answers_data();
    void answers();
    void queryAndBody();
    void credentials_data();
    void credentials();
    void receptionOutOfRange();
    void nothingForwardable();
    void fromArchiveRecorded();
};

void TestDecodeForward::init()
{
    // A failed check in init() makes Qt Test skip the test body, so no case runs on a half-built
    // setup.
    QVERIFY(prepare());
}

void TestDecodeForward::batchToSeveralServers()
{
    ScriptedHttpServer first, second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    // The 503 goes to the first request alone, so one frame has to be posted twice to this server.
    // That is why the exact request count is checked for the first server and not for this one.
    second.script = {503};
    // A frame without a reception time is not sent.
    const QString input
        = writeInput(QStringLiteral("pass.txt"), hexLines(0, 3) + sampleAx25().toHex() + '\n');
    int exitCode = -1;
    QByteArray err;
    QVERIFY(
        run(QStringList {QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--forward"),
                         first.url(), QStringLiteral("--forward"), second.url()}
                + stationOptions() + QStringList {input},
            &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    // Several posts can be in flight in batch mode, so arrival order is not fixed and the bodies
    // are compared sorted.
    QCOMPARE(sorted(first.accepted()), expectedBodies(0, 3));
    QCOMPARE(first.requests.size(), 3);
    QCOMPARE(sorted(second.accepted()), expectedBodies(0, 3));
    // The count is per frame and server: 3 timed frames times 2 servers gives 6. The post answered
    // 503 is not counted as refused, because its frame went through later. The untimed frame is
    // counted once, not once per server.
    QVERIFY2(err.contains("forward: 6 sent, 0 refused"), err.constData());
    QVERIFY2(err.contains("forward: 1 frames not sent"), err.constData());
    // With everything delivered, no queue file may stay behind.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/quendal/spool/forward.queue"))));
}

// Where the queue is: a file of its own, or with --archive, the archive's table.
void TestDecodeForward::queueLeftForNextRun_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("queue file") << false;
    QTest::newRow("archive") << true;
}

void TestDecodeForward::queueLeftForNextRun()
{
    QFETCH(bool, archive);
    ScriptedHttpServer server;
    QVERIFY(server.start());
    // Starting the server once obtains a free port. Stopping it then makes connections to that
    // port fail with "Connection refused", and the second run can find a server at the same
    // address.
    const quint16 port = server.port();
    server.stop();
    QStringList forward = QStringList {QStringLiteral("-f"), QStringLiteral("none"),
                                       QStringLiteral("--forward"), server.url()}
        + stationOptions();
    const QString archivePath = m_dir->filePath(QStringLiteral("archive.db"));
    if (archive)
        forward << QStringLiteral("--archive") << archivePath;
    const QString queueFile = m_dir->filePath(QStringLiteral("data/quendal/spool/forward.queue"));

    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(forward + QStringList {writeInput(QStringLiteral("a.txt"), hexLines(0, 3))},
                &exitCode, &err));
    // Undelivered frames that were kept count as a success: the exit code is 0 although no server
    // answered.
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY2(err.contains("forward: 3 frames not sent yet (Connection refused); kept in "),
             err.constData());
    if (archive)
        QVERIFY2(
            err.contains(QStringLiteral("kept in %1 (table forwarded)").arg(archivePath).toUtf8()),
            err.constData());
    // Exactly one store is in use: the spool file exists when there is no archive, and must not
    // appear when there is one.
    QCOMPARE(QFile::exists(queueFile), !archive);

    // The next run sends what is left before its own frames.
    QVERIFY(server.start(port));
    // hexLines(3, 2) gives frames 3 and 4, so with the 3 left over the server must see frames 0 to
    // 4. Exactly five requests shows that no frame was both taken from the queue and posted again.
    QVERIFY(run(forward + QStringList {writeInput(QStringLiteral("b.txt"), hexLines(3, 2))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 5));
    QCOMPARE(server.requests.size(), 5);
    QVERIFY(!QFile::exists(queueFile));
}

void TestDecodeForward::live_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("queue file") << false;
    QTest::newRow("archive") << true;
}

void TestDecodeForward::live()
{
    QFETCH(bool, archive);
    ScriptedHttpServer http;
    QVERIFY(http.start());
    QTcpServer kiss;
    // The test plays the KISS server, so it has to listen before the process starts. Port 0 lets
    // the system choose a free one, which is then passed on the command line.
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  QStringList {QStringLiteral("-f"), QStringLiteral("none"),
                               QStringLiteral("--kiss-tcp"),
                               QStringLiteral("127.0.0.1:%1").arg(kiss.serverPort()),
                               QStringLiteral("--forward"), http.url()}
                      + stationOptions()
                      + (archive ? QStringList {QStringLiteral("--archive"),
                                                m_dir->filePath(QStringLiteral("live.db"))}
                                 : QStringList()));
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(kiss.hasPendingConnections());
    // The socket is a child of kiss, but the unique_ptr is declared later and so destroyed first.
    // That removes the socket from its parent, and it is not deleted twice.
    std::unique_ptr<QTcpSocket> peer(kiss.nextPendingConnection());
    // Each frame reaches the server while the link is open.
    for (int i = 0; i < 3; ++i) {
        // The time goes out just before the frame it belongs to, and the frames are 1000 ms apart.
        peer->write(kissTime(firstMs + 1000 * i) + kissFrame(ax25(i)));
        peer->flush();
        // Waiting for request i + 1 before writing the next frame keeps one post under way at a
        // time. This is what lets the last check compare the bodies unsorted. QTRY_COMPARE also
        // keeps the event loop running, which the sockets on this thread need.
        QTRY_COMPARE(http.requests.size(), i + 1);
    }
    // Live mode has no end of input, so the process is asked to stop (SIGTERM on Unix) and has to
    // treat that as a normal end, with exit code 0.
    process.terminate();
    // Polling the state, rather than blocking in waitForFinished(), lets this thread's event loop
    // go on serving sockets while the process shuts down.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 15000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(http.accepted(), expectedBodies(0, 3));
}

void TestDecodeForward::fromArchive_data()
{
    QTest::addColumn<QString>("option");

    // Two spellings of the option, expected to behave alike. Qt Test turns the string literals
    // into QString because the column has that type.
    QTest::newRow("--forward-from-archive") << "--forward-from-archive";
    QTest::newRow("--from-archive") << "--from-archive";
}

void TestDecodeForward::fromArchive()
{
    QFETCH(QString, option);

    ScriptedHttpServer server;
    QVERIFY(server.start());
    const QString archive = m_dir->filePath(QStringLiteral("mission.db"));
    int exitCode = -1;
    QByteArray err;
    // Without --forward the run just stores its four frames, and the server must have seen nothing
    // before the forwarding run begins.
    QVERIFY(run({QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--archive"), archive,
                 writeInput(QStringLiteral("pass.txt"), hexLines(0, 4))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QVERIFY(server.requests.isEmpty());

    // The second and third frames, by their reception times.
    QProcess process;
    // Frames are 1 s apart and the window is exactly 1 s wide, so both bounds have to be inclusive
    // for two frames to match: frame 1 at 18:43:52.890 and frame 2 at 18:43:53.890. Frame 0, at
    // 18:43:51.890, and frame 3, at 18:43:54.890, fall outside.
    process.setProcessEnvironment(m_environment);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  QStringList {option, archive, QStringLiteral("--since"),
                               QStringLiteral("2026-12-15T18:43:52.890Z"),
                               QStringLiteral("--until"),
                               QStringLiteral("2026-12-15T18:43:53.890Z"), QStringLiteral("-f"),
                               QStringLiteral("none"), QStringLiteral("--forward"), server.url()}
                      + stationOptions());
    // A process that could not be started is NotRunning too; the comparison of the bodies below is
    // what would catch that.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(sorted(server.accepted()), expectedBodies(1, 2));
}

void TestDecodeForward::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString url = QStringLiteral("http://127.0.0.1:9/telemetry");
    // Each row combines these valid pieces and leaves out or replaces one, so that the message can
    // come from one cause alone.
    const QStringList norad {QStringLiteral("--norad"), QStringLiteral("99001")};
    const QStringList call {QStringLiteral("--callsign"), QStringLiteral("F4ABC")};
    const QStringList place {QStringLiteral("--position"), QStringLiteral("48.8566,2.3522")};
    const QStringList forward {QStringLiteral("--forward"), url};
    // One message covers all three missing options. The test looks for a substring, so giving its
    // beginning is enough.
    QTest::newRow("no NORAD number") << forward + call + place << "--forward needs --norad";
    QTest::newRow("no callsign") << forward + norad + place << "--forward needs --norad";
    QTest::newRow("no position") << forward + norad + call << "--forward needs --norad";
    QTest::newRow("not a URL") << QStringList {QStringLiteral("--forward"), QStringLiteral("x")}
            + norad + call
            + place << "--forward: 'x' is not an http:// or https:// URL";
    QTest::newRow("latitude past the pole") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("91,2")}
                                            << "--position: '91,2' is not latitude,longitude";
    QTest::newRow("one coordinate") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("48.8")}
                                    << "--position: '48.8' is not latitude,longitude";
    QTest::newRow("NORAD number not a number")
        << forward + call + place + QStringList {QStringLiteral("--norad"), QStringLiteral("AO")}
        << "--norad: 'AO' is not a catalogue number";
    QTest::newRow("callsign with a space") << forward + norad + place
            + QStringList {QStringLiteral("--callsign"), QStringLiteral("F4 ABC")}
                                           << "--callsign: 'F4 ABC' is not a callsign";
    QTest::newRow("archive forwarded nowhere")
        << QStringList {QStringLiteral("--forward-from-archive"), QStringLiteral("a.db")} + norad
            + call + place
        << "--forward-from-archive needs --forward";
    QTest::newRow("station without forwarding")
        << norad + call + place << "--norad, --callsign and --position go with --forward";
    QTest::newRow("latitude not a number") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("nan,2")}
                                           << "--position: 'nan,2' is not latitude,longitude";
    QTest::newRow("longitude infinite") << forward + norad + call
            + QStringList {QStringLiteral("--position"), QStringLiteral("1,inf")}
                                        << "--position: '1,inf' is not latitude,longitude";
    QTest::newRow("resend without an archive")
        << forward + norad + call + place + QStringList {QStringLiteral("--resend")}
        << "--resend goes with --forward-from-archive";
}

void TestDecodeForward::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // The input is a valid frame file, so the arguments are the one thing that can be refused.
    const QString input = writeInput(QStringLiteral("in.txt"), hexLines(0, 1));
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(arguments + QStringList {input}, &exitCode, &err));
    // Exit code 2 stands for a command line that was refused; nothingForwardable() expects 1 for a
    // run that started but could forward nothing.
    QCOMPARE(exitCode, 2);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    // The refusal has to come before any data directory is created.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/quendal"))));
}

// Each kind of answer, the first request's, from a scripted server: every frame reaches the
// server of the run once (nothing lost, nothing doubled), and none goes anywhere else.
void TestDecodeForward::answers_data()
{
    QTest::addColumn<int>("status"); // the first request's answer, the others' 200
    QTest::addColumn<QByteArray>("headers"); // "%1": the other server's port
    // -1 means that no Retry-After date is sent.
    QTest::addColumn<int>("retryAfterDateS");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<int>("dripMs");
    QTest::addColumn<int>("accepted"); // of the three frames
    // Counts every post the first server received, the first request included. A frame tried again
    // makes it one more than accepted (3 and 4); a refused frame is posted but not accepted (2 and
    // 3).
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("retryGapMs"); // at least, between the first post and its retry
    QTest::addColumn<QString>("line"); // said once
    QTest::addColumn<bool>("upgraded"); // posted to the other server, on https

    const QByteArray elsewhere = "Location: http://127.0.0.1:%1/telemetry\r\n";
    // A redirect to another port is not followed. The 4 posts are the redirected one, its retry
    // and the other two frames. The 250 ms gap sits a little under the 300 ms hold interval. In
    // the expected line, arg(status) fills the lowest marker, %1, and leaves %2 for answers(),
    // which knows the other port.
    for (int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d to another port: held, then sent", status)
            << status << elsewhere << -1 << qint64(2) << 0 << 3 << 4 << 250
            << QStringLiteral("answers HTTP %1 Scripted: the server sends to "
                              "http://127.0.0.1:%2/telemetry: check the URL")
                   .arg(status)
            << false;
    // Names under .invalid are reserved and do not resolve. The header has no %1, so it is sent
    // exactly as written.
    QTest::newRow("308 to a name outside the machine: held, no look-up")
        << 308 << QByteArray("Location: http://telemetry.example.invalid/telemetry\r\n") << -1
        << qint64(2) << 0 << 3 << 4 << 250
        << "the server sends to http://telemetry.example.invalid/telemetry" << false;
    // A move to https on the same host is followed, unlike the rows above. The other server speaks
    // plain HTTP, so the TLS handshake cannot complete there: the first server gets 1 post,
    // nothing is accepted, and the frames stay unsent.
    QTest::newRow("307 to https on the same host: posted there")
        << 307 << QByteArray("Location: https://127.0.0.1:%1/telemetry\r\n") << -1 << qint64(2) << 0
        << 0 << 1 << 0 << "moved to https://127.0.0.1:%2/telemetry (HTTP 307 Scripted)" << true;
    // The server's 1 s is longer than the 200 ms ceiling on the doubling waits, so a gap of at
    // least 900 ms shows that the header was obeyed and not the usual wait.
    QTest::newRow("429, Retry-After in seconds")
        << 429 << QByteArray("Retry-After: 1\r\n") << -1 << qint64(2) << 0 << 3 << 4 << 900
        << "HTTP 429 Scripted; frames kept and tried again (waits doubling up to 200 ms, the "
           "server asks to wait 1 s)"
        << false;
    // HTTP dates hold whole seconds, so a date 2 s ahead can be little more than 1 s away by the
    // time it is read. The gap is therefore checked against 900 ms and not 2000.
    QTest::newRow("429, Retry-After as a date") << 429 << QByteArray() << 2 << qint64(2) << 0 << 3
                                                << 4 << 900 << "HTTP 429 Scripted" << false;
    // A temporary failure uses the short doubling wait and not the hold: 40 ms is enough here,
    // against 250 ms for the held rows.
    QTest::newRow("503: tried again") << 503 << QByteArray() << -1 << qint64(2) << 0 << 3 << 4 << 40
                                      << "HTTP 503 Scripted; frames kept" << false;
    QTest::newRow("401: held") << 401 << QByteArray() << -1 << qint64(2) << 0 << 3 << 4 << 250
                               << "answers HTTP 401 Scripted: the server wants credentials"
                               << false;
    QTest::newRow("403: held") << 403 << QByteArray() << -1 << qint64(2) << 0 << 3 << 4 << 250
                               << "answers HTTP 403 Scripted: the server does not take frames"
                               << false;
    QTest::newRow("404: held") << 404 << QByteArray() << -1 << qint64(2) << 0 << 3 << 4 << 250
                               << "answers HTTP 404 Scripted: the server has no such address: "
                                  "check the URL; its frames are kept, and it is tried again "
                                  "every 300 ms"
                               << false;
    // A 400 condemns the frame and not the server: that frame is dropped, the other two go on at
    // once, and 3 posts give 2 accepted.
    QTest::newRow("400: refused, not tried again")
        << 400 << QByteArray() << -1 << qint64(2) << 0 << 2 << 3 << 0
        << "frame refused (HTTP 400 Scripted)" << false;
    // The status decides whether a frame is taken, so all three count without their bodies being
    // read to the end. The empty line means that no message is looked for.
    QTest::newRow("a body of 1 GiB: read no further")
        << 200 << QByteArray() << -1 << (qint64(1) << 30) << 0 << 3 << 3 << 0 << QString() << false;
    // The whole answer has a limit of 1500 ms, however steadily its bytes arrive, so the retry
    // comes at least 1400 ms after the first post. answers() sends this one as 299 instead of the
    // 200 given here.
    QTest::newRow("an answer that trickles: given up, tried again")
        << 200 << QByteArray() << -1 << qint64(2) << 100 << 3 << 4 << 1400
        << "no whole answer within 1500 ms; frames kept" << false;
}

void TestDecodeForward::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, headers);
    QFETCH(int, retryAfterDateS);
    QFETCH(qint64, bodyBytes);
    QFETCH(int, dripMs);
    QFETCH(int, accepted);
    QFETCH(int, posts);
    QFETCH(int, retryGapMs);
    QFETCH(QString, line);
    QFETCH(bool, upgraded);

    ScriptedHttpServer server, other;
    QVERIFY(server.start());
    QVERIFY(other.start());
    ScriptedHttpServer::Answer answer;
    // arg() is called just for headers with a marker, because it prints a warning when there is
    // none to replace.
    answer.headers = headers.contains("%1")
        ? QString::fromLatin1(headers).arg(other.port()).toLatin1()
        : headers;
    answer.retryAfterDateS = retryAfterDateS;
    answer.bodyBytes = bodyBytes;
    answer.dripMs = dripMs;
    // The first request answered so, the others 200; a trickle only once, a large body
    // every time.
    server.script = {dripMs > 0 ? 299 : status};
    // Answers are looked up by status. 299 is a success code that the later replies do not use, so
    // the trickle happens once. In the large-body row the key is 200, the status of every reply,
    // so each of them carries the 1 GiB body.
    server.answers.insert(server.script.constFirst(), answer);

    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(forwardTo(server.url())
                    + QStringList {writeInput(QStringLiteral("pass.txt"), hexLines(0, 3))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(server.requests.size(), posts);
    QCOMPARE(other.requests.size(), 0);
    // Taken once each: the first request's frame again, after its answer.
    const QByteArray first = server.requests.constFirst().body;
    QList<QByteArray> taken;
    // Stays -1 when the first frame does not come back, which then fails the gap check in the rows
    // that expect a retry.
    qint64 retriedAt = -1;
    for (qsizetype i = 0; i < server.requests.size(); ++i) {
        const ScriptedHttpServer::Request &r = server.requests.at(i);
        if (i > 0 && r.body == first)
            retriedAt = r.atMs - server.requests.constFirst().atMs;
        // The trickled first answer has a success status, but the client gave up before its end,
        // so it does not count as taken. With statuses 299, 200, 200, 200 the list holds three
        // bodies.
        if (r.status >= 200 && r.status < 300 && !(i == 0 && dripMs > 0))
            taken << r.body;
    }
    QCOMPARE(taken.size(), accepted);
    // A set drops duplicates, so equal sizes mean that no frame was taken twice.
    QCOMPARE(QSet<QByteArray>(taken.cbegin(), taken.cend()).size(), accepted);
    if (retryGapMs > 0)
        QVERIFY2(retriedAt >= retryGapMs, qPrintable(QString::number(retriedAt)));
    if (!line.isEmpty()) {
        const QByteArray said
            = QString(line).replace(QLatin1String("%2"), QString::number(other.port())).toUtf8();
        // Exactly one occurrence: repeated failures must not repeat the message.
        QVERIFY2(err.count(said) == 1, err.constData());
    }
    // Posted to https once Qt has been told to: the TLS greeting reaches the other port.
    QCOMPARE(other.connections > 0, upgraded);
    // Applies to the 1 GiB row. Three answers read in full would be 3 GiB; the 64 MiB bound leaves
    // room for what socket buffers take in before the client stops reading.
    if (bodyBytes > (1 << 20))
        QVERIFY2(server.bodyBytesWritten < (qint64(64) << 20),
                 qPrintable(QString::number(server.bodyBytesWritten)));
}

namespace {

// A form as a server that reads the body takes it: '+' a space, %XX a byte.
QList<QPair<QString, QString>> bodyFields(const QByteArray &form)
{
    // A list of pairs, not a map, so that order and repeated names are kept for the comparison
    // with the query.
    QList<QPair<QString, QString>> out;
    // Splitting comes before decoding, so an encoded '&' or '=' inside a value does not break the
    // pair apart.
    for (const QByteArray &pair : form.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // '+' has to be replaced before the percent decoding; the other way round, a real plus
        // sent as %2B would turn into a space. "a%2Bb+c" gives "a+b c". The text is taken by value
        // because replace() changes it in place.
        const auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        out.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    return out;
}

} // namespace

// The fields in the query string and in the body, the same names in the same order: a
// server that reads the query (Qt's own reader here) finds what one reading the form does.
void TestDecodeForward::queryAndBody()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    int exitCode = -1;
    QByteArray err;
    // The URL already has a query of its own, so the fields must be appended with '&' and the key
    // must stay in front.
    QVERIFY(run(forwardTo(server.url() + QStringLiteral("?key=abc"))
                    + QStringList {QStringLiteral("--forward-rate"), QStringLiteral("0"),
                                   writeInput(QStringLiteral("pass.txt"), hexLines(0, 3))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(server.requests.size(), 3);
    const QList<QByteArray> expected = expectedBodies(0, 3);
    for (const ScriptedHttpServer::Request &r : std::as_const(server.requests)) {
        // Also needed by the time check below: the position of the body in expected is the frame
        // number. Position 2, for example, means firstMs + 2000 ms.
        QVERIFY(expected.contains(r.body));
        const QList<QPair<QString, QString>> body = bodyFields(r.body);
        QCOMPARE(body.size(), 8);
        QCOMPARE(body.at(0).first, QStringLiteral("noradID"));
        QCOMPARE(body.at(2).second,
                 QDateTime::fromMSecsSinceEpoch(firstMs + 1000 * expected.indexOf(r.body), Qt::UTC)
                     .toString(Qt::ISODateWithMs));
        const QByteArray line = r.head.left(r.head.indexOf("\r\n"));
        QVERIFY2(line.startsWith("POST /telemetry?key=abc&") && line.endsWith(" HTTP/1.1"),
                 line.constData());
        // Cuts off "POST " (5 bytes) and " HTTP/1.1" (9 bytes). "POST /a HTTP/1.1" has 16 bytes,
        // so 16 - 5 - 9 = 2 are left, "/a".
        const QByteArray target = line.mid(5, line.size() - 5 - 9);
        // The host is a dummy that makes the target a full URL. The query is taken still encoded,
        // so an encoded '&' in a value is not read as a separator.
        const QUrlQuery query(QUrl::fromEncoded("http://h" + target).query(QUrl::FullyEncoded));
        // QUrlQuery does not read '+' as a space, so a space in a value matches the body only if
        // the query has it as %20.
        QList<QPair<QString, QString>> fromQuery = query.queryItems(QUrl::FullyDecoded);
        // Taking the server's own parameter off the front leaves just the frame's fields, which
        // can then be compared with the body in order.
        QCOMPARE(fromQuery.takeFirst(), qMakePair(QStringLiteral("key"), QStringLiteral("abc")));
        QCOMPARE(fromQuery, body);
    }
}

// A user and password, in the URL or in ~/.netrc, reach the server and nothing else: not
// the queue file, not the messages.
void TestDecodeForward::credentials_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QByteArray>("netrc");
    QTest::addColumn<QByteArray>("authorization"); // empty: none sent

    // The password has an '@', which must be written %40 in the URL and decoded again before the
    // Basic header is built.
    QTest::newRow("in the URL") << "ops:p%40ss-w0rd@" << QByteArray()
                                << "Basic " + QByteArray("ops:p@ss-w0rd").toBase64();
    // The first entry is for another host and must be passed over. The second is spread over
    // several lines, since netrc tokens may be separated by any white space.
    QTest::newRow("in ~/.netrc") << ""
                                 << QByteArray(
                                        "machine other.example login x password y\n"
                                        "machine 127.0.0.1\n  login ops\n  password p@ss-w0rd\n")
                                 << "Basic " + QByteArray("ops:p@ss-w0rd").toBase64();
    QTest::newRow("none") << "" << QByteArray() << QByteArray();
}

void TestDecodeForward::credentials()
{
    QFETCH(QString, userInfo);
    QFETCH(QByteArray, netrc);
    QFETCH(QByteArray, authorization);

    if (!netrc.isEmpty())
        QVERIFY(!writeInput(QStringLiteral(".netrc"), netrc).isEmpty());
    ScriptedHttpServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    server.stop();
    const QString url
        = QStringLiteral("http://") + userInfo + QStringLiteral("127.0.0.1:%1/telemetry").arg(port);
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(forwardTo(url) + QStringList {writeInput(QStringLiteral("a.txt"), hexLines(0, 2))},
                &exitCode, &err));
    // With the server down, both frames have to go to the queue, which is the file searched next.
    QVERIFY2(err.contains("forward: 2 frames not sent yet"), err.constData());
    QByteArray kept;
    // "-wal" is the name of SQLite's write-ahead log, where recent rows can sit before they reach
    // the main file. It may be absent, in which case the open fails and it is skipped.
    for (const char *suffix : {"", "-wal"}) {
        QFile file(m_dir->filePath(QStringLiteral("data/quendal/spool/forward.queue"))
                   + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            kept += file.readAll();
    }
    // Shows that the queued target really is in the bytes read; without this, the searches below
    // would also pass on an empty file.
    QVERIFY(kept.contains(QStringLiteral("127.0.0.1:%1/telemetry").arg(port).toUtf8()));
    // The password is searched for both encoded and decoded, and the user name with each separator
    // that can follow it in a URL.
    for (const QByteArray &secret :
         {QByteArray("p%40ss"), QByteArray("p@ss"), QByteArray("ops:"), QByteArray("ops@")}) {
        QVERIFY2(!kept.contains(secret), secret.constData());
        QVERIFY2(!err.contains(secret), err.constData());
    }

    QVERIFY(server.start(port));
    // The queue holds no credentials, so this run has to apply its own to the two frames left over
    // as well as to the new one. The loop below checks the header of all of them.
    QVERIFY(run(forwardTo(url) + QStringList {writeInput(QStringLiteral("b.txt"), hexLines(2, 1))},
                &exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 3));
    for (const ScriptedHttpServer::Request &r : std::as_const(server.requests)) {
        QByteArray sent;
        for (const QByteArray &header : r.head.split('\n')) {
            // Header names ignore case, so the name is compared in lower case while the value is
            // cut from the original line, because Base64 is case-sensitive. "authorization:" has
            // 14 characters, and trimmed() removes the '\r' that splitting at '\n' leaves.
            if (header.toLower().startsWith("authorization:"))
                sent = header.mid(14).trimmed();
        }
        QCOMPARE(sent, authorization);
    }
}

// A reception time no UTC date of the years 1970 to 9999 can write is not posted: said,
// and the other frames go on.
void TestDecodeForward::receptionOutOfRange()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    // An input line is a time, '|' and the frame in hex. This time lies before 1970, so it is
    // negative as milliseconds since the epoch.
    const QByteArray lines = "1969-07-20T20:17:40.000Z|" + ax25(5).toHex() + '\n' + hexLines(0, 1);
    int exitCode = -1;
    QByteArray err;
    QVERIFY(
        run(forwardTo(server.url()) + QStringList {writeInput(QStringLiteral("pass.txt"), lines)},
            &exitCode, &err));
    // One frame that cannot be sent does not fail the run as long as another one goes through.
    QVERIFY2(exitCode == 0, err.constData());
    QCOMPARE(server.bodies(), expectedBodies(0, 1));
    // Reported twice: once for the frame with its time, and once as a count for the run.
    QVERIFY2(err.contains("forward: frame not sent: reception time 1969-07-20T20:17:40.000Z is "
                          "not a date of the years 1970 to 9999"),
             err.constData());
    QVERIFY2(err.contains("forward: 1 frames not sent: reception time not a date of the years "
                          "1970 to 9999"),
             err.constData());
    QVERIFY2(err.contains("forward: 1 sent, 0 refused"), err.constData());
}

// Frames, not one of which can be forwarded: said, and not a success.
void TestDecodeForward::nothingForwardable()
{
    ScriptedHttpServer server;
    QVERIFY(server.start());
    int exitCode = -1;
    QByteArray err;
    QVERIFY(run(
        forwardTo(server.url())
            + QStringList {writeInput(QStringLiteral("untimed.txt"), sampleAx25().toHex() + '\n')},
        &exitCode, &err));
    // In batchToSeveralServers() an untimed frame beside three sent ones leaves the exit code at
    // 0; here it is all there is, so the run ends with 1.
    QCOMPARE(exitCode, 1);
    QVERIFY2(err.contains("forward: 1 frames not sent: no reception time"), err.constData());
    QVERIFY2(err.contains("forward: no frame could be forwarded"), err.constData());
    QVERIFY(server.requests.isEmpty());
}

// --forward-from-archive records what it sent: a second run sends only what is new,
// --resend everything again, and a server named later gets the whole backlog.
void TestDecodeForward::fromArchiveRecorded()
{
    ScriptedHttpServer server, later;
    QVERIFY(server.start());
    QVERIFY(later.start());
    const QString archive = m_dir->filePath(QStringLiteral("mission.db"));
    int exitCode = -1;
    QByteArray err;
    // Adds frames to the archive without forwarding them. exitCode and err are captured by
    // reference, so the checks after a call can print the output of that run.
    const auto store = [&](const QString &name, const QByteArray &lines) {
        return run({QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--archive"),
                    archive, writeInput(name, lines)},
                   &exitCode, &err)
            && exitCode == 0;
    };
    // The extra options come last, so a caller can add --resend or a second --forward to the same
    // base command.
    const auto forward = [&](const QStringList &more) {
        return run(QStringList {QStringLiteral("--forward-from-archive"), archive,
                                QStringLiteral("--forward"), server.url()}
                       + stationOptions() + more,
                   &exitCode, &err)
            && exitCode == 0;
    };
    QVERIFY(store(QStringLiteral("a.txt"), hexLines(0, 4)));
    QVERIFY2(forward({}), err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 4));
    // Nothing is new, so the total stays at 4 requests; a run with nothing left to send is still a
    // success.
    QVERIFY2(forward({}), err.constData());
    QCOMPARE(server.requests.size(), 4);
    QVERIFY2(err.contains("forward: 0 sent, 0 refused"), err.constData());

    QVERIFY(store(QStringLiteral("b.txt"), hexLines(4, 2)));
    // The archive now holds 6 frames, 4 of them recorded as sent, so just the 2 new ones are
    // posted: 4 + 2 = 6 requests in all.
    QVERIFY2(forward({}), err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 6));
    QCOMPARE(server.requests.size(), 6);

    // Cleared so that the next check sees this run's posts alone; otherwise every body would be in
    // the list twice.
    server.requests.clear();
    QVERIFY2(forward({QStringLiteral("--resend")}), err.constData());
    QCOMPARE(sorted(server.accepted()), expectedBodies(0, 6));

    server.requests.clear();
    // What was sent is recorded per server: the first one is up to date and gets nothing, while
    // the new one gets all 6 frames in the same run.
    QVERIFY2(forward({QStringLiteral("--forward"), later.url()}), err.constData());
    QCOMPARE(server.requests.size(), 0);
    QCOMPARE(sorted(later.accepted()), expectedBodies(0, 6));
}

// Supplies main() with a QCoreApplication, so no display is needed while sockets and QProcess
// still have an event loop. The .moc include below is needed because the Q_OBJECT class is defined
// in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestDecodeForward)
#include "tst_decodeforward.moc"
