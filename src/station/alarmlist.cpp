// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' state machine and their list.
#include "alarmlist.h"

#include "decodedframe.h"
#include "fieldcatalogue.h"
#include "fieldtext.h"
#include "frametablemodel.h"
#include "stationmissions.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <cmath>

AlarmList::AlarmList(const Limits *limits, QObject *parent)
    : QAbstractTableModel(parent), m_limits(limits)
{
    // New bounds: each field's frames in a row are counted afresh.
    connect(limits, &Limits::changed, this, [this] { m_runs.clear(); });
}

int AlarmList::rowOf(const Field *field, LimitLevel level) const
{
    for (int i = 0; i < m_alarms.size(); ++i) {
        if (m_alarms.at(i).field == field && m_alarms.at(i).crossing.level == level)
            return i;
    }
    return -1;
}

AlarmEvent AlarmList::eventOf(const Alarm &alarm, AlarmEvent::Kind kind, qint64 atMs) const
{
    AlarmEvent e;
    e.atMs = atMs;
    e.field = QString::fromLatin1(alarm.field->name);
    e.level = int(alarm.crossing.level);
    e.high = alarm.crossing.high;
    e.kind = kind;
    e.value = alarm.value;
    e.bound = alarm.crossing.limit;
    e.frames = alarm.frames;
    e.station = alarm.station;
    return e;
}

void AlarmList::changed(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void AlarmList::remove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_alarms.removeAt(row);
    endRemoveRows();
}

namespace {

bool beyond(double value, double bound, bool high)
{
    return high ? value > bound : value < bound;
}

} // namespace

bool AlarmList::judge(const Field *field, const FieldLimits &limits, LimitLevel level, double value,
                      qint64 timeMs, const QString &station, bool quiet)
{
    const std::optional<double> low = level == LimitLevel::Alarm ? limits.alarmLow : limits.warnLow;
    const std::optional<double> high
        = level == LimitLevel::Alarm ? limits.alarmHigh : limits.warnHigh;
    if (!low && !high)
        return false;
    Run &run = m_runs[{field, int(level)}];
    const int row = rowOf(field, level);
    if (row >= 0 && m_alarms.at(row).active) {
        Alarm &a = m_alarms[row];
        const double deadband = m_limits->deadband(limits, a.crossing.limit);
        run = Run();
        if (beyond(value, a.crossing.limit, a.crossing.high)) {
            ++a.frames;
            a.lastMs = timeMs;
            a.station = station;
            if (beyond(value, a.value, a.crossing.high))
                a.value = value;
            // A new worst value is logged once it passes the last one logged by the
            // deadband: a slow drift writes a few events, not one a frame.
            if (std::abs(a.value - a.reportedWorst) > deadband) {
                a.reportedWorst = a.value;
                emit eventOccurred(eventOf(a, AlarmEvent::Worsened, timeMs));
            }
            changed(row);
            return true;
        }
        const bool within = a.crossing.high ? value <= a.crossing.limit - deadband
                                            : value >= a.crossing.limit + deadband;
        if (!within)
            return true;
        a.active = false;
        a.lastMs = timeMs;
        emit eventOccurred(eventOf(a, AlarmEvent::Cleared, timeMs));
        if (a.acknowledged)
            remove(row);
        else
            changed(row);
        return false;
    }
    const bool aboveHigh = high && value > *high;
    const bool belowLow = low && value < *low;
    if (!aboveHigh && !belowLow) {
        run = Run();
        return false;
    }
    if (run.frames > 0 && run.high != aboveHigh)
        run = Run();
    if (run.frames == 0 || beyond(value, run.worst, aboveHigh))
        run.worst = value;
    run.high = aboveHigh;
    ++run.frames;
    if (quiet || run.frames < m_limits->minFrames(limits))
        return false;
    const LimitCrossing crossing {level, aboveHigh ? *high : *low, aboveHigh};
    Alarm fresh;
    fresh.field = field;
    fresh.crossing = crossing;
    fresh.timeMs = timeMs;
    fresh.lastMs = timeMs;
    fresh.value = run.worst;
    fresh.reportedWorst = run.worst;
    fresh.frames = run.frames;
    fresh.station = station;
    run = Run();
    int at = row;
    if (at >= 0) {
        // Beyond again before it was acknowledged: the same line.
        Alarm &a = m_alarms[at];
        if (beyond(fresh.value, a.value, aboveHigh) || a.crossing.high != aboveHigh)
            a.value = fresh.value;
        a.active = true;
        a.crossing = crossing;
        a.lastMs = timeMs;
        a.frames += fresh.frames;
        a.reportedWorst = a.value;
        a.station = station;
        changed(at);
    } else {
        beginInsertRows(QModelIndex(), 0, 0);
        m_alarms.prepend(fresh);
        endInsertRows();
        at = 0;
    }
    emit eventOccurred(eventOf(m_alarms.at(at), AlarmEvent::Raised, timeMs));
    emit raised(m_alarms.at(at));
    return true;
}

void AlarmList::check(const DecodedFrame &frame, qint64 timeMs, const QString &station)
{
    // A mission's frame is judged on its own fields, whatever the board's decoding says.
    const bool mission = StationMissions::missionOf(frame.source);
    if (!mission && !measurementsReadable(frame))
        return;
    for (const Limits::Entry &entry : m_limits->entries()) {
        const double value = mission || StationMissions::isMissionField(entry.field)
            ? StationMissions::measure(*entry.field, frame)
            : entry.field->measurement(frame.measurements);
        if (std::isnan(value))
            continue;
        // The alarm level first: a value beyond it is not raised as a warning as well.
        const bool alarm
            = judge(entry.field, entry.limits, LimitLevel::Alarm, value, timeMs, station, false);
        judge(entry.field, entry.limits, LimitLevel::Warning, value, timeMs, station, alarm);
    }
}

void AlarmList::acknowledge(int row, const QString &who, qint64 atMs)
{
    if (row < 0 || row >= m_alarms.size())
        return;
    Alarm &a = m_alarms[row];
    a.acknowledged = true;
    a.acknowledgedBy = who;
    a.acknowledgedMs = atMs;
    AlarmEvent e = eventOf(a, AlarmEvent::Acknowledged, atMs);
    e.operatorName = who;
    if (a.active)
        changed(row);
    else
        remove(row);
    emit eventOccurred(e);
}

void AlarmList::acknowledgeAll(const QString &who, qint64 atMs)
{
    for (int row = int(m_alarms.size()) - 1; row >= 0; --row) {
        if (!m_alarms.at(row).acknowledged)
            acknowledge(row, who, atMs);
    }
}

void AlarmList::apply(const AlarmEvent &event)
{
    const Field *field = StationMissions::anyField(event.field.toUtf8());
    if (!field || event.level < 1 || event.level > 2)
        return;
    const LimitLevel level = LimitLevel(event.level);
    const int row = rowOf(field, level);
    switch (event.kind) {
    case AlarmEvent::Raised:
    case AlarmEvent::Worsened: {
        if (row < 0) {
            Alarm a;
            a.field = field;
            a.crossing = {level, event.bound, event.high};
            a.timeMs = event.atMs;
            a.lastMs = event.atMs;
            a.value = event.value;
            a.reportedWorst = event.value;
            a.frames = event.frames;
            a.station = event.station;
            beginInsertRows(QModelIndex(), 0, 0);
            m_alarms.prepend(a);
            endInsertRows();
            return;
        }
        Alarm &a = m_alarms[row];
        if (!a.active || beyond(event.value, a.value, event.high) || a.crossing.high != event.high)
            a.value = event.value;
        a.active = true;
        a.reportedWorst = a.value;
        a.crossing = {level, event.bound, event.high};
        a.frames = qMax(a.frames, event.frames);
        a.lastMs = qMax(a.lastMs, event.atMs);
        a.station = event.station;
        changed(row);
        return;
    }
    case AlarmEvent::Cleared:
        if (row < 0 || !m_alarms.at(row).active)
            return;
        m_alarms[row].active = false;
        m_alarms[row].frames = qMax(m_alarms.at(row).frames, event.frames);
        if (m_alarms.at(row).acknowledged)
            remove(row);
        else
            changed(row);
        return;
    case AlarmEvent::Acknowledged:
        if (row < 0 || m_alarms.at(row).acknowledged)
            return;
        m_alarms[row].acknowledged = true;
        m_alarms[row].acknowledgedBy = event.operatorName;
        m_alarms[row].acknowledgedMs = event.atMs;
        if (m_alarms.at(row).active)
            changed(row);
        else
            remove(row);
        return;
    }
}

namespace {

QString levelText(LimitLevel level)
{
    return level == LimitLevel::Alarm ? AlarmList::tr("alarme") : AlarmList::tr("alerte");
}

QString limitText(const Field &field, const LimitCrossing &crossing)
{
    return (crossing.high ? AlarmList::tr("> %1") : AlarmList::tr("< %1"))
        .arg(FieldText::value(field, crossing.limit));
}

QString stateText(const Alarm &alarm)
{
    const QString state = alarm.active ? AlarmList::tr("active") : AlarmList::tr("terminée");
    if (!alarm.acknowledged)
        return state;
    return alarm.acknowledgedBy.isEmpty()
        ? AlarmList::tr("%1, acquittée").arg(state)
        : AlarmList::tr("%1, acquittée par %2").arg(state, alarm.acknowledgedBy);
}

} // namespace

QString AlarmList::describe(const Alarm &alarm)
{
    return tr("%1 UTC, %2 : %3 = %4, %5 ; %n trame(s), %6", nullptr, int(alarm.frames))
        .arg(FrameTableModel::timeText(alarm.timeMs), levelText(alarm.crossing.level),
             FieldText::name(*alarm.field), FieldText::value(*alarm.field, alarm.value),
             limitText(*alarm.field, alarm.crossing), stateText(alarm))
        .simplified();
}

QString AlarmList::describe(const AlarmEvent &event)
{
    const Field *field = StationMissions::anyField(event.field.toUtf8());
    const QString name = field ? FieldText::name(*field) : event.field;
    const QString value
        = field ? FieldText::value(*field, event.value) : QString::number(event.value, 'g', 6);
    const QString level = levelText(LimitLevel(qBound(1, event.level, 2)));
    const QString time = FrameTableModel::timeText(event.atMs);
    switch (event.kind) {
    case AlarmEvent::Raised:
        return tr("%1 UTC, %2 levée : %3 = %4 (%5)").arg(time, level, name, value, event.station);
    case AlarmEvent::Worsened:
        return tr("%1 UTC, %2 aggravée : %3 = %4 (%5)")
            .arg(time, level, name, value, event.station);
    case AlarmEvent::Cleared:
        return tr("%1 UTC, %2 terminée : %3, pire valeur %4").arg(time, level, name, value);
    case AlarmEvent::Acknowledged:
        return tr("%1 UTC, %2 acquittée par %3 : %4").arg(time, level, event.operatorName, name);
    }
    return QString();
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
            return FieldText::name(*alarm.field);
        case Value:
            return FieldText::value(*alarm.field, alarm.value);
        case Limit:
            return limitText(*alarm.field, alarm.crossing);
        case Level:
            return levelText(alarm.crossing.level);
        case Frames:
            return alarm.frames;
        case State:
            return stateText(alarm);
        case Station:
            return alarm.station;
        }
        return QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return describe(alarm) + QStringLiteral(" (") + QString::fromLatin1(alarm.field->name)
            + u')';
    case Qt::BackgroundRole:
        // Cleared and waiting for acknowledgement: no longer coloured.
        return alarm.active ? QBrush(Limits::colour(alarm.crossing.level)) : QVariant();
    case Qt::ForegroundRole:
        return alarm.active ? QBrush(Qt::black) : QVariant();
    case Qt::FontRole:
        if (!alarm.acknowledged) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == Frames ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                        : QVariant();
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
        return tr("Pire valeur");
    case Limit:
        return tr("Limite");
    case Level:
        return tr("Niveau");
    case Frames:
        return tr("Trames");
    case State:
        return tr("État");
    case Station:
        return tr("Entendue par");
    }
    return QVariant();
}
