// SPDX-License-Identifier: GPL-3.0-or-later
// Missions: the field list from the doc's :field lines or every leaf of the tree, the
// metadata of meta, the paths read from parsed frames, the callsigns that claim a frame
// and the folders missions are found in.
#include "missionfile.h"
#include "missionfolders.h"

#include <QtTest>

namespace {

// A beacon with a nested type, an array of records, a field behind an `if`, a switch
// and an instance.
const char nestedKsy[] = R"(meta:
  id: sat
  endian: le
  -satellite: Test Sat
  -norad: 99001
  -callsigns: [TEST1, TEST2-5]
seq:
  - {id: kind, type: u1}
  - {id: head, type: head}
  - {id: cells, type: cell, repeat: expr, repeat-expr: 2}
  - {id: extra, type: u1, if: kind == 2}
  - id: body
    type:
      switch-on: kind
      cases:
        1: body_one
        2: body_two
instances:
  doubled: {value: head.volts * 2}
types:
  head:
    seq:
      - {id: volts, type: u2}
      - {id: name, type: str, size: 3, encoding: ASCII}
  cell:
    seq:
      - {id: temp, type: s1}
  body_one:
    seq:
      - {id: level, type: u1}
  body_two:
    seq:
      - {id: level, type: u1}
      - {id: flags, type: u1}
)";

QByteArray withDoc(const QByteArray &doc)
{
    return QByteArray(nestedKsy) + "doc: |\n" + doc;
}

std::shared_ptr<const Mission::Mission> load(const QByteArray &yaml, QString *error = nullptr)
{
    Mission::LoadError e;
    auto m = Mission::Mission::fromYaml(yaml, QStringLiteral("/missions/sat.ksy"), &e);
    if (error)
        *error = e.text();
    return m;
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

class tst_MissionFile : public QObject
{
    Q_OBJECT

private slots:
    void fieldList_data();
    void fieldList();
    void loadErrors_data();
    void loadErrors();
    void metadata();
    void values_data();
    void values();
    void valuesOutliveTheirTree_data();
    void valuesOutliveTheirTree();
    void cells_data();
    void cells();
    void claims_data();
    void claims();
    void folders();
};

void tst_MissionFile::fieldList_data()
{
    QTest::addColumn<QByteArray>("yaml");
    // name|path|unit|display name, one per field
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("doc lines, with units and display names")
        << withDoc("  A beacon.\n"
                   "  :field volts: head.volts [mV] Bus voltage\n"
                   "  :field first_temp: cells[0].temp [degC]\n"
                   "  :field level: body.level\n"
                   "  Not a field line: head.name\n")
        << QStringList {"volts|head.volts|mV|Bus voltage",
                        "first_temp|cells[0].temp|degC|first_temp", "level|body.level||level"};
    QTest::newRow("doc lines name their fields in their own order")
        << withDoc("  :field twice: doubled\n  :field kind: kind\n")
        << QStringList {"twice|doubled||twice", "kind|kind||kind"};
    // A repeated field is one leaf; both cases of the switch give their fields once.
    QTest::newRow("no doc lines: every leaf by its dotted path")
        << QByteArray(nestedKsy)
        << QStringList {"kind|kind||kind",
                        "head.volts|head.volts||head.volts",
                        "head.name|head.name||head.name",
                        "cells|cells||cells",
                        "extra|extra||extra",
                        "body.level|body.level||body.level",
                        "body.flags|body.flags||body.flags",
                        "body|body||body",
                        "doubled|doubled||doubled"};
    QTest::newRow("a doc without field lines")
        << QByteArray("meta: {id: t}\ndoc: just text\nseq:\n  - {id: a, type: u1}\n")
        << QStringList {"a|a||a"};
    QTest::newRow("a type that holds itself ends")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: node, type: node}\ntypes:\n  node:\n"
                      "    seq:\n      - {id: v, type: u1}\n      - {id: next, type: node, "
                      "if: v != 0}\n")
        << QStringList {"node.v|node.v||node.v", "node.next|node.next||node.next"};
}

void tst_MissionFile::fieldList()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, fields);
    QString error;
    const auto mission = load(yaml, &error);
    QVERIFY2(mission, qPrintable(error));
    QStringList got;
    for (const Mission::MissionField &f : mission->fields())
        got << QStringList {QString::fromUtf8(f.name), f.path, QString::fromUtf8(f.unit),
                            f.displayName}
                   .join(u'|');
    QCOMPARE(got, fields);
}

void tst_MissionFile::loadErrors_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("error");
    // The doc's first line is line 36 of the description.
    QTest::newRow("a path to no field")
        << withDoc("  :field volts: head.volts\n  :field bad: head.amps\n")
        << "/missions/sat.ksy:37: /doc: field 'bad': 'head.amps': no type has a field 'amps'";
    QTest::newRow("a path that is not one")
        << withDoc("  :field bad: head..volts\n")
        << "/missions/sat.ksy:36: /doc: field 'bad': 'head..volts' is not a field path (names "
           "and [N] indexes, joined by '.')";
    QTest::newRow("a field listed twice")
        << withDoc("  :field v: head.volts\n  :field v: kind\n")
        << "/missions/sat.ksy:37: /doc: the field 'v' is listed twice";
    QTest::newRow("a NORAD number that is not one")
        << QByteArray("meta:\n  id: t\n  -norad: ISS\nseq:\n  - {id: a, type: u1}\n")
        << "/missions/sat.ksy:3: /meta/-norad: a NORAD catalogue number is a positive integer";
    QTest::newRow("a callsign that is not one")
        << QByteArray(
               "meta:\n  id: t\n  -callsigns: [F4ABC, F4ABC-16]\nseq:\n  - {id: a, type: u1}\n")
        << "/missions/sat.ksy:3: /meta/-callsigns: 'F4ABC-16' is not a callsign (CALL or "
           "CALL-SSID, SSID 0 to 15)";
    QTest::newRow("the description's own mistake")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: u9}\n")
        << "/missions/sat.ksy:3: /seq/0/type: unknown type 'u9'";
}

void tst_MissionFile::loadErrors()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, error);
    QString got;
    QVERIFY(!load(yaml, &got));
    QCOMPARE(got, error);
}

void tst_MissionFile::metadata()
{
    const auto mission = load(nestedKsy);
    QVERIFY(mission);
    QCOMPARE(mission->name(), QStringLiteral("sat"));
    QCOMPARE(mission->satellite(), QStringLiteral("Test Sat"));
    QCOMPARE(mission->norad(), 99001);
    QCOMPARE(mission->callsigns(), QStringList({"TEST1", "TEST2-5"}));

    // The example mission, as installed.
    Mission::LoadError e;
    const auto example = Mission::Mission::load(QStringLiteral(EXAMPLE_MISSION), &e);
    QVERIFY2(example, qPrintable(e.text()));
    QCOMPARE(example->name(), QStringLiteral("oresat0_5"));
    QCOMPARE(example->norad(), 60525);
    QCOMPARE(example->callsigns(), QStringList {"KJ7SAT"});
    QCOMPARE(example->fields().size(), size_t(48));
    QCOMPARE(example->fields().back().path, QStringLiteral("beacon.vbatt_volts"));
}

void tst_MissionFile::values_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("cell"); // "<none>" for an absent value
    // kind, volts (le), name, two cells, [extra], body
    const QByteArray one = QByteArray::fromHex("01"
                                               "3412"
                                               "414243"
                                               "05fb"
                                               "07");
    const QByteArray two = QByteArray::fromHex("02"
                                               "3412"
                                               "414243"
                                               "05fb"
                                               "63"
                                               "0809");
    QTest::newRow("a top field") << one << "kind" << QByteArray("1");
    QTest::newRow("nested") << one << "head.volts" << QByteArray("4660");
    QTest::newRow("a string") << one << "head.name" << QByteArray("ABC");
    QTest::newRow("an array element by [N]") << one << "cells[1].temp" << QByteArray("-5");
    QTest::newRow("an array element by .N") << one << "cells.0.temp" << QByteArray("5");
    QTest::newRow("a whole array") << one << "cells" << QByteArray(R"([{"temp":5},{"temp":-5}])");
    QTest::newRow("an index past the end") << one << "cells[2].temp" << QByteArray("<none>");
    QTest::newRow("if false") << one << "extra" << QByteArray("<none>");
    QTest::newRow("if true") << two << "extra" << QByteArray("99");
    QTest::newRow("the switch's first case") << one << "body.level" << QByteArray("7");
    QTest::newRow("a field only the other case has") << one << "body.flags" << QByteArray("<none>");
    QTest::newRow("the switch's second case") << two << "body.flags" << QByteArray("9");
    QTest::newRow("an instance") << one << "doubled" << QByteArray("9320");
    QTest::newRow("past a parse failure") << one.left(4) << "head.name" << QByteArray("<none>");
    QTest::newRow("before a parse failure") << one.left(4) << "head.volts" << QByteArray("4660");
    QTest::newRow("an empty frame") << QByteArray() << "kind" << QByteArray("<none>");
}

void tst_MissionFile::values()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, path);
    QFETCH(QByteArray, cell);
    const auto mission = load(withDoc("  :field f: " + path.toUtf8() + "\n"));
    QVERIFY(mission);
    const Mission::Value tree = mission->parse(frame);
    const std::vector<Mission::Value> values = mission->values(tree);
    QCOMPARE(values.size(), size_t(1));
    QCOMPARE(values[0].isNone() ? QByteArray("<none>") : Mission::cellText(values[0]), cell);
    QCOMPARE(Mission::parseError(tree).isEmpty(), frame.size() >= 7);
}

void tst_MissionFile::valuesOutliveTheirTree_data()
{
    // A field's value keeps what it points to after the frame's tree is dropped.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("a string") << "head.name" << QByteArray(R"("ABC")");
    QTest::newRow("an object") << "head" << QByteArray(R"({"volts":4660,"name":"ABC"})");
    QTest::newRow("an array of objects") << "cells" << QByteArray(R"([{"temp":5},{"temp":-5}])");
    QTest::newRow("the switch's object") << "body" << QByteArray(R"({"level":7})");
}

void tst_MissionFile::valuesOutliveTheirTree()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, json);
    const auto mission = load(withDoc("  :field f: " + path.toUtf8() + "\n"));
    QVERIFY(mission);
    const std::vector<Mission::Value> values
        = mission->values(mission->parse(QByteArray::fromHex("01341241424305fb07")));
    QCOMPARE(Mission::cellJson(values.at(0)), json);
}

void tst_MissionFile::cells_data()
{
    // How each kind of value is written: a CSV cell and a JSON value.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("an integer") << "n" << QByteArray("-2") << QByteArray("-2");
    QTest::newRow("a u8 above 2^63")
        << "big" << QByteArray("18446744073709551615") << QByteArray("18446744073709551615");
    QTest::newRow("a float") << "f" << QByteArray("1.5") << QByteArray("1.5");
    QTest::newRow("a bit as a boolean") << "bit" << QByteArray("true") << QByteArray("true");
    QTest::newRow("bytes as hex") << "raw" << QByteArray("00c0ff") << QByteArray("\"00c0ff\"");
    QTest::newRow("a string with a comma and a quote")
        << "text" << QByteArray("a,\"") << QByteArray(R"("a,\"")");
    QTest::newRow("an enum by its name") << "mode" << QByteArray("safe") << QByteArray("\"safe\"");
    QTest::newRow("an enum value without a name") << "other" << QByteArray("9") << QByteArray("9");
    QTest::newRow("an array") << "list" << QByteArray("[1,2]") << QByteArray("[1,2]");
    QTest::newRow("absent") << "absent" << QByteArray() << QByteArray("null");
}

void tst_MissionFile::cells()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, json);
    const QByteArray yaml = "meta: {id: kinds, endian: be}\ndoc: ':field v: " + path.toUtf8() + R"('
seq:
  - {id: n, type: s1}
  - {id: big, type: u8}
  - {id: f, type: f4}
  - {id: bit, type: b1}
  - {id: pad, type: b7}
  - {id: raw, size: 3}
  - {id: text, type: str, size: 3, encoding: ASCII}
  - {id: mode, type: u1, enum: modes}
  - {id: other, type: u1, enum: modes}
  - {id: list, type: u1, repeat: expr, repeat-expr: 2}
  - {id: absent, type: u1, if: false}
enums:
  modes: {1: safe}
)";
    const auto mission = load(yaml);
    QVERIFY(mission);
    const QByteArray frame = QByteArray::fromHex("fe"
                                                 "ffffffffffffffff"
                                                 "3fc00000"
                                                 "80"
                                                 "00c0ff"
                                                 "612c22"
                                                 "01"
                                                 "09"
                                                 "0102");
    const Mission::Value tree = mission->parse(frame);
    QCOMPARE(Mission::parseError(tree), QByteArray());
    const Mission::Value value = mission->values(tree).at(0);
    QCOMPARE(Mission::cellText(value), cell);
    QCOMPARE(Mission::cellJson(value), json);
}

void tst_MissionFile::claims_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<int>("ssid");
    QTest::addColumn<bool>("claimed");
    QTest::newRow("a callsign without SSID: SSID 0") << "TEST1" << 0 << true;
    QTest::newRow("a callsign without SSID: any SSID") << "TEST1" << 11 << true;
    QTest::newRow("lower case") << "test1" << 3 << true;
    QTest::newRow("a callsign with its SSID") << "TEST2" << 5 << true;
    QTest::newRow("a callsign with another SSID") << "TEST2" << 0 << false;
    QTest::newRow("a longer callsign") << "TEST10" << 0 << false;
    QTest::newRow("a shorter callsign") << "TEST" << 0 << false;
    QTest::newRow("none") << "" << 0 << false;
}

void tst_MissionFile::claims()
{
    QFETCH(QString, callsign);
    QFETCH(int, ssid);
    QFETCH(bool, claimed);
    const auto mission = load(nestedKsy);
    QVERIFY(mission);
    QCOMPARE(mission->claims(callsign, ssid), claimed);
}

void tst_MissionFile::folders()
{
    // The user's folder first, then the system's; a user's mission hides one of the
    // same name.
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user"));
    const QString system = dir.filePath(QStringLiteral("system"));
    qputenv("XDG_DATA_HOME", user.toUtf8());
    qputenv("XDG_DATA_DIRS", system.toUtf8());
    const QString userSat = writeFile(user + "/quendal/missions/sat.ksy", nestedKsy);
    writeFile(system + "/quendal/missions/sat.ksy", "not read");
    const QString systemOther = writeFile(system + "/quendal/missions/other.ksy", nestedKsy);
    writeFile(system + "/quendal/missions/notes.txt", "not a mission");

    QCOMPARE(MissionFolders::folders(),
             QStringList({user + "/quendal/missions", system + "/quendal/missions"}));
    QCOMPARE(MissionFolders::resolve(QStringLiteral("sat")), userSat);
    QCOMPARE(MissionFolders::resolve(QStringLiteral("other")), systemOther);
    QCOMPARE(MissionFolders::resolve(QStringLiteral("none")), QString());
    QCOMPARE(MissionFolders::resolve(QStringLiteral("none.ksy")), QStringLiteral("none.ksy"));
    QCOMPARE(MissionFolders::resolve(QStringLiteral("./sat")), QStringLiteral("./sat"));
    QCOMPARE(MissionFolders::installed(), QStringList({systemOther, userSat}));

    // One that does not load is left out, said.
    writeFile(user + "/quendal/missions/broken.ksy",
              "meta: {id: b}\nseq:\n  - {id: a, type: u9}\n");
    QStringList errors;
    const auto missions = MissionFolders::loadInstalled(&errors);
    QCOMPARE(missions.size(), size_t(2));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.at(0).startsWith(user + "/quendal/missions/broken.ksy:3: "),
             qPrintable(errors.at(0)));
}

QTEST_GUILESS_MAIN(tst_MissionFile)
#include "tst_missionfile.moc"
