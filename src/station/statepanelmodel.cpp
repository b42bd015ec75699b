// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel's tree of latest values.
#include "statepanelmodel.h"

#include "fieldcatalogue.h"
#include "fieldtext.h"

#include <QBrush>
#include <QColor>

namespace {

QString leafName(const Field &field)
{
    return FieldText::leaf(field);
}

QString groupTitle(const Field &field)
{
    return FieldText::group(field);
}

QString levelName(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Normal:
        break;
    case LimitLevel::Warning:
        return StatePanelModel::tr("alerte");
    case LimitLevel::Alarm:
        return StatePanelModel::tr("alarme");
    }
    return QString();
}

} // namespace

StatePanelModel::StatePanelModel(const StationState *state, const Limits *limits, QObject *parent)
    : QAbstractItemModel(parent), m_state(state), m_limits(limits)
{
    const QList<const Field *> &fields = StationState::fields();
    for (int i = 0; i < fields.size(); ++i) {
        const QString title = groupTitle(*fields.at(i));
        if (m_groups.isEmpty() || m_groups.constLast().title != title)
            m_groups.append({title, {}});
        m_groups.last().fields.append(i);
        m_groupOf.append(int(m_groups.size()) - 1);
    }
    connect(limits, &Limits::changed, this, &StatePanelModel::valuesChanged);
}

void StatePanelModel::setNow(qint64 nowMs)
{
    m_nowMs = nowMs;
    for (int g = 0; g < m_groups.size(); ++g) {
        const QModelIndex parent = index(g, 0);
        emit dataChanged(index(0, Age, parent), index(rowCount(parent) - 1, Age, parent),
                         {Qt::DisplayRole});
        emit dataChanged(index(0, Value, parent), index(rowCount(parent) - 1, Value, parent),
                         {Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole, Qt::ToolTipRole});
    }
}

void StatePanelModel::valuesChanged()
{
    for (int g = 0; g < m_groups.size(); ++g) {
        const QModelIndex parent = index(g, 0);
        emit dataChanged(index(0, 0, parent), index(rowCount(parent) - 1, ColumnCount - 1, parent));
    }
}

QString StatePanelModel::ageText(qint64 ms)
{
    const qint64 s = qMax<qint64>(0, ms) / 1000;
    if (s < 60)
        return tr("%1 s").arg(s);
    if (s < 3600)
        return tr("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 86400)
        return tr("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
    return tr("%1 j %2 h").arg(s / 86400).arg(s % 86400 / 3600);
}

QModelIndex StatePanelModel::indexOf(const QByteArray &column, int modelColumn) const
{
    const QList<const Field *> &fields = StationState::fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i)->name == column) {
            const int g = m_groupOf.at(i);
            return index(int(m_groups.at(g).fields.indexOf(i)), modelColumn, index(g, 0));
        }
    }
    return QModelIndex();
}

QModelIndex StatePanelModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return QModelIndex();
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= m_groups.size()
        || row >= m_groups.at(parent.row()).fields.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex StatePanelModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int StatePanelModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_groups.at(parent.row()).fields.size());
}

int StatePanelModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QString StatePanelModel::lineText(int i) const
{
    const Field &field = *StationState::fields().at(i);
    const StationState::Latest &latest = m_state->latest(i);
    const QString name = groupTitle(field) + u' ' + leafName(field);
    if (!latest.known)
        return tr("%1 : aucune valeur").arg(name);
    const LimitLevel level = m_limits->check(field, latest.value).level;
    QString text
        = tr("%1 : %2, il y a %3")
              .arg(name, FieldText::value(field, latest.value), ageText(m_nowMs - latest.atMs));
    if (!latest.station.isEmpty())
        text += tr(", entendue par %1").arg(latest.station);
    if (level != LimitLevel::Normal)
        text += tr(", %1").arg(levelName(level));
    return text;
}

QVariant StatePanelModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (index.internalId() == 0) {
        if (index.column() == Name && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return m_groups.at(index.row()).title;
        return QVariant();
    }
    const int i = m_groups.at(int(index.internalId() - 1)).fields.at(index.row());
    const Field &field = *StationState::fields().at(i);
    const StationState::Latest &latest = m_state->latest(i);
    const LimitLevel level
        = latest.known ? m_limits->check(field, latest.value).level : LimitLevel::Normal;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return leafName(field);
        case Value:
            return latest.known ? FieldText::valueParts(field, latest.value).first : tr("—");
        case Unit:
            return latest.known ? FieldText::valueParts(field, latest.value).second
                                : FieldText::unit(field);
        case Age:
            return latest.known ? ageText(m_nowMs - latest.atMs) : QString();
        case Station:
            return latest.known ? latest.station : QString();
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        if (index.column() == Value)
            return lineText(i);
        return QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return lineText(i) + QStringLiteral(" (") + QString::fromLatin1(field.name) + u')';
    case Qt::BackgroundRole:
        if (level != LimitLevel::Normal && (index.column() == Value || index.column() == Name))
            return QBrush(Limits::colour(level));
        return QVariant();
    case Qt::ForegroundRole:
        if (level != LimitLevel::Normal && (index.column() == Value || index.column() == Name))
            return QBrush(Qt::black);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Value || index.column() == Age)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case LevelRole:
        return int(level);
    default:
        return QVariant();
    }
}

QVariant StatePanelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Mesure");
    case Value:
        return tr("Valeur");
    case Unit:
        return tr("Unité");
    case Age:
        return tr("Âge");
    case Station:
        return tr("Entendue par");
    }
    return QVariant();
}
