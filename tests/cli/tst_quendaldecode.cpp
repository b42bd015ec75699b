// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode run as a process: options, exit status, error lines, standard input
// and output, the output file written whole or not at all, the summary, the formats.
#include "filesizelimit.h"
#include "framefixtures.h"
#include "framewriters.h"
#include "journal.h"
#include "report.h"
#include "smalldisk.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

const QString tool = QStringLiteral(QUENDAL_DECODE_EXECUTABLE);

// Every entry of a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The exit status of `sh -c script` (the tool as "$0"), its standard error.
Result shell(const QString &script, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, tool});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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
    void missionDump();
    void missionErrors_data();
    void missionErrors();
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
    void archiveImportKilled();
    void archiveErrors();
    void passwordsHidden_data();
    void passwordsHidden();
    void fullDisk_data();
    void fullDisk();
    void smallFileSystem();
    void outputNotRegular_data();
    void outputNotRegular();
    void outputIsAnInput_data();
    void outputIsAnInput();
    void fifoInput();
    void interrupted_data();
    void interrupted();
    void nothingDecoded_data();
    void nothingDecoded();
    void oddNamesAndStreams_data();
    void oddNamesAndStreams();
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
    QTest::newRow("unknown format")
        << QStringList {"-f", "xml", "in.txt"}
        << QByteArray("quendal-decode: unknown format 'xml' (report, csv, jsonl or none)");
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

void tst_QuendalDecode::missionDump()
{
    // The AX.25 frame as the decoder sees it, the KISS framing taken off: a description
    // that splits it gives back its bytes.
    QTemporaryDir dir;
    const QString ksy = writeFile(dir, QStringLiteral("ax25.ksy"), R"(meta: {id: ax25_head}
seq:
  - {id: dest, size: 7}
  - {id: src, size: 7}
  - {id: control, type: u1}
  - {id: pid, type: u1}
  - {id: info, size-eos: true}
instances:
  ssid: {value: '(src[6] >> 1) & 0x0f'}
)");
    const QByteArray ax = sampleAx25();
    const QByteArray line = "{\"dest\":\"" + ax.left(7).toHex() + "\",\"src\":\""
        + ax.mid(7, 7).toHex() + "\",\"control\":" + QByteArray::number(quint8(ax[14]))
        + ",\"pid\":" + QByteArray::number(quint8(ax[15])) + ",\"info\":\"" + ax.mid(16).toHex()
        + "\",\"ssid\":" + QByteArray::number((quint8(ax[13]) >> 1) & 0x0f) + "}\n";
    const QString in = writeFile(dir, QStringLiteral("in.kiss"), kissFrame(ax) + kissFrame(ax));
    const Result r = run({QStringLiteral("--mission"), ksy, QStringLiteral("--dump"), in});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, line + line);
}

void tst_QuendalDecode::missionErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("dump without a mission")
        << QStringList {"--dump", "in.kiss"} << QByteArray("quendal-decode: --dump needs --mission\n");
    QTest::newRow("a mistake in the description")
        << QStringList {"--mission", "bad.ksy", "--dump", "in.kiss"}
        << QByteArray("quendal-decode: bad.ksy:3: /seq/0/type: unknown type 'u9'\n");
    QTest::newRow("no description")
        << QStringList {"--mission", "none.ksy", "--dump", "in.kiss"}
        << QByteArray("quendal-decode: none.ksy:0: /: ");
}

void tst_QuendalDecode::missionErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("bad.ksy"), "meta: {id: t}\nseq:\n  - {id: a, type: u9}\n");
    writeFile(dir, QStringLiteral("in.kiss"), kissFrame(sampleAx25()));
    const Result r = run(arguments, QByteArray(), dir.path());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith(message), r.err.constData());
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
    // Its one address byte, 41, has the bit that no callsign byte has.
    QCOMPARE(rows.at(2).at(67), QByteArray("short-frame;unknown-type;bad-escape;bad-address"));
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

namespace {

// Rows of an SQL query on an SQLite file, each row's values joined by '|'.
QStringList sqliteRows(const QString &path, const QString &sql)
{
    QStringList rows;
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&rows));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        QSqlQuery query(db);
        if (db.open() && query.exec(sql)) {
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values << query.value(i).toString();
                rows << values.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

// An import killed while it writes without the sort indexes: what it committed is there
// and whole, the next open to write builds the indexes, and importing again adds the rest.
void tst_QuendalDecode::archiveImportKilled()
{
    QTemporaryDir dir;
    constexpr int frames = 45000; // three batches
    QByteArray kiss;
    for (int i = 0; i < frames; ++i) {
        QByteArray ax25 = sampleAx25();
        ax25[128] = char(i);
        ax25[129] = char(i >> 8);
        ax25[130] = char(i >> 16);
        kiss += kissTime(1797241287000 + qint64(i) * 1000) + kissFrame(ax25);
    }
    const QString capture = writeFile(dir, QStringLiteral("pass.kiss"), kiss);
    const QString db = dir.filePath(QStringLiteral("archive.db"));
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    const QString indexes = QStringLiteral("SELECT name, sql FROM sqlite_master "
                                           "WHERE type = 'index' ORDER BY name");
    QCOMPARE(run({QStringLiteral("--archive"), fresh, QStringLiteral("-f"), QStringLiteral("none"),
                  QStringLiteral("/dev/null")})
                 .exitCode,
             0);
    const QStringList allIndexes = sqliteRows(fresh, indexes);
    QVERIFY(allIndexes.join(u'\n').contains(QLatin1String("frames_source")));

    QProcess import;
    import.start(tool,
                 {QStringLiteral("--archive"), db, QStringLiteral("--station"),
                  QStringLiteral("alpha"), QStringLiteral("-f"), QStringLiteral("none"), capture});
    QVERIFY(import.waitForStarted(10000));
    // Killed once a batch is committed without the sort indexes.
    QDeadlineTimer deadline(60000);
    bool caught = false;
    while (!caught && import.state() == QProcess::Running && !deadline.hasExpired()) {
        QTest::qWait(5);
        caught = sqliteRows(db,
                            QStringLiteral("SELECT count(*) FROM sqlite_master "
                                           "WHERE name = 'frames_source'"))
                == QStringList {QStringLiteral("0")}
            && sqliteRows(db, QStringLiteral("SELECT count(*) > 0 FROM receptions"))
                == QStringList {QStringLiteral("1")};
    }
    import.kill();
    import.waitForFinished(10000);
    QVERIFY2(caught, "the import ended before it was seen without its sort indexes");
    const QStringList kept = sqliteRows(db, QStringLiteral("SELECT count(*) FROM receptions"));
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().toInt() > 0 && kept.first().toInt() < frames, qPrintable(kept.first()));
    QCOMPARE(sqliteRows(db, QStringLiteral("PRAGMA integrity_check")),
             QStringList {QStringLiteral("ok")});
    QVERIFY(sqliteRows(db, indexes) != allIndexes);

    // Opened to write (nothing to import): the indexes are built.
    QCOMPARE(run({QStringLiteral("--archive"), db, QStringLiteral("-f"), QStringLiteral("none"),
                  QStringLiteral("/dev/null")})
                 .exitCode,
             0);
    QCOMPARE(sqliteRows(db, indexes), allIndexes);
    const Result again
        = run({QStringLiteral("--archive"), db, QStringLiteral("--station"),
               QStringLiteral("alpha"), QStringLiteral("-f"), QStringLiteral("none"), capture});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(
        again.err.contains(
            QStringLiteral("archive: %1 new frames").arg(frames - kept.first().toInt()).toUtf8()),
        again.err);
    QCOMPARE(sqliteRows(db, indexes), allIndexes);
    const Result back
        = run({QStringLiteral("--from-archive"), db, QStringLiteral("-f"), QStringLiteral("csv")});
    QCOMPARE(back.out, run({QStringLiteral("-f"), QStringLiteral("csv"), capture}).out);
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

// A PostgreSQL password never reaches standard error, whatever the error.
void tst_QuendalDecode::passwordsHidden_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("shown");

    const QString socket = QStringLiteral("host=/nonexistent/quendal-socket");
    QTest::newRow("no server, user:password@")
        << QStringList {"--archive", "postgresql://qa:S3cretPw@/mission?" + socket, "in.txt"}
        << QByteArray("postgresql://qa:***@/mission?host=");
    QTest::newRow("no server, password=")
        << QStringList {"--from-archive", "postgresql://qa@/mission?password=S3cretPw&" + socket}
        << QByteArray("postgresql://qa@/mission?password=***&host=");
    QTest::newRow("a bad port=, user:password@")
        << QStringList {"--archive", "postgresql://qa:S3cretPw@/mission?port=abc", "in.txt"}
        << QByteArray("postgresql://qa:***@/mission?port=abc: not a port number: abc");
    QTest::newRow("a bad port, password=")
        << QStringList {"--from-archive", "postgresql://qa@h:99999/mission?password=S3cretPw"}
        << QByteArray("postgresql://qa@h:99999/mission?password=***: not a port number");
}

void tst_QuendalDecode::passwordsHidden()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, shown);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    const Result r = run(arguments, QByteArray(), dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(shown), r.err.constData());
    QVERIFY2(!r.err.contains("S3cretPw"), r.err.constData());
}

// A full disk: every write failure reported (status 2, one line), an earlier output kept,
// no journal name for an empty or cut journal, no temporary left.
void tst_QuendalDecode::fullDisk_data()
{
    QTest::addColumn<QStringList>("arguments"); // in a folder holding in.txt and out.csv
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("message");

    const QByteArray tooLarge = "cannot write: " + QByteArray(strerror(EFBIG));
    // The CSV of one frame (2.6 kB) fits the tool's buffer: only the last write fails.
    QTest::newRow("-o, room for part of it") << QStringList {"-f", "csv", "-o", "out.csv", "in.txt"}
                                             << qint64(1000) << "out.csv: " + tooLarge;
    QTest::newRow("-o, no room") << QStringList {"-f", "csv", "-o", "out.csv", "in.txt"}
                                 << qint64(0) << "out.csv: " + tooLarge;
    QTest::newRow("journals, room for part of one")
        << QStringList {"-f", "none", "-j", "j", "in.txt"} << qint64(1000)
        << QByteArray(strerror(EFBIG));
    QTest::newRow("journals, no room") << QStringList {"-f", "none", "-j", "j", "in.txt"}
                                       << qint64(0) << QByteArray(strerror(EFBIG));
    QTest::newRow("-o /dev/full") << QStringList {"-f", "csv", "-o", "FULL", "in.txt"} << qint64(-1)
                                  << "full: cannot write: " + QByteArray(strerror(ENOSPC));
    // The failed write ends the read inside a frame: the error alone, no word of the cut
    // frame.
    QTest::newRow("-o /dev/full, stopped inside a frame")
        << QStringList {"-f", "csv", "-o", "FULL", "many.kiss"} << qint64(-1)
        << "full: cannot write: " + QByteArray(strerror(ENOSPC));
}

void tst_QuendalDecode::fullDisk()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), QByteArray(sampleDump) + "\n\n" + sampleDump);
    writeFile(dir, QStringLiteral("out.csv"), "earlier");
    QByteArray many;
    for (int i = 0; i < 1000; ++i)
        many += kissFrame(sampleAx25());
    writeFile(dir, QStringLiteral("many.kiss"), many);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("j")));
    // "FULL": a device like /dev/full. As root a node of its own, so that a fault can
    // never replace the system's /dev/full.
    QString full = QStringLiteral("/dev/full");
    if (geteuid() == 0) {
        full = dir.filePath(QStringLiteral("full"));
        QVERIFY(mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
    }
    arguments.replaceInStrings(QStringLiteral("FULL"), full);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    if (limit >= 0)
        limitChildFileSize(process, rlim_t(limit));
    process.start(tool, arguments);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(message), err.constData());
    QCOMPARE(err.count('\n'), 1);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("out.csv"))), QByteArray("earlier"));
    QStringList expected {"in.txt", "j", "many.kiss", "out.csv"};
    if (geteuid() == 0)
        expected.insert(0, QStringLiteral("full"));
    QCOMPARE(entries(dir.path()), expected);
    QCOMPARE(entries(dir.filePath(QStringLiteral("j"))), QStringList());
}

// A real full file system: a small tmpfs, where mounting is allowed.
void tst_QuendalDecode::smallFileSystem()
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    SmallDisk disk(mountPoint, "64k");
    if (!disk.isMounted())
        QSKIP("cannot mount a tmpfs here (needs root): the file size limit cases stand in");
    writeFile(dir, QStringLiteral("small/out.csv"), "earlier");
    // Fill the rest of it, leaving less than one CSV row of room.
    {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) { }
    }
    QFile::resize(mountPoint + QStringLiteral("/filler"),
                  QFileInfo(mountPoint + QStringLiteral("/filler")).size() - 1024);
    const QString in = writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    const QString out = mountPoint + QStringLiteral("/out.csv");
    const Result r = run({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"), out,
                          QStringLiteral("-j"), mountPoint, in});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(strerror(ENOSPC)), r.err.constData());
    QCOMPARE(fileBytes(out), QByteArray("earlier"));
    QCOMPARE(entries(mountPoint), (QStringList {"filler", "out.csv"}));
}

// -o onto a FIFO or a device writes into it; the file stays what it was.
void tst_QuendalDecode::outputNotRegular_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("character device") << false;
}

void tst_QuendalDecode::outputNotRegular()
{
    QFETCH(bool, fifo);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray name = QFile::encodeName(target);
    QProcess reader;
    if (fifo) {
        QVERIFY(mkfifo(name.constData(), 0600) == 0);
        reader.start(QStringLiteral("cat"), {target});
        QVERIFY(reader.waitForStarted());
    } else if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        QSKIP("cannot make a device node here (needs root): the /dev/null case is not run");
    }
    const Result r = run({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"), target,
                          QStringLiteral("-q")},
                         sampleDump);
    QCOMPARE(r.exitCode, 0);
    struct stat st;
    QVERIFY(::lstat(name.constData(), &st) == 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    QCOMPARE(entries(dir.path()), QStringList {"target"});
    if (fifo) {
        QVERIFY(reader.waitForFinished(10000));
        QList<QByteArrayList> rows;
        QVERIFY(parseCsv(reader.readAllStandardOutput(), &rows));
        QCOMPARE(rows.size(), 2);
    }
}

// -o naming an input, by any name: refused, the input untouched.
void tst_QuendalDecode::outputIsAnInput_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("same name") << R"sh("$0" -f csv -o in.txt in.txt)sh";
    QTest::newRow("through a link") << R"sh(ln -s in.txt link && "$0" -f csv -o link in.txt)sh";
    QTest::newRow("another path") << R"sh("$0" -f csv -o ./sub/../in.txt other.txt in.txt)sh";
    QTest::newRow("standard input") << R"sh("$0" -f csv -o in.txt < in.txt)sh";
}

void tst_QuendalDecode::outputIsAnInput()
{
    QFETCH(QString, script);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    writeFile(dir, QStringLiteral("other.txt"), sampleDump);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const Result r = shell(script, dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(": is also an input; not overwritten"), r.err.constData());
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("in.txt"))), QByteArray(sampleDump));
}

void tst_QuendalDecode::fifoInput()
{
    // The writer sends a frame, waits, sends another: both read through one open.
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), sampleFrameText() + "\n");
    QVERIFY(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    const Result r = shell(
        R"sh((cat in.txt; sleep 0.3; cat in.txt) > fifo & "$0" -f csv fifo; s=$?; wait; exit $s)sh",
        dir.path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains("2 decoded"), r.err.constData());
}

// SIGINT and SIGTERM: status 130 or 143, an output file untouched, every journal whole,
// no temporary; after SIGKILL, no journal name for an empty or cut journal.
void tst_QuendalDecode::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGKILL") << int(SIGKILL) << -1;
}

void tst_QuendalDecode::interrupted()
{
    QFETCH(int, signal);
    QFETCH(int, status);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("out.csv"), "earlier");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(tool,
                  {QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("-o"),
                   QStringLiteral("out.csv"), QStringLiteral("-j"), QStringLiteral("j")});
    QVERIFY(process.waitForStarted());
    QByteArray frames;
    for (int i = 0; i < 200; ++i)
        frames += kissFrame(sampleAx25());
    process.write(frames); // standard input stays open: the tool waits for more
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.filePath(QStringLiteral("j")))
                                  .entryList({QStringLiteral("*.xml")}, QDir::Files)
                                  .size(),
                              200, 20000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    if (status >= 0) {
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(entries(dir.path()), (QStringList {"j", "out.csv"}));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("out.csv"))), QByteArray("earlier"));
    }
    const QStringList journals
        = QDir(dir.filePath(QStringLiteral("j"))).entryList({QStringLiteral("*.xml")});
    for (const QString &name : journals)
        QVERIFY2(QFileInfo(dir.filePath(QStringLiteral("j/") + name)).size() > 1000,
                 qPrintable(name));
    if (status >= 0)
        QCOMPARE(entries(dir.filePath(QStringLiteral("j"))), journals);
}

// A non-empty input with no frame at all: a warning and status 1; empty input is no
// failure.
void tst_QuendalDecode::nothingDecoded_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");

    QTest::newRow("comment only") << QStringList() << QByteArray("# nothing\n") << 1;
    QTest::newRow("binary without FEND") << QStringList() << QByteArray(100, '\x01') << 1;
    QTest::newRow("text read as KISS") << QStringList {"-i", "kiss"} << QByteArray(sampleDump) << 1;
    QTest::newRow("a line of prose")
        << QStringList() << QByteArray("hello, this is not a capture\n") << 1;
    QTest::newRow("a line of prose as hex lines")
        << QStringList {"-i", "hex"} << QByteArray("hello, this is not a capture\n") << 1;
    QTest::newRow("empty") << QStringList() << QByteArray() << 0;
    QTest::newRow("one frame") << QStringList() << QByteArray(sampleDump) << 0;
    // A damaged frame is still a frame: decoded and named in its status.
    QTest::newRow("a frame with stray letters")
        << QStringList {"-i", "hex"} << sampleFrameText().left(60) + "zz q" + "\n"
        << 0;
}

void tst_QuendalDecode::nothingDecoded()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);

    const Result r = run(arguments << QStringLiteral("-f") << QStringLiteral("csv"), input);
    QCOMPARE(r.exitCode, status);
    // A warning line before the summary.
    QCOMPARE(r.err.count('\n') > 1, status == 1);
}

// Names that are not valid UTF-8, closed standard streams.
void tst_QuendalDecode::oddNamesAndStreams_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("input name in Latin-1")
        << R"sh(cp in.txt "$(printf 'caf\351.txt')" && "$0" -f csv "$(printf 'caf\351.txt')")sh"
        << 0 << QByteArray("1 decoded");
    QTest::newRow("output name in Latin-1")
        << R"sh("$0" -f csv -o "$(printf 'r\351sultat.csv')" in.txt && test -s "$(printf 'r\351sultat.csv')")sh"
        << 0 << QByteArray("1 decoded");
    QTest::newRow("standard output closed")
        << R"sh("$0" in.txt >&-)sh" << 2 << QByteArray("quendal-decode: standard output: closed");
    QTest::newRow("standard input closed")
        << R"sh("$0" <&-)sh" << 2 << QByteArray("quendal-decode: standard input: closed");
}

void tst_QuendalDecode::oddNamesAndStreams()
{
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("in.txt"), sampleDump);
    const Result r = shell(script, dir.path());
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.err.contains(message), r.err.constData());
}

QTEST_GUILESS_MAIN(tst_QuendalDecode)
#include "tst_quendaldecode.moc"
