// SPDX-License-Identifier: GPL-3.0-or-later
// The mission column beside the frame table's.
#include "missioncolumnproxy.h"

#include "frametablemodel.h"
#include "stationmissions.h"

MissionColumnProxy::MissionColumnProxy(QObject *parent) : TableRowsProxy(parent) { }

void MissionColumnProxy::setSourceModel(QAbstractItemModel *source)
{
    TableRowsProxy::setSourceModel(source);
    // A row read or changed: its mission cell with it.
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                const int column = missionColumn();
                emit dataChanged(index(topLeft.row(), column), index(bottomRight.row(), column));
            });
}

int MissionColumnProxy::missionColumn() const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

int MissionColumnProxy::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount() + 1;
}

QModelIndex MissionColumnProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (column == missionColumn() && !parent.isValid() && sourceModel()) {
        if (row < 0 || row >= rowCount())
            return QModelIndex();
        return createIndex(row, column);
    }
    return TableRowsProxy::index(row, column, parent);
}

QModelIndex MissionColumnProxy::parent(const QModelIndex &child) const
{
    if (child.isValid() && child.column() == missionColumn())
        return QModelIndex();
    return TableRowsProxy::parent(child);
}

QModelIndex MissionColumnProxy::sibling(int row, int column, const QModelIndex &idx) const
{
    return index(row, column, parent(idx));
}

QModelIndex MissionColumnProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    // The mission cell stands for its row: its frame is the row's.
    if (proxyIndex.isValid() && proxyIndex.column() == missionColumn() && sourceModel())
        return sourceModel()->index(proxyIndex.row(), FrameTableModel::Source);
    return TableRowsProxy::mapToSource(proxyIndex);
}

QVariant MissionColumnProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != missionColumn())
        return TableRowsProxy::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        const QString label = source.data(Qt::DisplayRole).toString();
        // A row still being read shows nothing here yet.
        if (label.isEmpty() || !source.data(FrameTableModel::LoadedRole).toBool())
            return QString();
        return StationMissions::nameOf(StationMissions::missionOfLabel(label));
    }
    case Qt::AccessibleDescriptionRole:
        return QVariant();
    default:
        // The row's colours, font and frame, as the source's other cells have them.
        return source.data(role);
    }
}

QVariant MissionColumnProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == missionColumn()) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return tr("Mission");
        if (role == Qt::ToolTipRole) {
            auto *model = qobject_cast<FrameTableModel *>(sourceModel());
            if (model && !model->sortsBy(FrameTableModel::Mission))
                return tr("Le satellite de la trame, selon son expéditeur (une archive ne "
                          "trie pas par mission)");
            return tr("Le satellite de la trame, selon son expéditeur");
        }
        return QVariant();
    }
    return TableRowsProxy::headerData(section, orientation, role);
}

Qt::ItemFlags MissionColumnProxy::flags(const QModelIndex &index) const
{
    if (index.isValid() && index.column() == missionColumn())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return TableRowsProxy::flags(index);
}

void MissionColumnProxy::sort(int column, Qt::SortOrder order)
{
    // The mission's column is the model's Mission order.
    if (auto *model = qobject_cast<FrameTableModel *>(sourceModel());
        model && column == missionColumn()) {
        model->sort(FrameTableModel::Mission, order);
        return;
    }
    TableRowsProxy::sort(column, order);
}
