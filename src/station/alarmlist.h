// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms: each time a field's value goes beyond one of its limits (or from a warning
// to an alarm), a line with the time, the field, the value and the bound, which stays
// until the operator acknowledges it. A field that stays beyond its bound raises nothing
// more; once back within, it may raise again.
#pragma once

#include "fieldlimits.h"

#include <QAbstractTableModel>
#include <QHash>

struct Alarm
{
    qint64 timeMs = 0; // UTC, milliseconds
    const Field *field = nullptr;
    double value = 0;
    LimitCrossing crossing;
};

class AlarmList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, FieldName, Value, Limit, Level, ColumnCount };

    explicit AlarmList(const Limits *limits, QObject *parent = nullptr);

    // Checks a frame's values, at the time given (its reception, or the clock's).
    void check(const DecodedFrame &frame, qint64 timeMs);
    void acknowledge(int row);
    void acknowledgeAll();
    const Alarm &alarmAt(int row) const { return m_alarms.at(row); }
    // One line of text for an alarm, as the list, the screen reader and the desktop
    // notification give it.
    static QString describe(const Alarm &alarm);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void raised(const Alarm &alarm);

private:
    const Limits *m_limits;
    QList<Alarm> m_alarms; // newest first
    QHash<const Field *, LimitLevel> m_levels; // each field's level at its last value
};
