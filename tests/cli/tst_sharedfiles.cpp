// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode refusing a run whose files name one file twice: exit 2 before anything
// is written, every file of the folder as it was.
#include "framefixtures.h"

#include <QtTest>

using namespace fixtures;

namespace {

const QString tool = QStringLiteral(QUENDAL_DECODE_EXECUTABLE);

struct Result
{
    int exitCode = -1;
    QByteArray err;
};

// The exit status of `sh -c script` (the tool as "$0") and its standard error.
Result shell(const QString &script, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, tool});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

// Every entry under a folder (links as links) with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray bytes;
        if (info.isSymLink()) {
            bytes = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        } else {
            bytes = "<folder>";
        }
        files.insert(QDir(folder).relativeFilePath(path), bytes);
    }
    return files;
}

} // namespace

class tst_SharedFiles : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void apartIsFine();
};

void tst_SharedFiles::refused_data()
{
    // Run in a folder holding in.txt (a dump), a.db (an archive of it) and the folder j,
    // after `prepare`.
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("message");

    const QString link = QStringLiteral("ln -s a.db link.db");
    QTest::newRow("-o over the archive read")
        << QString() << "--from-archive a.db -o a.db -f csv"
        << QByteArray("a.db: is also the archive (--from-archive)");
    QTest::newRow("-o over the archive written")
        << QString() << "--archive a.db -o a.db -f jsonl in.txt"
        << QByteArray("a.db: is also the archive (--archive)");
    QTest::newRow("-o over the write-ahead log, not there yet")
        << QString() << "--archive a.db -o a.db-wal -f csv in.txt"
        << QByteArray("a.db-wal: is also a companion file of the archive (--archive a.db)");
    QTest::newRow("-o over the shared memory, by another path")
        << ": > a.db-shm"
        << "--archive ./j/../a.db -o a.db-shm in.txt"
        << QByteArray("a.db-shm: is also a companion file of the archive (--archive ./j/../a.db)");
    QTest::newRow("-o over the rollback journal of the archive read")
        << QString() << "--from-archive a.db -o a.db-journal"
        << QByteArray("a.db-journal: is also a companion file of the archive (--from-archive");
    QTest::newRow("--kiss-out and -o, a new name")
        << QString() << "--kiss-tcp 127.0.0.1:9 --kiss-out x.kiss -o x.kiss"
        << QByteArray("x.kiss: is also the KISS capture (--kiss-out)");
    QTest::newRow("--kiss-out into the archive")
        << QString() << "--kiss-tcp 127.0.0.1:9 --kiss-out a.db --archive a.db"
        << QByteArray("a.db: is also the archive (--archive)");
    QTest::newRow("--kiss-out and a new archive")
        << QString() << "--kiss-tcp 127.0.0.1:9 --kiss-out L.db --archive L.db"
        << QByteArray("L.db: is also the archive (--archive)");
    QTest::newRow("an input kept in itself")
        << QString() << "--archive in.txt in.txt" << QByteArray("in.txt: is also an input");
    QTest::newRow("the archive read and written")
        << link << "--from-archive a.db --archive link.db"
        << QByteArray("link.db: is also the archive (--from-archive)");
    QTest::newRow("-o through a link to the archive")
        << link << "--from-archive link.db -o a.db -f csv"
        << QByteArray("a.db: is also the archive (--from-archive)");
    QTest::newRow("the journal folder as the output")
        << QString() << "-j new -o new in.txt" << QByteArray("new: is also the output (-o)");
    QTest::newRow("-o under a journal's name in the journal folder")
        << QString() << "-j j -o j/meravok-14-12-26-10-41-27-1.xml in.txt"
        << QByteArray("is also a journal's name in the journal folder");
}

void tst_SharedFiles::refused()
{
    QFETCH(QString, prepare);
    QFETCH(QString, arguments);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.txt")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(sampleDump);
    in.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("j")));
    QCOMPARE(shell(R"sh("$0" -q -f none --archive a.db in.txt)sh", dir.path()).exitCode, 0);
    if (!prepare.isEmpty())
        QCOMPARE(shell(prepare, dir.path()).exitCode, 0);

    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const Result r = shell(QStringLiteral("\"$0\" ") + arguments, dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message) && r.err.contains("; not overwritten"), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
    QCOMPARE(snapshot(dir.path()), before);
}

// Names of different files, however alike, are fine.
void tst_SharedFiles::apartIsFine()
{
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.txt")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(sampleDump);
    in.close();
    const Result r = shell(
        R"sh("$0" -q --archive a.db -o a.db.csv -f csv -j j in.txt in.txt && test -s a.db.csv)sh",
        dir.path());
    QCOMPARE(r.exitCode, 0);
}

QTEST_GUILESS_MAIN(tst_SharedFiles)
#include "tst_sharedfiles.moc"
