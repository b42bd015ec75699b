// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point, run as a process: without any display it says so in one line, and
// --help and --version answer all the same.
#include "version.h"

#include <QtTest>

// Starts the built program as a child process that can find no display and judges it from outside,
// by exit code, standard output and standard error. Both tests take the child's environment from
// withoutDisplay(), wait up to ten seconds and check for a normal exit before the exit code, so a
// crash is told apart from a reported error. An error may appear on standard error alone,
// requested text on standard output alone.
class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void noDisplay();
    void helpAndVersion_data();
    void helpAndVersion();
};

namespace {

QProcessEnvironment withoutDisplay()
{
    // The rest of the environment stays, so the child still finds what it needs to start.
    // QT_QPA_PLATFORM goes along with the display names because a platform such as offscreen would
    // let the program run without them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

void TestMain::noDisplay()
{
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    QSKIP("Only X11 and Wayland systems need a display named in the environment");
#endif
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(QUENDAL_EXECUTABLE), {});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.startsWith("quendal: no display found"), error.constData());
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, error.constData());
}

void TestMain::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("--help") << QStringList {QStringLiteral("--help")} << QByteArray("Usage: ");
    QTest::newRow("-h") << QStringList {QStringLiteral("-h")} << QByteArray("Usage: ");
    QTest::newRow("--version") << QStringList {QStringLiteral("--version")}
                               << QByteArray("quendal " QUENDAL_VERSION " (V.");
    // --version comes first here, so the row shows that the order of the arguments does not
    // decide.
    QTest::newRow("help wins over version")
        << QStringList {QStringLiteral("--version"), QStringLiteral("--help")}
        << QByteArray("Usage: ");
}

// help2man and a user over SSH read them without a display.
void TestMain::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, start);
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral(QUENDAL_EXECUTABLE), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.startsWith(start), output.constData());
    QVERIFY2(output.endsWith('\n'), output.constData());
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

// Creates a QCoreApplication only, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
