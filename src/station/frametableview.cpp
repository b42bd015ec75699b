// SPDX-License-Identifier: GPL-3.0-or-later
#include "frametableview.h"

#include "frametableaccessible.h"

#include <QAccessible>
#include <QHeaderView>

#include <algorithm>

FrameTableView::FrameTableView(QWidget *parent) : QTableView(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&FrameTableAccessible::create);
        return true;
    }();
    Q_UNUSED(installed);
}

FrameTableView::RowWindow FrameTableView::accessibleRows() const
{
    RowWindow window;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return window;
    int top = rowAt(0);
    int bottom = rowAt(viewport()->height() - 1);
    if (top < 0)
        top = 0;
    if (bottom < 0)
        bottom = rows - 1;
    window.first = std::max(0, top - accessibleMargin);
    const int last = std::min(rows - 1, bottom + accessibleMargin);
    window.count = std::min(last - window.first + 1, maxAccessibleRows);
    return window;
}

int FrameTableView::accessibleChild(const QModelIndex &index) const
{
    const RowWindow window = accessibleRows();
    if (!index.isValid() || index.row() < window.first
        || index.row() >= window.first + window.count)
        return -1;
    const int columns = model()->columnCount(rootIndex());
    return (index.row() - window.first) * columns + index.column();
}

void FrameTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QTableView's own would number the cell among all the table's cells.
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        const int child = accessibleChild(current);
        if (child >= 0) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(child);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void FrameTableView::selectionChanged(const QItemSelection &selected,
                                      const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    // The first cell of each change, as QTableView does, without listing the cells of a
    // selection of every row.
    const auto tell = [this](const QItemSelection &selection, QAccessible::Event type) {
        if (selection.isEmpty())
            return;
        const int child = accessibleChild(selection.first().topLeft());
        if (child < 0)
            return;
        QAccessibleEvent event(this, type);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    };
    tell(selected, QAccessible::SelectionAdd);
    tell(deselected, QAccessible::SelectionRemove);
}
