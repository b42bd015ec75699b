// SPDX-License-Identifier: GPL-3.0-or-later
// A chart's axes: time in UTC along the bottom, labelled here (Qt Charts' date-time axis
// writes local times), and a value axis on each side, one per unit; their ticks round and
// as many as fit the plot area as laid out now.
#pragma once

#include <QCoreApplication>

class QCategoryAxis;
class QChart;
class QColor;
class QValueAxis;

class PlotChartAxes
{
    Q_DECLARE_TR_FUNCTIONS(PlotChartAxes)

public:
    // Made and added to `chart`, which owns them.
    explicit PlotChartAxes(QChart *chart);

    QCategoryAxis *time() const { return m_time; }
    QValueAxis *left() const { return m_left; }
    QValueAxis *right() const { return m_right; }
    // True while a range is set here, not by the user's zoom.
    bool isSettingRange() const { return m_settingRange; }

    // The time range shown, in milliseconds since the epoch.
    qint64 from() const;
    qint64 to() const;
    void setTimeRange(qint64 from, qint64 to);
    // The time ticks and title again for the range shown.
    void updateTimeTicks();
    // An axis's ticks for `lo` to `hi`, and that range (rounded) if `setRange`.
    void updateValueTicks(QValueAxis *axis, double lo, double hi, bool setRange);
    // Both value axes' ticks again for their ranges.
    void updateValueTicks();
    void setColors(const QColor &text, const QColor &grid, const QColor &line);

private:
    QChart *m_chart;
    QCategoryAxis *m_time;
    QValueAxis *m_left;
    QValueAxis *m_right;
    bool m_settingRange = false;
};
