// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's model as the view shows it: the table's own columns, then the
// mission of each frame (the satellite's name, or the board's), told by the source
// callsign the row shows, so that no row is decoded for it.
#pragma once

#include "tablerowsproxy.h"

class MissionColumnProxy : public TableRowsProxy
{
    Q_OBJECT

public:
    explicit MissionColumnProxy(QObject *parent = nullptr);

    // The mission column's place: after the table's own.
    int missionColumn() const;
    void setSourceModel(QAbstractItemModel *source) override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override;
};
