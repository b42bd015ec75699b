// SPDX-License-Identifier: GPL-3.0-or-later
// Per receiving station: the frames of its current pass and the age of its last frame, as
// the "Stations" list shows them. A pass ends when a station has heard nothing for
// passGapMs (a low orbit's passes are minutes long and hours apart).
#pragma once

#include "framestore.h"

#include <QAbstractTableModel>

#include <functional>

class StationActivityModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Station, PassFrames, LastAge, ColumnCount };
    static constexpr qint64 passGapMs = 10 * 60 * 1000;

    explicit StationActivityModel(QObject *parent = nullptr);

    // The station this window is (its rows in bold, first).
    void setOwnStation(const QString &station);
    // Starts again from what an archive says of the current passes (station, frames, last time).
    void reset(const QList<std::tuple<QString, qint64, qint64>> &stations);
    // Adds what an archive says of the passes up to the frames counted since the reset.
    void addPasses(const QList<std::tuple<QString, qint64, qint64>> &stations);
    void addFrames(const QList<LiveFrame> &frames);
    // The ages again, as the clock moved.
    void refreshAges();
    // UNIX milliseconds; replaced by the tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        QString station;
        qint64 passFrames = 0;
        qint64 lastMs = 0;
    };
    Row &row(const QString &station);

    QList<Row> m_rows;
    QString m_own;
    std::function<qint64()> m_clock;
};
