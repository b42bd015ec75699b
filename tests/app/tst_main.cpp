// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point, run as a process: without any display it says so in one line.
#include <QtTest>

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void noDisplay();
};

void TestMain::noDisplay()
{
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    QSKIP("Only X11 and Wayland systems need a display named in the environment");
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENDAL_EXECUTABLE), {});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.startsWith("quendal: no display found"), error.constData());
    QVERIFY2(error.endsWith('\n') && error.count('\n') == 1, error.constData());
}

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
