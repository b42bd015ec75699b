// SPDX-License-Identifier: GPL-3.0-or-later
// The station's first seconds: its command line as a process (help and version without a
// display, ports checked with or without one, files that are not files refused, options
// given winning over remembered ones), and a PostgreSQL
// password kept out of the window title, its dialogs and its settings.
#include "fieldlimits.h"
#include "postgresserver.h"
#include "stationwindow.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString station = QStringLiteral(QUENDAL_STATION_EXECUTABLE);

class TestWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;
    QStringList warnings;

protected:
    void showWarning(const QString &title, const QString &text) override
    {
        warnings << title + QStringLiteral(": ") + text;
    }
};

// The station's environment with its own folders, and no display unless `offscreen`.
QProcessEnvironment environment(const QString &folder, bool offscreen)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QLatin1String("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QLatin1String("/config"));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder); // private to the test
    return env;
}

} // namespace

class tst_StationStart : public QObject
{
    Q_OBJECT

private slots:
    void textWithoutDisplay_data();
    void textWithoutDisplay();
    void badTargets_data();
    void badTargets();
    void noDisplay();
    void oddFiles_data();
    void oddFiles();
    void commandLineWins_data();
    void commandLineWins();
    void passwordsHidden();
};

void tst_StationStart::textWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("--help") << "--help"
                            << QStringList {"8001", "/data/Quendal/quendal-station/archive.sqlite",
                                            "PGPASSWORD", "--version"};
    QTest::newRow("-h") << "-h" << QStringList {"--kiss-tcp", "--missions <auto|none>"};
    QTest::newRow("--version") << "--version" << QStringList {"quendal-station "};
}

// Over SSH, with no display at all.
void tst_StationStart::textWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(environment(dir.path(), false));
    process.start(station, {option});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &text : expected)
        QVERIFY2(out.contains(text), qPrintable(out));
}

void tst_StationStart::badTargets_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    const QByteArray port = "the port must be a number from 1 to 65535";
    QTest::newRow("port past 65535") << QStringList {"--kiss-tcp", "127.0.0.1:93237"}
                                     << "--kiss-tcp: '127.0.0.1:93237': " + port;
    QTest::newRow("port not a number")
        << QStringList {"--kiss-tcp", "host:abc"} << "--kiss-tcp: 'host:abc': " + port;
    QTest::newRow("port 0") << QStringList {"--kiss-tcp", "host:0"} << port;
    QTest::newRow("baud 0") << QStringList {"--kiss-serial", "/dev/ttyS0:0"}
                            << QByteArray("--kiss-serial: '/dev/ttyS0:0': the baud rate");
    QTest::newRow("two sources") << QStringList {"--kiss-tcp", "localhost", "--kiss-serial",
                                                 "/dev/ttyS0"}
                                 << QByteArray("one live source at a time");
    QTest::newRow("unknown option")
        << QStringList {"--frobnicate"} << QByteArray("Unknown option 'frobnicate'");
    QTest::newRow("missions neither auto nor none")
        << QStringList {"--missions", "all"} << QByteArray("--missions: 'all': auto or none");
    QTest::newRow("forwarding without a callsign")
        << QStringList {"--forward", "http://127.0.0.1:9/", "--norad",
                        "99001",     "--position",          "48.8566,2.3522"}
        << QByteArray("--forward needs --norad, --callsign and --position");
    QTest::newRow("forwarding to no URL")
        << QStringList {"--forward", "telemetry.example", "--norad",       "99001", "--callsign",
                        "F4ABC",     "--position",        "48.8566,2.3522"}
        << QByteArray("--forward: ");
    QTest::newRow("position past the pole")
        << QStringList {"--position", "91,2"} << QByteArray("--position: '91,2' is not latitude");
    QTest::newRow("NORAD number not a number")
        << QStringList {"--norad", "x"} << QByteArray("--norad: 'x' is not a catalogue number");
}

// Refused before any window, with the reason, exit 2: the same with a display and
// without any (over SSH, from a service).
void tst_StationStart::badTargets()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    for (const bool offscreen : {true, false}) {
        QTemporaryDir dir;
        QProcess process;
        process.setProcessEnvironment(environment(dir.path(), offscreen));
        process.start(station, arguments);
        const bool finished = process.waitForFinished(10000);
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray where = offscreen ? "offscreen: " : "no display: ";
        QVERIFY2(finished, where + "the station started instead");
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 2,
                 where + err);
        QVERIFY2(err.startsWith("quendal-station: ") && err.contains(message), where + err);
    }
}

// Good options and no display: said in one line, exit 1, where Qt would abort.
void tst_StationStart::noDisplay()
{
    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(environment(dir.path(), false));
    process.start(station, {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:8001")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("quendal-station: no display to open the window on (DISPLAY, "
                        "WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n"));
}

// A limits or settings file that is not a regular file (a FIFO would hold the start for
// ever, a device be read without end) is refused: the window opens all the same, and
// ends on SIGTERM as it should.
void tst_StationStart::oddFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("line");

    const QString limits = QStringLiteral("config/Quendal/quendal-station/limits.ini");
    const QString settings = QStringLiteral("config/Quendal/quendal-station.conf");
    const QByteArray settingsLine = "is not a regular file: not read";
    QTest::newRow("limits: a FIFO") << limits << "fifo" << QByteArray();
    QTest::newRow("limits: a folder") << limits << "folder" << QByteArray();
    QTest::newRow("limits: a device") << limits << "device" << QByteArray();
    QTest::newRow("settings: a FIFO") << settings << "fifo" << settingsLine;
    QTest::newRow("settings: a folder") << settings << "folder" << settingsLine;
    QTest::newRow("settings: a device") << settings << "device" << settingsLine;
    QTest::newRow("organisation's settings: a FIFO")
        << QStringLiteral("config/Quendal.conf") << "fifo" << settingsLine;
}

void tst_StationStart::oddFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QByteArray, line);

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

    // The limits as the window reads them: refused at once, with the file named.
    if (file.endsWith(QLatin1String("limits.ini"))) {
        Limits limits;
        QString error;
        QVERIFY(!limits.load(path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY(limits.entries().empty());
    }

    QProcess process;
    process.setProcessEnvironment(environment(dir.path(), true));
    process.start(station, {QStringLiteral("--archive"), dir.filePath(QStringLiteral("a.sqlite"))});
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    // The window is up once the archive it opens exists.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath(QStringLiteral("a.sqlite"))), 10000);
    QCOMPARE(process.state(), QProcess::Running);
    process.terminate();
    QVERIFY2(process.waitForFinished(10000), "the station did not end on SIGTERM");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The station's own lines (Qt's offscreen platform says things of its own).
    QByteArrayList said;
    for (const QByteArray &l : process.readAllStandardError().split('\n')) {
        if (l.startsWith("quendal-station: "))
            said << l;
    }
    if (line.isEmpty()) {
        QVERIFY2(said.isEmpty(), said.join('\n').constData());
    } else {
        QCOMPARE(said.size(), 1);
        QVERIFY2(
            said.first().startsWith("quendal-station: settings: '" + QFile::encodeName(path) + "' ")
                && said.first().contains(line),
            said.first().constData());
    }
    // Left as it was.
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QCOMPARE(after.isSymLink(), kind == QLatin1String("device"));
    QVERIFY(!after.isFile() || after.isSymLink());
}

void tst_StationStart::commandLineWins_data()
{
    QTest::addColumn<bool>("archiveGiven");
    QTest::newRow("nothing given: the last modem again") << false;
    QTest::newRow("--archive given: not the last modem") << true;
}

// The last run was connected to a modem; an archive given on the command line is opened
// without reconnecting to it.
void tst_StationStart::commandLineWins()
{
    QFETCH(bool, archiveGiven);

    QTemporaryDir dir;
    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost, 0));
    {
        QSettings settings(dir.filePath(QStringLiteral("config/Quendal/quendal-station.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("source/last"), QStringLiteral("tcp"));
        settings.setValue(QStringLiteral("source/host"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("source/port"), modem.serverPort());
    }
    const QString given = dir.filePath(QStringLiteral("given.sqlite"));
    QProcess process;
    process.setProcessEnvironment(environment(dir.path(), true));
    process.start(station,
                  archiveGiven ? QStringList {QStringLiteral("--archive"), given} : QStringList());
    QVERIFY(process.waitForStarted());
    const auto stop = qScopeGuard([&] {
        process.kill();
        process.waitForFinished();
    });
    // The archive given is the one opened (created here).
    if (archiveGiven)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(given), 10000);
    const bool connected = modem.waitForNewConnection(archiveGiven ? 2000 : 10000);
    QCOMPARE(connected, !archiveGiven);
}

// With a password in the archive's URL: the title, a failed open's dialog and the
// remembered archive show none.
void tst_StationStart::passwordsHidden()
{
    PostgresServer server;
    QString why;
    if (!server.start(&why))
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("settings")));

    const QString password = QStringLiteral("S3cretPw");
    const QString url = QStringLiteral("postgresql://%1:%2@/postgres?host=%3")
                            .arg(server.user(), password, server.socketFolder());
    StationOptions options;
    options.station = QStringLiteral("F4TST");
    options.archive = url;
    TestWindow w(options);
    w.show();
    QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
    QVERIFY2(w.windowTitle().contains(server.user() + QLatin1String(":***@/postgres")),
             qPrintable(w.windowTitle()));
    QVERIFY(!w.windowTitle().contains(password));

    // Browsed: the title, and what is remembered for the next start.
    QVERIFY(w.openArchive(url + QLatin1String("&password=") + password));
    QVERIFY2(w.windowTitle().contains(QLatin1String("&password=***")), qPrintable(w.windowTitle()));
    QVERIFY(!w.windowTitle().contains(password));
    QSettings settings;
    const QString remembered = settings.value(QStringLiteral("source/archive")).toString();
    QCOMPARE(remembered,
             QStringLiteral("postgresql://%1@/postgres?host=%2")
                 .arg(server.user(), server.socketFolder()));

    // A failed open's dialog.
    QVERIFY(
        !w.openArchive(QStringLiteral("postgresql://qa:%1@/none?host=/nonexistent").arg(password)));
    QCOMPARE(w.warnings.size(), 1);
    QVERIFY2(w.warnings.first().contains(QLatin1String("postgresql://qa:***@/none")),
             qPrintable(w.warnings.first()));
    QVERIFY(!w.warnings.first().contains(password));
    for (const QString &key : settings.allKeys())
        QVERIFY(!settings.value(key).toString().contains(password));
}

QTEST_MAIN(tst_StationStart)
#include "tst_stationstart.moc"
