// SPDX-License-Identifier: GPL-3.0-or-later
// FrameTableView's accessible table and its cells (see frametableview.h).
#pragma once

#include <QAccessibleObject>
#include <QHash>
#include <QPair>

class FrameTableView;
class QAbstractItemModel;

class FrameTableAccessible : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    explicit FrameTableAccessible(FrameTableView *view);
    ~FrameTableAccessible() override;

    // For QAccessible::installFactory().
    static QAccessibleInterface *create(const QString &className, QObject *object);

    FrameTableView *view() const;
    QAccessibleInterface *cell(int row, int column) const;

    // QAccessibleInterface
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QWindow *window() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface: rows and columns of the whole table; cells only for
    // the rows the accessible table holds.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    QAbstractItemModel *model() const;
    // Drops the cells of rows the accessible table no longer holds.
    void forgetOutside(int first, int count) const;
    void forgetAll();

    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
};
