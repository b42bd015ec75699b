// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's proxy: rows inserted above others reach the view as rows added at the
// end, what the view pointed at follows its row, and a large insertion comes in steps.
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

QTEST_MAIN(TableRowsProxyTest)
#include "tst_tablerowsproxy.moc"
