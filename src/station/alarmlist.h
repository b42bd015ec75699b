// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms: one line per field and level (warning, alarm) while it is beyond its bound
// or not yet acknowledged. An alarm is raised once a field's value has been beyond a bound
// for the field's minimum number of frames in a row; while it stays beyond, the same line
// counts the frames and keeps the worst value; it clears once the value is back within
// the bound by the field's deadband, and goes once cleared and acknowledged. A field that
// goes beyond again before that takes the same line. Each raise, new worst value,
// clearing and acknowledgement is an event (AlarmEvent), written to the archive's log;
// the events others write are applied here in turn, so that every station shows the same.
#pragma once

#include "alarmlog.h"
#include "fieldlimits.h"

#include <QAbstractTableModel>
#include <QHash>

struct Alarm
{
    const Field *field = nullptr;
    LimitCrossing crossing; // the level, the bound and its side
    qint64 timeMs = 0; // raised (UTC, milliseconds)
    qint64 lastMs = 0; // the last frame beyond the bound
    double value = 0; // the worst value
    qint64 frames = 0; // frames beyond the bound
    bool active = true; // not cleared
    bool acknowledged = false;
    QString station; // that heard the last frame beyond the bound
    QString acknowledgedBy; // operator@station
    qint64 acknowledgedMs = 0;
    double reportedWorst = 0; // the worst value last written to the log
};

class AlarmList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, FieldName, Value, Limit, Level, Frames, State, Station, ColumnCount };

    explicit AlarmList(const Limits *limits, QObject *parent = nullptr);

    // Checks a frame's values, at the time given (its reception, or the clock's), heard by
    // `station`.
    void check(const DecodedFrame &frame, qint64 timeMs, const QString &station = QString());
    // Acknowledged by `who` (the operator and their station) at `atMs`.
    void acknowledge(int row, const QString &who = QString(), qint64 atMs = 0);
    void acknowledgeAll(const QString &who = QString(), qint64 atMs = 0);
    // An event of the log, this station's from an earlier run or another's: the lines
    // change as it says. Nothing is written again.
    void apply(const AlarmEvent &event);
    const Alarm &alarmAt(int row) const { return m_alarms.at(row); }
    // One line of text for an alarm, as the list, the screen reader and the desktop
    // notification give it.
    static QString describe(const Alarm &alarm);
    // One line of text for an event of the log.
    static QString describe(const AlarmEvent &event);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void raised(const Alarm &alarm);
    // A change this list made: for the log.
    void eventOccurred(const AlarmEvent &event);

private:
    struct Run
    {
        int frames = 0;
        bool high = false;
        double worst = 0;
    };
    int rowOf(const Field *field, LimitLevel level) const;
    // Judges one value against one level's bounds; true if that level's line is active.
    bool judge(const Field *field, const FieldLimits &limits, LimitLevel level, double value,
               qint64 timeMs, const QString &station, bool quiet);
    AlarmEvent eventOf(const Alarm &alarm, AlarmEvent::Kind kind, qint64 atMs) const;
    void changed(int row);
    void remove(int row);

    const Limits *m_limits;
    QList<Alarm> m_alarms; // newest first
    QHash<QPair<const Field *, int>, Run> m_runs; // frames in a row beyond, per level
};
