// SPDX-License-Identifier: GPL-3.0-or-later
// The tree's values: numbers written as JavaScript writes them, a tree that outlives its
// description.
#include "mission.h"

#include <QTest>

using namespace Mission;

class TestValue : public QObject
{
    Q_OBJECT

private slots:
    void treeOutlivesItsDescription();
    void numbers_data();
    void numbers();
};

void TestValue::treeOutlivesItsDescription()
{
    LoadError error;
    auto d = Description::fromYaml("meta: {id: t}\nseq:\n  - {id: inner, type: i}\ntypes:\n  i:\n"
                                   "    seq: [{id: a, type: u1}]\n",
                                   QStringLiteral("inline.ksy"), &error);
    QVERIFY2(d, qPrintable(error.text()));
    const Value root = Mission::parse(*d, QByteArray::fromHex("07"));
    const Value inner = root.toObject()->fields[0];
    d.reset();
    QCOMPARE(dumpJson(inner), QByteArray(R"({"a":7})"));
}

void TestValue::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("integer") << 3.0 << QByteArray("3");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("fraction") << -1.75 << QByteArray("-1.75");
    QTest::newRow("1e21") << 1e21 << QByteArray("1e+21");
    QTest::newRow("below 1e21") << 1.5e20 << QByteArray("150000000000000000000");
    QTest::newRow("small") << 1e-7 << QByteArray("1e-7");
    QTest::newRow("just above 1e-6") << 1.5e-6 << QByteArray("0.0000015");
    QTest::newRow("many digits") << 1.2345678901234568e-300
                                 << QByteArray("1.2345678901234568e-300");
    QTest::newRow("infinity") << qInf() << QByteArray("null");
}

void TestValue::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(formatNumber(value), text);
}

QTEST_GUILESS_MAIN(TestValue)
#include "tst_value.moc"
