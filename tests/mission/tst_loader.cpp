// SPDX-License-Identifier: GPL-3.0-or-later
// Loading descriptions: the mistakes a description can hold, each with its file, line
// and key; imports.
#include "mission.h"

#include <QTest>

using namespace Mission;

class TestLoader : public QObject
{
    Q_OBJECT

private slots:
    void loadErrors_data();
    void loadErrors();
    void imports_data();
    void imports();
    void importErrorNamesTheImportedFile();
};

void TestLoader::loadErrors_data()
{
    QTest::addColumn<QByteArray>("ksy");
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown key") << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    typo: u1\n")
                                 << QStringLiteral("inline.ksy:4: /seq/0/typo: unknown key 'typo'");
    QTest::newRow("unknown type") << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    type: foo\n")
                                  << QStringLiteral(
                                         "inline.ksy:4: /seq/0/type: unknown type 'foo'");
    QTest::newRow("unknown type in a nested type")
        << QByteArray("meta: {id: t}\ntypes:\n  h:\n    seq:\n      - id: a\n        type: "
                      "foo::bar\n")
        << QStringLiteral("inline.ksy:6: /types/h/seq/0/type: unknown type 'foo::bar'");
    QTest::newRow("expression cut short")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    size: 1 +\n")
        << QStringLiteral("inline.ksy:4: /seq/0/size: unexpected end of expression in '1 +'");
    QTest::newRow("unknown name in an expression")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    size: nope * 2\n")
        << QStringLiteral("inline.ksy:4: /seq/0/size: unknown name 'nope' in 'nope * 2'");
    QTest::newRow("no byte order")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    type: u2\n")
        << QStringLiteral("inline.ksy:4: /seq/0/type: 'u2' needs a byte order (meta/endian "
                          "or u2le, u2be)");
    QTest::newRow("no encoding")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    type: str\n    size: 2\n")
        << QStringLiteral("inline.ksy:3: /seq/0: a string needs an encoding (encoding or "
                          "meta/encoding)");
    QTest::newRow("process not built in")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    size: 2\n    process: "
                      "my_cipher(3)\n")
        << QStringLiteral("inline.ksy:5: /seq/0/process: unknown process 'my_cipher'");
    QTest::newRow("unknown enum")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    type: u1\n    enum: nope\n")
        << QStringLiteral("inline.ksy:5: /seq/0/enum: unknown enum 'nope'");
    QTest::newRow("unknown enum value in an expression")
        << QByteArray("meta: {id: t}\nenums:\n  e: {1: one}\nseq:\n  - id: a\n    size: "
                      "e::two\n")
        << QStringLiteral("inline.ksy:6: /seq/0/size: enum 'e' has no 'two' in 'e::two'");
    QTest::newRow("bytes without a size")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n")
        << QStringLiteral("inline.ksy:3: /seq/0: needs a size (size, size-eos or terminator)");
    QTest::newRow("no meta id") << QByteArray("meta: {endian: le}\nseq: []\n")
                                << QStringLiteral("inline.ksy:1: /meta/id: meta needs an id");
    QTest::newRow("YAML syntax") << QByteArray("meta: {id: t}\nseq: [\n")
                                 << QStringLiteral(
                                        "inline.ksy:3: /: end of sequence flow not found");
    QTest::newRow("wrong argument count")
        << QByteArray("meta: {id: t}\nseq:\n  - id: a\n    type: p(1)\ntypes:\n  p:\n    "
                      "params: [{id: x}, {id: y}]\n")
        << QStringLiteral("inline.ksy:4: /seq/0/type: 'p' takes 2 arguments, not 1");
    QTest::newRow("field defined twice")
        << QByteArray("meta: {id: t}\nseq:\n  - {id: a, type: u1}\n  - {id: a, type: u1}\n")
        << QStringLiteral("inline.ksy:4: /seq/1/id: 'a' is defined twice");
    QTest::newRow("unsupported encoding")
        << QByteArray("meta: {id: t, encoding: KLINGON}\nseq: []\n")
        << QStringLiteral("inline.ksy:1: /meta/encoding: unsupported encoding 'KLINGON'");
    QTest::newRow("import not found")
        << QByteArray("meta:\n  id: t\n  imports: [nowhere]\n")
        << QStringLiteral("inline.ksy:3: /meta/imports/0: cannot read");
}

void TestLoader::loadErrors()
{
    QFETCH(QByteArray, ksy);
    QFETCH(QString, text);
    LoadError error;
    QVERIFY(!Description::fromYaml(ksy, QStringLiteral("inline.ksy"), &error));
    QVERIFY2(error.text().startsWith(text), qPrintable(error.text()));
}

void TestLoader::imports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("tree");
    QTest::newRow("a type and an enum of another file, its byte order")
        << QStringLiteral("imp_main.ksy") << QByteArray("010202")
        << QByteArray(R"({"head":{"word":513},"kind":"green"})");
    QTest::newRow("an imported type's _root is itself")
        << QStringLiteral("imp_root.ksy") << QByteArray("07000501")
        << QByteArray(
               R"({"raw":7,"reading":{"raw":5,"unit":"volt","scaled":50,"own_root_raw":5}})");
}

void TestLoader::imports()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, tree);
    LoadError error;
    const auto d = Description::load(QStringLiteral(MISSION_TEST_DATA "/") + file, &error);
    QVERIFY2(d, qPrintable(error.text()));
    QCOMPARE(dumpJson(Mission::parse(*d, QByteArray::fromHex(hex))), tree);
}

void TestLoader::importErrorNamesTheImportedFile()
{
    LoadError error;
    QVERIFY(!Description::load(QStringLiteral(MISSION_TEST_DATA "/imp_broken.ksy"), &error));
    QVERIFY2(error.file.endsWith(QLatin1String("imp_missing_type.ksy")), qPrintable(error.text()));
    QCOMPARE(error.line, 5);
    QCOMPARE(error.key, QStringLiteral("/seq/0/type"));
}

QTEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
