// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel's tree: one branch per group of the field catalogue (each temperature
// sensor, each component's experiment block), one row per measured field with its latest
// value, unit and age, coloured by the operator's limits. Each value cell's accessible
// text says the whole line, so that a screen reader reads the value with its name.
#pragma once

#include "fieldlimits.h"
#include "stationstate.h"

#include <QAbstractItemModel>

class StatePanelModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { Name, Value, Unit, Age, Station, ColumnCount };
    // The limit level of a value cell, as an int (LimitLevel).
    static constexpr int LevelRole = Qt::UserRole + 1;

    StatePanelModel(const StationState *state, const Limits *limits, QObject *parent = nullptr);

    // The clock's reading the ages are counted to; the ages repaint.
    void setNow(qint64 nowMs);
    qint64 now() const { return m_nowMs; }
    // The values changed (frames arrived).
    void valuesChanged();

    // "4 s", "2 min 05 s", "3 h 12 min": an age as the panel writes it.
    static QString ageText(qint64 ms);
    // The index of a field's value cell, by its column name; invalid if not measured.
    QModelIndex indexOf(const QByteArray &column, int modelColumn = Value) const;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Group
    {
        QString title;
        QList<int> fields; // indices into StationState::fields()
    };
    QString lineText(int field) const;

    const StationState *m_state;
    const Limits *m_limits;
    QList<Group> m_groups;
    QList<int> m_groupOf; // each field's group
    qint64 m_nowMs = 0;
};
