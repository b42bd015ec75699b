// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' list and their raising.
#include "alarmlist.h"

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "frametablemodel.h"

#include <QBrush>
#include <QColor>

AlarmList::AlarmList(const Limits *limits, QObject *parent)
    : QAbstractTableModel(parent), m_limits(limits)
{
    // New bounds: each field is judged afresh by its next value.
    connect(limits, &Limits::changed, this, [this] { m_levels.clear(); });
}

void AlarmList::check(const DecodedFrame &frame, qint64 timeMs)
{
    if (!measurementsReadable(frame))
        return;
    for (const Limits::Entry &entry : m_limits->entries()) {
        const double value = entry.field->measurement(frame.measurements);
        const LimitCrossing crossing = Limits::check(entry.limits, value);
        LimitLevel &level = m_levels[entry.field];
        const bool worse = crossing.level > level;
        level = crossing.level;
        if (!worse)
            continue;
        const Alarm alarm {timeMs, entry.field, value, crossing};
        beginInsertRows(QModelIndex(), 0, 0);
        m_alarms.prepend(alarm);
        endInsertRows();
        emit raised(alarm);
    }
}

void AlarmList::acknowledge(int row)
{
    if (row < 0 || row >= m_alarms.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_alarms.removeAt(row);
    endRemoveRows();
}

void AlarmList::acknowledgeAll()
{
    beginResetModel();
    m_alarms.clear();
    endResetModel();
}

namespace {

QString levelText(LimitLevel level)
{
    return level == LimitLevel::Alarm ? AlarmList::tr("alarme") : AlarmList::tr("alerte");
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

QString limitText(const Alarm &alarm)
{
    const QString unit = QString::fromLatin1(alarm.field->unit);
    return (alarm.crossing.high ? AlarmList::tr("> %1 %2") : AlarmList::tr("< %1 %2"))
        .arg(numberText(alarm.crossing.limit), unit)
        .trimmed();
}

} // namespace

QString AlarmList::describe(const Alarm &alarm)
{
    return tr("%1 UTC, %2 : %3 = %4 %5, %6")
        .arg(FrameTableModel::timeText(alarm.timeMs), levelText(alarm.crossing.level),
             QString::fromLatin1(alarm.field->name), numberText(alarm.value),
             QString::fromLatin1(alarm.field->unit), limitText(alarm))
        .simplified();
}

int AlarmList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_alarms.size());
}

int AlarmList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_alarms.size())
        return QVariant();
    const Alarm &alarm = m_alarms.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time:
            return FrameTableModel::timeText(alarm.timeMs);
        case FieldName:
            return QString::fromLatin1(alarm.field->name);
        case Value:
            return (numberText(alarm.value) + u' ' + QString::fromLatin1(alarm.field->unit))
                .trimmed();
        case Limit:
            return limitText(alarm);
        case Level:
            return levelText(alarm.crossing.level);
        }
        return QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return describe(alarm);
    case Qt::BackgroundRole:
        return QBrush(Limits::colour(alarm.crossing.level));
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    default:
        return QVariant();
    }
}

QVariant AlarmList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return tr("Heure (UTC)");
    case FieldName:
        return tr("Champ");
    case Value:
        return tr("Valeur");
    case Limit:
        return tr("Limite");
    case Level:
        return tr("Niveau");
    }
    return QVariant();
}
