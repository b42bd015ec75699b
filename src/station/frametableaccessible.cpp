// SPDX-License-Identifier: GPL-3.0-or-later
#include "frametableaccessible.h"

#include "frametableview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>

namespace {

// One cell of a row the accessible table holds; made on demand, dropped by the table.
class FrameCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    FrameCellAccessible(FrameTableAccessible *table, FrameTableView *view,
                        const QPersistentModelIndex &index)
        : m_table(table), m_view(view), m_index(index)
    {
    }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_table->window(); }
    QAccessibleInterface *parent() const override { return m_table; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name: {
            const QVariant text = m_index.data(Qt::AccessibleTextRole);
            return text.isValid() ? text.toString() : m_index.data(Qt::DisplayRole).toString();
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect r = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        if (m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index))
            st.selected = true;
        if (m_view->currentIndex() == m_index)
            st.focused = m_view->hasFocus();
        if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            st.invisible = true;
        return st;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface
            ? static_cast<QAccessibleTableCellInterface *>(this)
            : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_table; }

private:
    FrameTableAccessible *m_table;
    QPointer<FrameTableView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace

FrameTableAccessible::FrameTableAccessible(FrameTableView *view) : QAccessibleObject(view) { }

FrameTableAccessible::~FrameTableAccessible()
{
    forgetAll();
}

QAccessibleInterface *FrameTableAccessible::create(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<FrameTableView *>(object))
        return new FrameTableAccessible(view);
    return nullptr;
}

FrameTableView *FrameTableAccessible::view() const
{
    return static_cast<FrameTableView *>(object());
}

QAbstractItemModel *FrameTableAccessible::model() const
{
    return view() ? view()->model() : nullptr;
}

void FrameTableAccessible::forgetOutside(int first, int count) const
{
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const int row = it.key().first;
        if (row < first || row >= first + count) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
}

void FrameTableAccessible::forgetAll()
{
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

QAccessibleInterface *FrameTableAccessible::cell(int row, int column) const
{
    QAbstractItemModel *m = model();
    const FrameTableView::RowWindow window = view()->accessibleRows();
    if (!m || row < window.first || row >= window.first + window.count || column < 0
        || column >= m->columnCount(view()->rootIndex()))
        return nullptr;
    // Only the rows held keep their cells: the table never holds more than they have.
    forgetOutside(window.first, window.count);
    const QPair<int, int> key(row, column);
    if (const auto it = m_cells.constFind(key); it != m_cells.constEnd())
        return QAccessible::accessibleInterface(it.value());
    auto *made = new FrameCellAccessible(const_cast<FrameTableAccessible *>(this), view(),
                                         m->index(row, column, view()->rootIndex()));
    m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface *FrameTableAccessible::parent() const
{
    return view() ? QAccessible::queryAccessibleInterface(view()->parentWidget()) : nullptr;
}

int FrameTableAccessible::childCount() const
{
    const QAbstractItemModel *m = model();
    return m ? view()->accessibleRows().count * m->columnCount(view()->rootIndex()) : 0;
}

QAccessibleInterface *FrameTableAccessible::child(int index) const
{
    const QAbstractItemModel *m = model();
    const int columns = m ? m->columnCount(view()->rootIndex()) : 0;
    if (columns == 0 || index < 0)
        return nullptr;
    return cell(view()->accessibleRows().first + index / columns, index % columns);
}

int FrameTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->parent() != this)
        return -1;
    const QAccessibleTableCellInterface *c
        = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    if (!c)
        return -1;
    return view()->accessibleChild(
        model()->index(c->rowIndex(), c->columnIndex(), view()->rootIndex()));
}

QAccessibleInterface *FrameTableAccessible::childAt(int x, int y) const
{
    if (!view())
        return nullptr;
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(local);
    return index.isValid() ? cell(index.row(), index.column()) : nullptr;
}

QString FrameTableAccessible::text(QAccessible::Text t) const
{
    if (!view())
        return QString();
    if (t == QAccessible::Name)
        return view()->accessibleName();
    if (t == QAccessible::Description)
        return view()->accessibleDescription();
    return QString();
}

QRect FrameTableAccessible::rect() const
{
    if (!view() || !view()->isVisible())
        return QRect();
    return QRect(view()->mapToGlobal(QPoint(0, 0)), view()->size());
}

QWindow *FrameTableAccessible::window() const
{
    return view() ? view()->window()->windowHandle() : nullptr;
}

QAccessible::Role FrameTableAccessible::role() const
{
    return QAccessible::Table;
}

QAccessible::State FrameTableAccessible::state() const
{
    QAccessible::State st;
    if (!view())
        return st;
    st.focusable = true;
    st.focused = view()->hasFocus();
    st.invisible = !view()->isVisible();
    st.multiSelectable = view()->selectionMode() == QAbstractItemView::ExtendedSelection
        || view()->selectionMode() == QAbstractItemView::MultiSelection;
    return st;
}

void *FrameTableAccessible::interface_cast(QAccessible::InterfaceType t)
{
    return t == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface *>(this)
                                            : nullptr;
}

QAccessibleInterface *FrameTableAccessible::cellAt(int row, int column) const
{
    return cell(row, column);
}

int FrameTableAccessible::columnCount() const
{
    const QAbstractItemModel *m = model();
    return m ? m->columnCount(view()->rootIndex()) : 0;
}

int FrameTableAccessible::rowCount() const
{
    const QAbstractItemModel *m = model();
    return m ? m->rowCount(view()->rootIndex()) : 0;
}

// Selections are told as rows (the table selects whole rows), counted without listing
// them: a selection of every row is a single range.
int FrameTableAccessible::selectedRowCount() const
{
    const QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    if (!s)
        return 0;
    int rows = 0;
    for (const QItemSelectionRange &range : s->selection())
        rows += range.height();
    return rows;
}

int FrameTableAccessible::selectedCellCount() const
{
    return selectedRowCount() * columnCount();
}

int FrameTableAccessible::selectedColumnCount() const
{
    return 0;
}

QString FrameTableAccessible::columnDescription(int column) const
{
    const QAbstractItemModel *m = model();
    return m ? m->headerData(column, Qt::Horizontal).toString() : QString();
}

QString FrameTableAccessible::rowDescription(int) const
{
    return QString();
}

// The selected cells and rows of the rows held only.
QList<QAccessibleInterface *> FrameTableAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    if (!s)
        return cells;
    const FrameTableView::RowWindow window = view()->accessibleRows();
    for (int row = window.first; row < window.first + window.count; ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            if (s->isSelected(model()->index(row, column, view()->rootIndex())))
                cells << cell(row, column);
        }
    }
    return cells;
}

QList<int> FrameTableAccessible::selectedColumns() const
{
    return {};
}

QList<int> FrameTableAccessible::selectedRows() const
{
    QList<int> rows;
    const QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    if (!s)
        return rows;
    const FrameTableView::RowWindow window = view()->accessibleRows();
    for (int row = window.first; row < window.first + window.count; ++row) {
        if (s->isRowSelected(row, view()->rootIndex()))
            rows << row;
    }
    return rows;
}

bool FrameTableAccessible::isColumnSelected(int) const
{
    return false;
}

bool FrameTableAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    return s && s->isRowSelected(row, view()->rootIndex());
}

bool FrameTableAccessible::selectRow(int row)
{
    QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    if (!s || row < 0 || row >= rowCount())
        return false;
    s->select(model()->index(row, 0, view()->rootIndex()),
              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool FrameTableAccessible::selectColumn(int)
{
    return false;
}

bool FrameTableAccessible::unselectRow(int row)
{
    QItemSelectionModel *s = view() ? view()->selectionModel() : nullptr;
    if (!s || row < 0 || row >= rowCount())
        return false;
    s->select(model()->index(row, 0, view()->rootIndex()),
              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

bool FrameTableAccessible::unselectColumn(int)
{
    return false;
}

void FrameTableAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Rows moved, came or went: the cells are made again as they are asked for.
    forgetAll();
}
