// SPDX-License-Identifier: GPL-3.0-or-later
// The stations' passes.
#include "stationactivity.h"

#include "statepanelmodel.h"

#include <QDateTime>
#include <QFont>

StationActivityModel::StationActivityModel(QObject *parent)
    : QAbstractTableModel(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void StationActivityModel::setOwnStation(const QString &station)
{
    m_own = station;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

void StationActivityModel::reset(const QList<std::tuple<QString, qint64, qint64>> &stations)
{
    beginResetModel();
    m_rows.clear();
    for (const auto &[station, frames, lastMs] : stations)
        m_rows.append(Row {station, frames, lastMs});
    endResetModel();
}

void StationActivityModel::addPasses(const QList<std::tuple<QString, qint64, qint64>> &stations)
{
    for (const auto &[station, frames, lastMs] : stations) {
        Row &r = row(station);
        // The frames since, if any, go on from the pass unless a gap came between.
        if (r.passFrames == 0 || r.lastMs - lastMs <= passGapMs)
            r.passFrames += frames;
        r.lastMs = qMax(r.lastMs, lastMs);
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

StationActivityModel::Row &StationActivityModel::row(const QString &station)
{
    for (Row &r : m_rows) {
        if (r.station == station)
            return r;
    }
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
    m_rows.append(Row {station, 0, 0});
    endInsertRows();
    return m_rows.last();
}

void StationActivityModel::addFrames(const QList<LiveFrame> &frames)
{
    const qint64 now = m_clock();
    for (const LiveFrame &f : frames) {
        Row &r = row(f.stored.station);
        // A frame without a reception time counts as heard now.
        const qint64 at = f.stored.raw.hasReception ? f.stored.raw.receptionMs : now;
        if (r.passFrames > 0 && at - r.lastMs > passGapMs)
            r.passFrames = 0;
        ++r.passFrames;
        r.lastMs = qMax(r.lastMs, at);
    }
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

void StationActivityModel::refreshAges()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, LastAge), index(int(m_rows.size()) - 1, LastAge));
}

int StationActivityModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StationActivityModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StationActivityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &r = m_rows.at(index.row());
    const bool own = !m_own.isEmpty() && r.station == m_own;
    const qint64 age = m_clock() - r.lastMs;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Station:
            return r.station;
        case PassFrames:
            // A pass over: nothing heard for longer than a gap.
            return age > passGapMs ? qint64(0) : r.passFrames;
        case LastAge:
            return r.lastMs > 0 ? StatePanelModel::ageText(age) : QString();
        }
        return QVariant();
    case Qt::FontRole:
        if (own) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return own ? tr("Cette station") : tr("Une autre station");
    case Qt::TextAlignmentRole:
        return index.column() == Station ? QVariant()
                                         : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant StationActivityModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Station:
        return tr("Station");
    case PassFrames:
        return tr("Trames du passage");
    case LastAge:
        return tr("Dernière trame il y a");
    }
    return QVariant();
}
