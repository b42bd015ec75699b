// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a chart: one series per field with its legend entry, the runs after a gap
// in series of the same pen without one (Qt's line series cannot break), and each field's
// limits as lines across the view in its colour.
#pragma once

#include "plotchoices.h"

#include <QHash>
#include <QList>
#include <QPointF>

#include <optional>

class QAbstractAxis;
class QChart;
class QLineSeries;
class QValueAxis;

// A field's limits, drawn in its series' colour: alarms dashed, warnings dotted.
struct LimitLines
{
    std::optional<double> warnLow;
    std::optional<double> warnHigh;
    std::optional<double> alarmLow;
    std::optional<double> alarmHigh;
};

class PlotLines
{
public:
    // The series go on `chart`, over `time`, each field on its axis of `values` (left,
    // right).
    PlotLines(QChart *chart, QAbstractAxis *time, QValueAxis *left, QValueAxis *right);

    // The series of `choice`'s fields and their limits, empty, in place of those before.
    void setChoice(const PlotChoice &choice, const QHash<QString, LimitLines> &limits);
    // The limit lines again, for `limits`.
    void setLimits(const QHash<QString, LimitLines> &limits);

    const QList<QLineSeries *> &series() const { return m_series; }
    // A field's series and those of its runs after the first.
    QList<QLineSeries *> runs(int field) const;
    const QList<QLineSeries *> &limitSeries() const { return m_limitSeries; }
    // A limit line's value and field.
    static double limitOf(const QLineSeries *line);
    static int fieldOf(const QLineSeries *line);

    // Every series emptied (before the axes take new ranges: a series lays its points
    // out at each change).
    void clear();
    // A field's points, broken where they are further apart than `gapMs`.
    void show(int field, const QList<QPointF> &points, double gapMs);
    // One pixel wide or a little wider (see PlotPanel::showPoints()).
    void setWidth(double width);
    // The limit lines across the time range.
    void spanLimits(qint64 fromMs, qint64 toMs);

private:
    QValueAxis *axisOf(int field) const;
    QLineSeries *addSeries(const QString &name, const QPen &pen, int field, bool legend);
    void remove(QList<QLineSeries *> &list);

    QChart *m_chart;
    QAbstractAxis *m_time;
    QValueAxis *m_left;
    QValueAxis *m_right;
    PlotChoice m_choice;
    QList<QLineSeries *> m_series;
    QList<QList<QLineSeries *>> m_runs; // per field, its runs after the first
    QList<QLineSeries *> m_limitSeries;
};
