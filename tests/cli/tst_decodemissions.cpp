// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode with missions, run as a process: a mission found by name in the data
// folders, its fields as CSV and JSON lines from files and a live link, --missions auto
// on a capture of several satellites, where the board's frames stay byte for byte as
// they were, and the options' errors.
#include "missionfixtures.h"

#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

using namespace fixtures;
using namespace missionfixtures;

namespace {

// The value at a dotted path of a tree, null where it is absent.
QJsonValue at(const QJsonObject &tree, const QString &path)
{
    QJsonValue v = tree;
    for (const QString &step : path.split(u'.'))
        v = v.toObject().value(step);
    return v.isUndefined() ? QJsonValue() : v;
}

// A report's frames: the board's are 46 lines each, a mission's end with an empty line.
QByteArrayList reportChunks(const QByteArray &text, const QList<bool> &isMission)
{
    QByteArrayList chunks;
    qsizetype pos = 0;
    for (bool mission : isMission) {
        qsizetype end = pos;
        if (mission) {
            end = text.indexOf("\n\n", pos);
            end = end < 0 ? text.size() : end + 2;
        } else {
            for (int i = 0; i < 46 && end >= 0; ++i)
                end = text.indexOf('\n', end) + 1;
        }
        chunks << text.mid(pos, end - pos);
        pos = end;
    }
    return chunks;
}

} // namespace

class tst_DecodeMissions : public QObject
{
    Q_OBJECT

private slots:
    void fieldsByName();
    void csv();
    void unusualFields_data();
    void unusualFields();
    void autoOnMixedCapture_data();
    void autoOnMixedCapture();
    void liveLink();
    void errors_data();
    void errors();
};

void tst_DecodeMissions::fieldsByName()
{
    // Each field of each frame is the value at its path in the reference's tree.
    Missions missions;
    const QString hex = writeFile(missions.filePath(QStringLiteral("frames.hex")),
                                  fileBytes(QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.hex")));
    const Result r = missions.run({"--mission", "oresat0_5", "-f", "jsonl", hex});
    QCOMPARE(r.exitCode, 0);
    const QList<QJsonObject> trees = missionTrees();
    const QByteArrayList out = lines(r.out);
    QCOMPARE(out.size(), trees.size());
    const QString ksy = QStringLiteral(EXAMPLE_MISSION_DIR "/oresat0_5.ksy");
    QList<QPair<QString, QString>> fieldPaths; // the doc's names and paths, in order
    for (const QByteArray &line : lines(fileBytes(ksy))) {
        const QByteArray field = line.trimmed();
        if (field.startsWith(":field ")) {
            const QByteArrayList parts = field.mid(7).split(':');
            fieldPaths.append(
                {QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1).trimmed())});
        }
    }
    QCOMPARE(fieldPaths.size(), 48);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(out.at(i)).object();
        QCOMPARE(line.value("index").toInt(), i + 1);
        QCOMPARE(line.value("input").toString(), hex);
        QCOMPARE(line.value("mission").toString(), QStringLiteral("oresat0_5"));
        QCOMPARE(line.value("parse_error"), QJsonValue());
        const QJsonObject fields = line.value("fields").toObject();
        QCOMPARE(fields.keys().size(), fieldPaths.size());
        for (const auto &[name, path] : std::as_const(fieldPaths)) {
            QVERIFY2(fields.contains(name), qPrintable(name));
            QCOMPARE(fields.value(name), at(trees.at(i), path));
        }
    }
}

void tst_DecodeMissions::csv()
{
    // The reception columns first, then the fields; a frame cut short gives the fields
    // read before the failure, empty cells after it and its parse error.
    Missions missions;
    const QByteArray frame = missionFrames().at(0);
    const QString in
        = writeFile(missions.filePath(QStringLiteral("in.hex")),
                    "2026-12-14T10:00:00Z|" + frame.toHex() + "\n" + frame.left(40).toHex() + "\n");
    const QString ksy = missions.filePath(QStringLiteral("data/quendal/missions/oresat0_5.ksy"));
    const Result r = missions.run({"--mission", ksy, "-f", "csv", in});
    QCOMPARE(r.exitCode, 0);
    // Flagged by the mission's decoding, not the board's (whose layout neither fits).
    QVERIFY2(r.err.contains(" 2 decoded, 1 flagged, "), r.err.constData());
    QList<QByteArrayList> rows;
    QVERIFY(parseCsv(r.out, &rows));
    QCOMPARE(rows.size(), 3);
    const QByteArrayList header = rows.at(0);
    QCOMPARE(header.mid(0, 5),
             QByteArrayList({"index", "input", "reception_utc", "mission", "dest_callsign"}));
    QCOMPARE(header.size(), 4 + 48 + 3);
    QCOMPARE(header.mid(header.size() - 4),
             QByteArrayList({"vbatt_volts", "frame_status", "parse_error", "frame_hex"}));
    const auto cell = [&](int row, const char *name) {
        return rows.at(row).at(header.indexOf(name));
    };
    QCOMPARE(cell(1, "index"), QByteArray("1"));
    QCOMPARE(cell(1, "reception_utc"), QByteArray("2026-12-14T10:00:00Z"));
    QCOMPARE(cell(1, "src_callsign"), QByteArray("KJ7SAT"));
    QCOMPARE(cell(1, "frame_status"), QByteArray());
    QCOMPARE(cell(1, "vbatt_volts"), QByteArray("8.2"));
    QCOMPARE(cell(2, "index"), QByteArray("2"));
    QCOMPARE(cell(2, "reception_utc"), QByteArray());
    QCOMPARE(cell(2, "src_callsign"), QByteArray("KJ7SAT"));
    QCOMPARE(cell(2, "frame_status"), QByteArray("parse-error"));
    QVERIFY(!cell(2, "parse_error").isEmpty());
    QCOMPARE(cell(2, "vbatt_volts"), QByteArray());
    QCOMPARE(cell(2, "pack_1_vbatt"), QByteArray());
}

void tst_DecodeMissions::unusualFields_data()
{
    QTest::addColumn<QByteArray>("ksy");
    QTest::addColumn<QString>("name"); // the one field's name; empty for none
    QTest::newRow("no field") << QByteArray("meta:\n  id: empty\n") << QString();
    QTest::newRow("a name to quote")
        << QByteArray("meta:\n  id: odd\ndoc: |\n  :field a\"b,c: x [m/s]\n"
                      "seq:\n  - id: x\n    type: u1\n")
        << QStringLiteral("a\"b,c");
}

void tst_DecodeMissions::unusualFields()
{
    // The columns come from the mission's field records whatever their names, and the
    // fields' object is there even when it is empty.
    QFETCH(QByteArray, ksy);
    QFETCH(QString, name);
    Missions missions;
    const QString file = writeFile(missions.filePath(QStringLiteral("m.ksy")), ksy);
    const QString in = writeFile(missions.filePath(QStringLiteral("in.hex")),
                                 missionFrames().at(0).toHex() + "\n");
    const Result json = missions.run({"--mission", file, "-f", "jsonl", in});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonObject line = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject fields = line.value("fields").toObject();
    QVERIFY(line.value("fields").isObject());
    QCOMPARE(fields.keys(), name.isEmpty() ? QStringList() : QStringList {name});
    QVERIFY(line.value("frame_hex").toString().toLatin1().contains(missionFrames().at(0).toHex()));
    const Result csv = missions.run({"--mission", file, "-f", "csv", in});
    QCOMPARE(csv.exitCode, 0);
    QList<QByteArrayList> rows;
    QVERIFY(parseCsv(csv.out, &rows));
    QCOMPARE(rows.size(), 2);
    QByteArrayList header {"index", "input", "reception_utc", "mission"};
    if (!name.isEmpty())
        header << name.toUtf8();
    header << "frame_status"
           << "parse_error"
           << "frame_hex";
    QCOMPARE(rows.at(0), header);
    QCOMPARE(rows.at(1).size(), header.size());
}

void tst_DecodeMissions::autoOnMixedCapture_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("jsonl") << "jsonl";
    QTest::newRow("report") << "report";
}

void tst_DecodeMissions::autoOnMixedCapture()
{
    // The board's frames and the example satellite's, interleaved: with --missions auto
    // each frame is written as its own decoding writes it, the board's byte for byte as
    // without missions, the satellite's as --mission writes them.
    QFETCH(QString, format);
    Missions missions;
    const QByteArrayList sat = missionFrames();
    QVERIFY(sat.size() >= 3);
    QByteArray capture = kissTime(1797241287000) + kissFrame(sampleAx25());
    capture += kissTime(1797241288000) + kissFrame(sat.at(0));
    capture += kissFrame(sampleAx25().left(40)) + kissFrame(sat.at(1));
    capture += kissFrame(withPath(sampleAx25(), {"WIDE1-1"})) + kissFrame(sat.at(2));
    const QList<bool> isMission {false, true, false, true, false, true};
    const QString in = writeFile(missions.filePath(QStringLiteral("mixed.kiss")), capture);

    const Result board = missions.run({"-f", format, in});
    const Result mission = missions.run({"--mission", "oresat0_5", "-f", format, in});
    const Result mixed = missions.run({"--missions", "auto", "-f", format, in});
    QCOMPARE(board.exitCode, 0);
    QCOMPARE(mission.exitCode, 0);
    QCOMPARE(mixed.exitCode, 0);
    QByteArrayList boardChunks, missionChunks;
    if (format == QLatin1String("jsonl")) {
        for (const QByteArray &line : lines(board.out))
            boardChunks << line + '\n';
        for (const QByteArray &line : lines(mission.out))
            missionChunks << line + '\n';
    } else {
        boardChunks = reportChunks(board.out, QList<bool>(isMission.size(), false));
        missionChunks = reportChunks(mission.out, QList<bool>(isMission.size(), true));
    }
    QCOMPARE(boardChunks.size(), isMission.size());
    QCOMPARE(missionChunks.size(), isMission.size());
    QByteArray expected;
    for (qsizetype i = 0; i < isMission.size(); ++i)
        expected += isMission.at(i) ? missionChunks.at(i) : boardChunks.at(i);
    QCOMPARE(mixed.out, expected);
    QVERIFY(mixed.out.contains("OreSat0.5") || mixed.out.contains("\"oresat0_5\""));
}

void tst_DecodeMissions::liveLink()
{
    // Live, each frame's line is written as it arrives, the same fields as from a file.
    Missions missions;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString target = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    QProcess process;
    process.setProcessEnvironment(missions.environment());
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                  {"--kiss-tcp", target, "--missions", "auto", "-f", "jsonl", "-q"});
    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket *tnc = server.nextPendingConnection();
    const QByteArrayList sat = missionFrames();
    tnc->write(kissFrame(sat.at(0)) + kissFrame(sampleAx25()) + kissFrame(sat.at(1)));
    QVERIFY(tnc->waitForBytesWritten(5000));
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (out.count('\n') < 3 && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 0);
    const QByteArrayList got = lines(out);
    QCOMPARE(got.size(), 3);
    const QList<QJsonObject> trees = missionTrees();
    for (int i : {0, 2}) {
        const QJsonObject line = QJsonDocument::fromJson(got.at(i)).object();
        QCOMPARE(line.value("mission").toString(), QStringLiteral("oresat0_5"));
        QCOMPARE(line.value("fields").toObject().value("pack_1_vbatt"),
                 at(trees.at(i / 2), QStringLiteral("beacon.pack_1_vbatt")));
    }
    QVERIFY(!QJsonDocument::fromJson(got.at(1)).object().contains("mission"));
}

void tst_DecodeMissions::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no mission of that name")
        << QStringList {"--mission", "nosuch", "in.kiss"}
        << "quendal-decode: --mission: no mission 'nosuch' in @/data/quendal/missions, "
           "@/system/quendal/missions\n";
    QTest::newRow("one mission and every mission")
        << QStringList {"--mission", "oresat0_5", "--missions", "auto"}
        << "quendal-decode: --mission and --missions auto: one mission for every frame, or "
           "each frame's own\n";
    QTest::newRow("CSV of several missions")
        << QStringList {"--missions", "auto", "-f", "csv"}
        << "quendal-decode: --missions auto writes rows of several kinds: use -f jsonl or "
           "report, or one --mission for CSV\n";
    QTest::newRow("an unknown mode")
        << QStringList {"--missions", "all"}
        << "quendal-decode: unknown missions mode 'all' (none or auto)\n";
    QTest::newRow("decoding again without an archive")
        << QStringList {"--missions", "auto", "--redecode", "in.kiss"}
        << "quendal-decode: --redecode needs --archive and --mission or --missions auto\n";
    QTest::newRow("decoding again without a mission")
        << QStringList {"--archive", "a.db", "--redecode"}
        << "quendal-decode: --redecode needs --archive and --mission or --missions auto\n";
}

void tst_DecodeMissions::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Missions missions;
    const Result r = missions.run(arguments);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err), message.replace(u'@', missions.filePath(QString())));
}

QTEST_GUILESS_MAIN(tst_DecodeMissions)
#include "tst_decodemissions.moc"
