// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list's panel: the alarms waiting for acknowledgement, the buttons that
// acknowledge them, the limits file's state, and the desktop notification's switch.
#pragma once

#include <QWidget>

#include <functional>

class AlarmList;
class QCheckBox;
class QLabel;
class QTableView;

class AlarmPanel : public QWidget
{
    Q_OBJECT

public:
    AlarmPanel(AlarmList *alarms, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    QCheckBox *notifyBox() const { return m_notify; }
    // What the limits file gave: how many fields have bounds, or why it was refused.
    void setLimitsState(const QString &text, bool problem);
    QString limitsState() const;
    // Acknowledges the alarms selected (the current one if none is).
    void acknowledgeSelected();
    void acknowledgeAll();
    // Who acknowledges, and the clock's time (UTC milliseconds).
    void setOperator(std::function<QString()> who, std::function<qint64()> clock);

signals:
    void editLimitsRequested();

private:
    AlarmList *m_alarms;
    std::function<QString()> m_who;
    std::function<qint64()> m_clock;
    QTableView *m_table;
    QLabel *m_limitsState;
    QCheckBox *m_notify;
};
