// SPDX-License-Identifier: GPL-3.0-or-later
// The filter bar above the frame table: a callsign (as the table shows it, or the start
// of one), a status, a time range, the receiving station and, with missions loaded, the
// mission. What is typed applies a moment after the last key, a status or a mission at
// once, so the bar always says what the table shows.
#pragma once

#include "framestore.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

class FilterBar : public QWidget
{
    Q_OBJECT

public:
    // How long typing pauses before the filter applies.
    static constexpr int settleMs = 250;

    explicit FilterBar(QWidget *parent = nullptr);

    // The filter the fields say; false (and `error`) if a date cannot be read.
    bool read(FrameFilter *filter, QString *error) const;
    // The filter applied last.
    const FrameFilter &filter() const { return m_applied; }
    // The filter in words, for the table's message when nothing matches.
    static QString describe(const FrameFilter &filter);

    void focusCallsign();
    // Applies what the fields say now, without waiting.
    void applyNow();

signals:
    void filterChanged(const FrameFilter &filter);

private:
    QLineEdit *m_callsign;
    QComboBox *m_status;
    QLineEdit *m_since;
    QLineEdit *m_until;
    QLineEdit *m_station;
    QComboBox *m_mission;
    QLabel *m_problem;
    QTimer *m_settle;
    FrameFilter m_applied;
};
