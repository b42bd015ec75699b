// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's proxy: rows inserted above others reach the view as rows added at the
// end, what the view pointed at follows its row, and a large insertion or reset comes in
// steps.
#include "tablerowsproxy.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

class TableRowsProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void insertions_data();
    void insertions();
    void resets_data();
    void resets();
};

void TableRowsProxyTest::insertions_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("step");
    // The view's insertions, in order, as "first-last".
    QTest::addColumn<QStringList>("told");
    // The row of the current item ("r2", the third before) afterwards, -1 without one.
    QTest::addColumn<int>("current");

    QTest::newRow("on top") << 5 << 0 << 2 << 100 << QStringList {"5-6"} << 4;
    QTest::newRow("in the middle") << 5 << 3 << 2 << 100 << QStringList {"5-6"} << 2;
    QTest::newRow("just above the current row") << 5 << 2 << 1 << 100 << QStringList {"5-5"} << 3;
    QTest::newRow("at the end") << 5 << 5 << 2 << 100 << QStringList {"5-6"} << 2;
    QTest::newRow("a large count, in steps")
        << 0 << 0 << 10 << 4 << QStringList {"0-3", "4-7", "8-9"} << -1;
    QTest::newRow("a large insertion at the end, in steps")
        << 5 << 5 << 5 << 2 << QStringList {"5-6", "7-8", "9-9"} << 2;
    QTest::newRow("on top, larger than a step: at once")
        << 5 << 0 << 5 << 2 << QStringList {"5-9"} << 7;
}

void TableRowsProxyTest::insertions()
{
    QFETCH(int, rows);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(int, step);
    QFETCH(QStringList, told);
    QFETCH(int, current);

    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts << QStringLiteral("r%1").arg(i);
    QStringListModel source(texts);
    TableRowsProxy proxy(nullptr, step);
    proxy.setSourceModel(&source);
    QItemSelectionModel selection(&proxy);
    if (rows > 2)
        selection.setCurrentIndex(proxy.index(2, 0), QItemSelectionModel::SelectCurrent);
    QStringList inserted;
    connect(&proxy, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                inserted << QStringLiteral("%1-%2").arg(first).arg(last);
                // The view's count is the rows it was told, each one there to read.
                QCOMPARE(proxy.rowCount(), last + 1);
                QVERIFY(proxy.index(last, 0).isValid());
            });
    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);

    source.insertRows(at, count);
    for (int i = 0; i < count; ++i)
        source.setData(source.index(at + i), QStringLiteral("new%1").arg(i));
    QTRY_COMPARE(proxy.rowCount(), rows + count);
    QCOMPARE(inserted, told);
    QCOMPARE(proxy.pendingRows(), 0);
    // Row for row the source's, whatever the view was told.
    for (int row = 0; row < proxy.rowCount(); ++row)
        QCOMPARE(proxy.index(row, 0).data().toString(), source.index(row).data().toString());
    if (at < rows)
        QVERIFY(!changed.isEmpty());
    QCOMPARE(selection.currentIndex().row(), current);
    if (current >= 0) {
        QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("r2"));
        QVERIFY(selection.isRowSelected(current));
    }
}

void TableRowsProxyTest::resets_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("step");
    // Reset again before the steps are done.
    QTest::addColumn<bool>("twice");
    // The view's rows just after the last reset, then its insertions as "first-last".
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("a first count, in steps")
        << 0 << 10 << 4 << false << 4 << QStringList {"4-7", "8-9"};
    QTest::newRow("reset again while told in steps")
        << 0 << 10 << 4 << true << 4 << QStringList {"4-7", "8-9"};
    QTest::newRow("a first count within a step") << 0 << 3 << 4 << false << 3 << QStringList {};
    QTest::newRow("the same count: at once") << 10 << 10 << 4 << false << 10 << QStringList {};
    QTest::newRow("fewer rows: at once") << 10 << 3 << 4 << false << 3 << QStringList {};
    QTest::newRow("more rows: those shown at once, the others in steps")
        << 6 << 13 << 4 << false << 6 << QStringList {"6-9", "10-12"};
}

void TableRowsProxyTest::resets()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, step);
    QFETCH(bool, twice);
    QFETCH(int, atOnce);
    QFETCH(QStringList, told);

    const auto rows = [](int count, const QString &prefix) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << prefix + QString::number(i);
        return texts;
    };
    QStringListModel source(rows(before, QStringLiteral("old")));
    TableRowsProxy proxy(nullptr, step);
    proxy.setSourceModel(&source);
    QCOMPARE(proxy.rowCount(), before);
    int afterReset = -1;
    connect(&proxy, &QAbstractItemModel::modelReset, this, [&] { afterReset = proxy.rowCount(); });
    QStringList inserted;
    connect(&proxy, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                inserted << QStringLiteral("%1-%2").arg(first).arg(last);
                QCOMPARE(proxy.rowCount(), last + 1);
            });

    source.setStringList(rows(after, QStringLiteral("new")));
    if (twice)
        source.setStringList(rows(after, QStringLiteral("new")));
    QCOMPARE(afterReset, atOnce);
    QTRY_COMPARE(proxy.rowCount(), after);
    QCOMPARE(inserted, told);
    QCOMPARE(proxy.pendingRows(), 0);
    for (int row = 0; row < after; ++row)
        QCOMPARE(proxy.index(row, 0).data().toString(), QStringLiteral("new%1").arg(row));
}

QTEST_MAIN(TableRowsProxyTest)
#include "tst_tablerowsproxy.moc"
