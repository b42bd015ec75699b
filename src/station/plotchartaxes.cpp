// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotchartaxes.h"

#include "plotaxes.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QValueAxis>

#include <cmath>

PlotChartAxes::PlotChartAxes(QChart *chart) : m_chart(chart)
{
    m_time = new QCategoryAxis(chart);
    m_time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_time->setTitleText(tr("Temps (UTC)"));
    m_left = new QValueAxis(chart);
    m_left->setTickType(QValueAxis::TicksDynamic);
    m_right = new QValueAxis(chart);
    m_right->setTickType(QValueAxis::TicksDynamic);
    m_right->setGridLineVisible(false);
    chart->addAxis(m_time, Qt::AlignBottom);
    chart->addAxis(m_left, Qt::AlignLeft);
    chart->addAxis(m_right, Qt::AlignRight);
}

qint64 PlotChartAxes::from() const
{
    return qint64(std::llround(m_time->min()));
}

qint64 PlotChartAxes::to() const
{
    return qint64(std::llround(m_time->max()));
}

void PlotChartAxes::setTimeRange(qint64 from, qint64 to)
{
    m_settingRange = true;
    m_time->setRange(double(from), double(to));
    m_settingRange = false;
    updateTimeTicks();
}

void PlotChartAxes::updateTimeTicks()
{
    const qint64 from = this->from(), to = this->to();
    // As many labels as fit with a gap between them: short ones first, and fewer if the
    // span asks for longer ones ("15 Dec 16:40").
    const QFontMetrics metrics(m_time->labelsFont());
    const double width = m_chart->plotArea().width();
    const auto fit = [&](const QString &widest) {
        return qMax(2, int(width / (metrics.horizontalAdvance(widest) + 24)));
    };
    const int shortWidth = metrics.horizontalAdvance(QStringLiteral("88:88:88"));
    QList<TimeTick> ticks = timeTicks(from, to, fit(QStringLiteral("88:88:88")));
    QString widest;
    for (const TimeTick &tick : std::as_const(ticks)) {
        if (tick.label.size() > widest.size())
            widest = tick.label;
    }
    if (metrics.horizontalAdvance(widest) > shortWidth)
        ticks = timeTicks(from, to, fit(widest));
    for (const QString &label : m_time->categoriesLabels())
        m_time->remove(label);
    m_time->setStartValue(double(from));
    for (const TimeTick &tick : std::as_const(ticks))
        m_time->append(tick.label, double(tick.ms));
    const QString context = timeRangeContext(from, to);
    m_time->setTitleText(context.isEmpty() ? tr("Temps (UTC)")
                                           : tr("Temps (UTC), %1").arg(context));
}

void PlotChartAxes::updateValueTicks()
{
    updateValueTicks(m_left, m_left->min(), m_left->max(), false);
    updateValueTicks(m_right, m_right->min(), m_right->max(), false);
}

void PlotChartAxes::updateValueTicks(QValueAxis *axis, double lo, double hi, bool setRange)
{
    const int maxTicks = qMax(2, int(m_chart->plotArea().height() / 45));
    const ValueTicks ticks = niceTicks(lo, hi, maxTicks);
    m_settingRange = true;
    if (setRange) {
        // The axis lays out its ticks at each change: never the old small interval over
        // a new range a thousand times wider (another chart's volts after its amperes
        // would be tens of thousands of ticks).
        axis->setTickInterval(qMax(axis->tickInterval(), ticks.step));
        axis->setRange(ticks.min, ticks.max);
    }
    axis->setTickAnchor(ticks.min);
    axis->setTickInterval(ticks.step);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(ticks.decimals));
    m_settingRange = false;
}

void PlotChartAxes::setColors(const QColor &text, const QColor &grid, const QColor &line)
{
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_time), static_cast<QAbstractAxis *>(m_left),
          static_cast<QAbstractAxis *>(m_right)}) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
        axis->setGridLineColor(grid);
        axis->setLinePenColor(line);
    }
}
