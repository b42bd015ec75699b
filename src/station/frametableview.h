// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's view: a QTableView whose accessible side (AT-SPI) stands for the rows
// on screen only. Qt's own makes an accessible object for each cell a client asks for and
// keeps it: a client that lists the children of a table of a million rows would make nine
// million. Here the children are the cells of the rows shown (and a few around them),
// made as they are asked for and dropped when they scroll away; the table still tells
// its whole size and each cell's row in it.
#pragma once

#include <QTableView>

class FrameTableView : public QTableView
{
    Q_OBJECT

public:
    // Rows beyond those shown, on each side, that the accessible table holds too.
    static constexpr int accessibleMargin = 16;
    // Rows the accessible table holds at most, however tall the view.
    static constexpr int maxAccessibleRows = 256;

    explicit FrameTableView(QWidget *parent = nullptr);

    // The rows the accessible table stands for now: [first, first + count).
    struct RowWindow
    {
        int first = 0;
        int count = 0;
    };
    RowWindow accessibleRows() const;
    // The child number of a cell in the accessible table, -1 outside its rows.
    int accessibleChild(const QModelIndex &index) const;

protected:
    // As QTableView's, with the accessible events numbered as this table's children
    // (and a selection of every row told by its first cell, not listed cell by cell).
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
};
