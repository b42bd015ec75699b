// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode run as a process: options, exit status, error lines, standard input
// and output, the output file written whole or not at all, the summary, the formats.
#include "framefixtures.h"
#include "framewriters.h"
#include "journal.h"
#include "report.h"

#include <QtTest>

using namespace fixtures;

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Result run(const QStringList &arguments, const QByteArray &input = QByteArray(),
           const QString &workingDirectory = QString())
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QByteArray reportOf(const QByteArrayList &texts)
{
    QByteArray bytes;
    for (const QByteArray &text : texts) {
        for (const QString &line : rapportExperience(text))
            bytes += line.toUtf8() + '\n';
    }
    return bytes;
}

// A capture: a time frame, the sample, a non-data frame, a bad escape, a short frame.
QByteArray capture()
{
    return kissTime(1797241287000) + kissFrame(sampleAx25()) + kissFrame("\x05", 0x06)
        + QByteArray("\xc0\x00\xdb\x41\xc0", 5) + kissFrame(sampleAx25().left(30));
}

} // namespace

class tst_QuendalDecode : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersion_data();
    void helpAndVersion();
    void errors_data();
    void errors();
    void standardInput();
    void reportEqualsTheWindows_data();
    void reportEqualsTheWindows();
    void csvAndSummary();
    void jsonl();
    void severalInputs();
    void outputFile();
    void outputKeptOnFailure();
    void journalFolder();
    void noProgressWithoutTerminal();
    void emptyInput();
    void byteOrderMark();
    void outputDeviceFull();
    void archiveRoundTrip_data();
    void archiveRoundTrip();
    void archiveErrors();
};

void tst_QuendalDecode::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("--journal-dir");
    QTest::newRow("-h") << QStringLiteral("-h") << QByteArray("Usage:");
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QByteArray("quendal-decode 1.2 (V.1-R.2)\n");
}

void tst_QuendalDecode::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    const Result r = run({option});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(expected), r.out.constData());
    QCOMPARE(r.err, QByteArray());
}

void tst_QuendalDecode::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    // Paths are relative to a fresh temporary folder holding "in.txt" (the sample dump),
    // a folder "folder" and a file "file".
    QTest::newRow("unknown option") << QStringList {"--frobnicate", "in.txt"}
                                    << QByteArray("quendal-decode: Unknown option 'frobnicate'.");
    QTest::newRow("unknown format") << QStringList {"-f", "xml", "in.txt"}
                                    << QByteArray("quendal-decode: unknown format 'xml'");
    QTest::newRow("unknown input kind") << QStringList {"--input", "pcap", "in.txt"}
                                        << QByteArray("quendal-decode: unknown input kind 'pcap'");
    QTest::newRow("format without value")
        << QStringList {"in.txt", "--format"} << QByteArray("quendal-decode: Missing value after");
    QTest::newRow("missing input") << QStringList {"in.txt", "missing.kiss"}
                                   << QByteArray("quendal-decode: missing.kiss: no such file");
    QTest::newRow("input is a folder")
        << QStringList {"folder"} << QByteArray("quendal-decode: folder: is a folder");
    QTest::newRow("output in a missing folder")
        << QStringList {"-o", "nowhere/out.csv", "in.txt"}
        << QByteArray("quendal-decode: nowhere/out.csv: cannot write");
    QTest::newRow("output is a folder") << QStringList {"-o", "folder", "in.txt"}
                                        << QByteArray("quendal-decode: folder: cannot write");
    QTest::newRow("journal folder is a file")
        << QStringList {"--journal-dir", "file", "in.txt"}
        << QByteArray("quendal-decode: file: cannot write journals");
}

void tst_QuendalDecode::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    writeFile(dir, QStringLiteral("file"), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Result r = run(arguments, QByteArray(), dir.path());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith(message), r.err.constData());
    QVERIFY2(r.err.endsWith('\n') && r.err.count('\n') == 1, r.err.constData());
    // Nothing created, nothing half-written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("folder")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void tst_QuendalDecode::standardInput()
{
    for (const QStringList &arguments : {QStringList(), QStringList {"-"}}) {
        const Result r = run(arguments, sampleDump);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, reportOf({sampleFrameText()}));
        QCOMPARE(r.err,
                 QByteArray("quendal-decode: 1 frames read, 1 decoded, 0 flagged, 0 dropped\n"));
    }
}

void tst_QuendalDecode::reportEqualsTheWindows_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("texts");

    QByteArray upper = sampleDump;
    upper = upper.toUpper();
    QTest::newRow("sample dump") << QByteArray(sampleDump) << QByteArrayList {sampleFrameText()};
    QTest::newRow("upper-case dump") << upper << QByteArrayList {nettoieTrame(upper)};
    QTest::newRow("two dumps") << QByteArray(sampleDump) + "\n\n" + sampleDump
                               << QByteArrayList {sampleFrameText(), sampleFrameText()};
    QTest::newRow("KISS") << kissFrame(sampleAx25()) + kissFrame(sampleAx25().left(40))
                          << QByteArrayList {sampleFrameText(), windowText(sampleAx25().left(40))};
    QTest::newRow("hex lines") << sampleAx25().toHex() + "\n" + sampleFrameText() + "\n"
                               << QByteArrayList {sampleFrameText(), sampleFrameText()};
    QTest::newRow("broken dump") << QByteArray("00000000: c0 c0 00 zz 12\n")
                                 << QByteArrayList {"c0c000zz12"};
}

void tst_QuendalDecode::reportEqualsTheWindows()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, texts);

    // The window appends exactly rapportExperience's lines for the same frame text.
    const Result r = run({}, input);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, reportOf(texts));
}

void tst_QuendalDecode::csvAndSummary()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("capture.kiss"), capture());
    const Result r = run({QStringLiteral("--format"), QStringLiteral("csv"), path});
    QCOMPARE(r.exitCode, 0);
    QList<QByteArrayList> rows;
    QVERIFY(parseCsv(r.out, &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), CsvWriter::columns());
    QCOMPARE(rows.at(1).at(0), QByteArray("1"));
    QCOMPARE(rows.at(1).at(1), path.toUtf8());
    QCOMPARE(rows.at(1).at(2), QByteArray("2026-12-14T09:41:27Z"));
    QCOMPARE(rows.at(1).at(3), QByteArray("NOCALL"));
    QCOMPARE(rows.at(1).at(67), QByteArray());
    QCOMPARE(rows.at(1).at(68), sampleFrameText());
    QCOMPARE(rows.at(2).at(0), QByteArray("2"));
    QCOMPARE(rows.at(2).at(2), QByteArray());
    QCOMPARE(rows.at(2).at(67), QByteArray("short-frame"));

    const QByteArrayList lines = r.err.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).startsWith("quendal-decode: " + path.toUtf8() + ": byte "), r.err);
    QVERIFY2(lines.at(0).contains("bad KISS escape"), r.err);
    QCOMPARE(lines.at(1),
             QByteArray("quendal-decode: 3 frames read, 2 decoded, 1 flagged, "
                        "1 dropped, 1 non-data KISS frames skipped"));
    QVERIFY(lines.at(2).isEmpty());

    const Result quiet
        = run({QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("csv"), path});
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(quiet.out, r.out);
    QCOMPARE(quiet.err, QByteArray());

    // --keep-bad-escapes decodes the frame and flags it.
    const Result kept = run({QStringLiteral("--keep-bad-escapes"), QStringLiteral("-fcsv"), path});
    QVERIFY(parseCsv(kept.out, &rows));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(2).at(67), QByteArray("short-frame;unknown-type;bad-escape"));
    QCOMPARE(rows.at(2).at(68), QByteArray("c0c00041c0"));
}

void tst_QuendalDecode::jsonl()
{
    const Result r
        = run({QStringLiteral("--format=jsonl"), QStringLiteral("--input=kiss")}, capture());
    QCOMPARE(r.exitCode, 0);
    const QByteArrayList lines = r.out.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 2; ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines.at(i), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value(u"index").toInt(), i + 1);
        QCOMPARE(o.value(u"input").toString(), QStringLiteral("-"));
    }
}

void tst_QuendalDecode::severalInputs()
{
    QTemporaryDir dir;
    const QString kiss = writeFile(dir, QStringLiteral("a.kiss"), kissFrame(sampleAx25()));
    const QString dump = writeFile(dir, QStringLiteral("b.txt"), sampleDump);
    const QString hex
        = writeFile(dir, QStringLiteral("c.hex"), "1797241287|" + sampleAx25().toHex() + "\n");
    // Each input's kind is detected on its own; indexes run on across inputs.
    const Result r = run({QStringLiteral("-f"), QStringLiteral("csv"), kiss, dump, hex});
    QCOMPARE(r.exitCode, 0);
    QList<QByteArrayList> rows;
    QVERIFY(parseCsv(r.out, &rows));
    QCOMPARE(rows.size(), 4);
    const QStringList names {kiss, dump, hex};
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(rows.at(i).at(0), QByteArray::number(i));
        QCOMPARE(QString::fromUtf8(rows.at(i).at(1)), names.at(i - 1));
        QCOMPARE(rows.at(i).at(68), sampleFrameText());
    }
    QCOMPARE(rows.at(3).at(2), QByteArray("2026-12-14T09:41:27Z"));
    // Forced kind: the dump read as KISS holds no FEND, so nothing but a warning, and
    // status 1: nothing decoded.
    const Result forced = run({QStringLiteral("-i"), QStringLiteral("kiss"), dump});
    QCOMPARE(forced.exitCode, 1);
    QCOMPARE(forced.out, QByteArray());
    QVERIFY(forced.err.contains("0 decoded"));
}

void tst_QuendalDecode::outputFile()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const Result r
        = run({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"), out}, capture());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArrayList> rows;
    QVERIFY(parseCsv(file.readAll(), &rows));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"out.csv"});
}

void tst_QuendalDecode::outputKeptOnFailure()
{
    // A run that fails (here: a folder among the inputs, found before anything is read)
    // leaves an earlier output as it was and no temporary file beside it.
    QTemporaryDir dir;
    const QString out = writeFile(dir, QStringLiteral("out.txt"), "earlier");
    const QString in = writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const Result r = run({QStringLiteral("-o"), out, in, dir.filePath(QStringLiteral("sub"))});
    QCOMPARE(r.exitCode, 2);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList {"in.txt", "out.txt"}));

    // The journal folder a file: the same.
    const QString blocker = writeFile(dir, QStringLiteral("journals"), "x");
    const Result j = run({QStringLiteral("-o"), out, QStringLiteral("-j"), blocker, in});
    QCOMPARE(j.exitCode, 2);
    QVERIFY(file.seek(0));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
}

void tst_QuendalDecode::journalFolder()
{
    QTemporaryDir dir;
    const QString journals = dir.filePath(QStringLiteral("journals/deep"));
    const Result r = run(
        {QStringLiteral("--journal-dir"), journals, QStringLiteral("-f"), QStringLiteral("csv")},
        capture());
    QCOMPARE(r.exitCode, 0);
    const QStringList files = QDir(journals).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    // The first frame has a reception time, 09:41:27Z, named in local time (10:41:27 in
    // Central Europe).
    const QString received = journalBaseName(QDateTime::fromMSecsSinceEpoch(1797241287000));
    QVERIFY2(files.contains(received + "-1.xml"), qPrintable(files.join(u' ')));
    QVERIFY(files.at(0).endsWith(QLatin1String("-2.xml"))
            || files.at(1).endsWith(QLatin1String("-2.xml")));
    // A second run never replaces them.
    const Result again = run({QStringLiteral("-j"), journals, QStringLiteral("-q")}, capture());
    QCOMPARE(again.exitCode, 0);
    const QStringList after = QDir(journals).entryList(QDir::Files);
    QCOMPARE(after.size(), 4);
    QVERIFY(after.contains(received + "-1-2.xml"));
}

void tst_QuendalDecode::noProgressWithoutTerminal()
{
    // A large input, but standard error is a pipe: no progress line.
    QTemporaryDir dir;
    QByteArray big;
    const QByteArray frame = kissFrame(sampleAx25());
    while (big.size() < 5 * 1024 * 1024)
        big += frame;
    const QString path = writeFile(dir, QStringLiteral("big.kiss"), big);
    const Result r = run({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"),
                          dir.filePath(QStringLiteral("big.csv")), path});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.err.contains('\r'));
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY(r.err.contains(QByteArray::number(big.size() / frame.size()) + " decoded"));
}

void tst_QuendalDecode::emptyInput()
{
    const Result csv = run({QStringLiteral("-f"), QStringLiteral("csv")});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.out, CsvWriter::columns().join(',') + "\r\n");
    QCOMPARE(csv.err,
             QByteArray("quendal-decode: 0 frames read, 0 decoded, 0 flagged, 0 dropped\n"));
    const Result report = run({});
    QCOMPARE(report.exitCode, 0);
    QCOMPARE(report.out, QByteArray());
}

void tst_QuendalDecode::byteOrderMark()
{
    // A dump saved by an editor that writes a byte order mark and CRLF.
    QByteArray text = "\xef\xbb\xbf" + QByteArray(sampleDump) + "\n\n" + sampleDump;
    text.replace("\n", "\r\n");
    const Result r = run({}, text);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, reportOf({sampleFrameText(), sampleFrameText()}));
}

void tst_QuendalDecode::outputDeviceFull()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), {});
    QVERIFY(process.waitForStarted(10000));
    process.write(sampleDump);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith("quendal-decode: standard output: cannot write: "), err.constData());
    QCOMPARE(err.count('\n'), 1);
}

void tst_QuendalDecode::archiveRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("report") << QStringLiteral("report");
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("jsonl") << QStringLiteral("jsonl");
}

// Captures imported into an archive and read back give the same bytes as decoding them;
// importing them again adds nothing; a time window gives its frames only.
void tst_QuendalDecode::archiveRoundTrip()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString hex = writeFile(dir, QStringLiteral("lines.hex"),
                                  sampleFrameText() + "\n" + sampleFrameText().left(60) + "\n");
    QByteArray kiss;
    for (int i = 0; i < 5; ++i)
        kiss += kissTime(1797241287000 + i * 60000) + kissFrame(sampleAx25().left(100 + 10 * i));
    const QString kissFile = writeFile(dir, QStringLiteral("radio.kiss"), kiss);
    const QString db = dir.filePath(QStringLiteral("archive.db"));

    const Result direct = run({QStringLiteral("-f"), format, hex, kissFile});
    QCOMPARE(direct.exitCode, 0);
    const QStringList import = {QStringLiteral("--archive"),
                                db,
                                QStringLiteral("--station"),
                                QStringLiteral("alpha"),
                                QStringLiteral("-f"),
                                QStringLiteral("none"),
                                hex,
                                kissFile};
    Result imported = run(import);
    QCOMPARE(imported.exitCode, 0);
    QVERIFY2(imported.err.contains("archive: 7 new frames, 7 new receptions"), imported.err);
    imported = run(import);
    QVERIFY2(imported.err.contains("archive: 0 new frames, 0 new receptions"), imported.err);

    const Result back = run({QStringLiteral("--from-archive"), db, QStringLiteral("--station"),
                             QStringLiteral("alpha"), QStringLiteral("-f"), format});
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.out, direct.out);

    // 09:42:27 to 09:43:27: the second and third KISS frames.
    const Result window
        = run({QStringLiteral("--from-archive"), db, QStringLiteral("--since"),
               QStringLiteral("2026-12-14T09:42:27Z"), QStringLiteral("--until"),
               QStringLiteral("1797241407"), QStringLiteral("-f"), QStringLiteral("csv")});
    QCOMPARE(window.exitCode, 0);
    QCOMPARE(window.out.count("\r\n"), 3);
}

void tst_QuendalDecode::archiveErrors()
{
    QTemporaryDir dir;
    const QString garbage = writeFile(dir, QStringLiteral("garbage.db"), QByteArray(8192, 'x'));
    const QString hex = writeFile(dir, QStringLiteral("lines.hex"), sampleFrameText() + "\n");
    for (const QStringList &arguments : {QStringList {QStringLiteral("--archive"), garbage, hex},
                                         QStringList {QStringLiteral("--from-archive"), garbage},
                                         QStringList {QStringLiteral("--from-archive"),
                                                      dir.filePath(QStringLiteral("none.db"))}}) {
        const Result result = run(arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY2(result.err.startsWith("quendal-decode: " + QFile::encodeName(arguments.at(1))),
                 result.err);
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));
}

QTEST_GUILESS_MAIN(tst_QuendalDecode)
#include "tst_quendaldecode.moc"
