// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel: the board at a glance during a pass. The age of the last frame
// (ticking each second), the frames of the last minute and of this pass, the link's
// state, and the tree of the latest value of every measurement.
#pragma once

#include "framestore.h"
#include "stationstate.h"

#include <QWidget>

#include <functional>

class Limits;
class QComboBox;
class QLabel;
class QTimer;
class QTreeView;
class StatePanelModel;

class StatePanel : public QWidget
{
    Q_OBJECT

public:
    explicit StatePanel(const Limits *limits, QWidget *parent = nullptr);

    // The clock the arrivals and ages are read from, in UTC milliseconds (the tests
    // give their own).
    void setClock(std::function<qint64()> clock);
    // Frames just arrived, in the order they came: those of the station followed.
    void addFrames(const QList<LiveFrame> &frames);
    // The station whose frames the panel and the alarms follow; empty: every station.
    QString followedStation() const;
    void setFollowedStation(const QString &station);
    // Offers a station in the choice (heard, or in the archive).
    void addStation(const QString &station);
    QComboBox *stationChoice() const { return m_station; }
    // Whether a frame is one of the station followed.
    bool follows(const LiveFrame &frame) const;
    void setLinkState(const QString &text);
    // Reads the clock and writes the ages again (each second).
    void refresh();

    const StationState &state() const { return m_state; }
    StationState &state() { return m_state; }
    StatePanelModel *model() const { return m_model; }
    QTreeView *tree() const { return m_tree; }
    QString lastFrameText() const;
    QString rateText() const;
    QString passText() const;
    QString linkText() const;

signals:
    void followedStationChanged(const QString &station);

private:
    std::function<qint64()> m_clock;
    QComboBox *m_station;
    StationState m_state;
    StatePanelModel *m_model;
    QTreeView *m_tree;
    QLabel *m_lastFrame;
    QLabel *m_rate;
    QLabel *m_pass;
    QLabel *m_link;
    QTimer *m_tick;
};
