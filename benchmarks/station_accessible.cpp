// SPDX-License-Identifier: GPL-3.0-or-later
// What an accessibility client (an AT-SPI inspection tool) can ask of the station's
// frame table, and the memory it costs: every child listed with its name, role and state,
// every cell of every row asked for through the table interface, then the children again
// at each of 100 places down the table. Prints the resident memory (VmRSS, and its peak
// VmHWM) before and after, and the time each step took.
//   station_accessible [ROWS] [qt]   (default 1,000,000 rows; "qt": Qt's own QTableView)
#include "frametableview.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

// As many rows as asked for, the frame table's eight columns, each cell's text made
// when shown.
class LargeModel : public QAbstractTableModel
{
public:
    explicit LargeModel(int rows) : m_rows(rows) { }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 8;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return QStringLiteral("F4ABC-%1 %2").arg(index.row()).arg(index.column());
    }

private:
    int m_rows;
};

QByteArray memory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    QByteArray out;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:"))
            out += line.simplified() + ' ';
    }
    return out.trimmed();
}

// Every child, as a client listing them reads each.
qint64 listChildren(QAccessibleInterface *table)
{
    qint64 read = 0;
    const int children = table->childCount();
    for (int i = 0; i < children; ++i) {
        QAccessibleInterface *child = table->child(i);
        if (!child)
            continue;
        read += child->text(QAccessible::Name).size() + int(child->role());
        [[maybe_unused]] const QAccessible::State state = child->state();
    }
    return read;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bool qtOwn = argc > 2 && qstrcmp(argv[2], "qt") == 0;
    QAccessible::setActive(true);
    LargeModel model(rows);
    std::unique_ptr<QTableView> view(qtOwn ? new QTableView : new FrameTableView);
    view->setModel(&model);
    view->resize(1280, 800);
    view->show();
    QApplication::processEvents();
    std::printf("%s over %d rows; at the start: %s\n", qtOwn ? "Qt's QTableView" : "FrameTableView",
                rows, memory().constData());

    QElapsedTimer timer;
    timer.start();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view.get());
    const int children = table->childCount();
    listChildren(table);
    std::printf("children listed (%d): %lld ms, %s\n", children, qint64(timer.elapsed()),
                memory().constData());

    timer.restart();
    QAccessibleTableInterface *cells = table->tableInterface();
    qint64 found = 0;
    for (int row = 0; row < cells->rowCount(); ++row) {
        for (int column = 0; column < cells->columnCount(); ++column)
            found += cells->cellAt(row, column) != nullptr;
    }
    std::printf("every cell asked for (%lld given): %lld ms, %s\n", found, qint64(timer.elapsed()),
                memory().constData());

    timer.restart();
    for (int step = 1; step <= 100; ++step) {
        view->scrollTo(model.index(int(qint64(rows - 1) * step / 100), 0));
        listChildren(table);
    }
    std::printf("children at 100 places: %lld ms, %s\n", qint64(timer.elapsed()),
                memory().constData());
    return 0;
}
