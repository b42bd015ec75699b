// SPDX-License-Identifier: GPL-3.0-or-later
// What the operator watches during a pass, beside the table: the state panel and the
// alarm list as docks of the window, the limits they and the table's rows are judged
// by, and the optional desktop notification. The window hands it the live feed's batches
// and the link's state.
#pragma once

#include "archivereader.h"
#include "framestore.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

class AlarmJournal;
class AlarmList;
struct AlarmEvent;
struct ArchiveStart;
class AlarmPanel;
class FrameTableModel;
class Limits;
class PlotPanel;
class QDockWidget;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class StatePanel;
struct Alarm;

class PassConsole : public QObject
{
    Q_OBJECT

public:
    // Docks the panels in the window, reads the limits file, and has the table's rows
    // coloured by the limits.
    PassConsole(QMainWindow *window, FrameTableModel *table, const QString &limitsPath);

    // New frames, this station's and others' on the same archive: those of the station
    // followed (all, or one) move the state panel and the alarms.
    void addFrames(const QList<LiveFrame> &frames);
    // The station this window is: its name in the acknowledgements.
    void setStation(const QString &station) { m_station = station; }
    // What the archive `target` holds as the window starts: the state panel filled from
    // its newest frames and passes, the alarms from its event log, which is followed from
    // then on (and written to).
    void startFrom(const ArchiveStart &start, const QString &target);
    // Then the passes under way as the archive had them (per station, and all together).
    void startPasses(const QList<ArchiveActivity> &stations, const ArchiveActivity &all);
    AlarmJournal *journal() const { return m_journal; }
    // Who acknowledges: the user and this station.
    QString operatorName() const;
    void setLinkState(const QString &text);
    // The clock, in UTC milliseconds, for the ages and the alarms of frames without a
    // reception time.
    void setClock(std::function<qint64()> clock);
    // The docks' toggles and the limits editor, for the View menu.
    void addActions(QMenu *menu);
    // The docks' sizes on a first start.
    void defaultDockSizes();
    QDockWidget *stateDock() const { return m_stateDock; }
    QDockWidget *alarmDock() const { return m_alarmDock; }
    // Opens the limits editor (modal).
    void editLimits();
    // Reads the limits file again; false if refused (the panel says why).
    bool reloadLimits();
    // Has `plots` draw the limits of the fields they show, now and whenever they change.
    void drawLimitsOn(PlotPanel *plots);

    Limits *limits() const { return m_limits; }
    AlarmList *alarms() const { return m_alarms; }
    StatePanel *statePanel() const { return m_state; }
    AlarmPanel *alarmPanel() const { return m_alarmPanel; }
    QString limitsPath() const { return m_limitsPath; }

private:
    void showLimitsState(const QString &error);
    void notify(const Alarm &alarm);
    // The state panel again from the newest frames known, for another station followed.
    void refollow();

    QMainWindow *m_window;
    FrameTableModel *m_table;
    QString m_limitsPath;
    Limits *m_limits;
    AlarmList *m_alarms;
    StatePanel *m_state;
    AlarmPanel *m_alarmPanel;
    QDockWidget *m_stateDock;
    QDockWidget *m_alarmDock;
    QSystemTrayIcon *m_tray = nullptr;
    std::function<qint64()> m_clock;
    QString m_station;
    AlarmJournal *m_journal = nullptr;
    bool m_started = false;
    // Per station: its newest frame and its pass from the archive, for a change of the
    // station followed.
    QHash<QString, LiveFrame> m_newestOf;
    QHash<QString, ArchiveActivity> m_passOf;
    ArchiveActivity m_passOfAll;
    // Frames come since the archive's passes were read, per station and all together.
    QHash<QString, qint64> m_since;
    qint64 m_sinceAll = 0;
    // Per station: the reception times of its last minute, the archive's and since.
    QHash<QString, QList<qint64>> m_minuteOf;
    // The alarms judge each frame once, newest on: the last time judged, and the texts
    // judged at it (the same frame heard by two stations).
    qint64 m_judgedMs = 0;
    QSet<QByteArray> m_judgedTexts;
};
