// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a chart: the fields' series, their runs and their limits.
#include "plotlines.h"

#include "plotaxes.h"
#include "plotdecimate.h"

#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

namespace {

QPen seriesPen(int index)
{
    const QList<QColor> &palette = seriesPalette();
    return QPen(palette.at(index % palette.size()), 1.5);
}

// A limit in its series' colour, so that a chart of eight fields tells whose it is.
QPen limitPen(int index, bool alarm)
{
    QPen pen = seriesPen(index);
    pen.setStyle(alarm ? Qt::DashLine : Qt::DotLine);
    return pen;
}

// A line's runs past this many are joined across the narrowest gaps: each is a series
// of the chart, and a chart of thousands of series lays out slowly.
constexpr int maxRuns = 64;

} // namespace

PlotLines::PlotLines(QChart *chart, QAbstractAxis *time, QValueAxis *left, QValueAxis *right)
    : m_chart(chart), m_time(time), m_left(left), m_right(right)
{
}

QValueAxis *PlotLines::axisOf(int field) const
{
    return m_choice.axisOf(field) == 1 ? m_right : m_left;
}

QLineSeries *PlotLines::addSeries(const QString &name, const QPen &pen, int field, bool legend)
{
    auto *s = new QLineSeries(m_chart);
    s->setName(name);
    s->setPen(pen);
    // OpenGL drawing would be faster still, but not offscreen nor in an SVG export.
    m_chart->addSeries(s);
    s->attachAxis(m_time);
    s->attachAxis(axisOf(field));
    if (!legend) {
        for (QLegendMarker *marker : m_chart->legend()->markers(s))
            marker->setVisible(false);
    }
    return s;
}

void PlotLines::remove(QList<QLineSeries *> &list)
{
    for (QLineSeries *s : std::as_const(list)) {
        m_chart->removeSeries(s);
        delete s;
    }
    list.clear();
}

void PlotLines::setChoice(const PlotChoice &choice, const QHash<QString, LimitLines> &limits)
{
    remove(m_series);
    for (QList<QLineSeries *> &runs : m_runs)
        remove(runs);
    m_choice = choice;
    for (qsizetype i = 0; i < choice.names.size(); ++i)
        m_series.append(addSeries(choice.names.at(i), seriesPen(int(i)), int(i), true));
    m_runs.resize(m_series.size());
    setLimits(limits);
}

void PlotLines::setLimits(const QHash<QString, LimitLines> &limits)
{
    remove(m_limitSeries);
    const double width = m_series.isEmpty() ? 1.5 : m_series.constFirst()->pen().widthF();
    for (qsizetype i = 0; i < m_choice.columns.size(); ++i) {
        const auto found = limits.constFind(QString::fromLatin1(m_choice.columns.at(i)));
        if (found == limits.constEnd())
            continue;
        const struct
        {
            std::optional<double> value;
            bool alarm;
            QString name;
        } levels[] = {
            {found->alarmLow, true, PlotChoices::tr("%1 : alarme basse")},
            {found->warnLow, false, PlotChoices::tr("%1 : alerte basse")},
            {found->warnHigh, false, PlotChoices::tr("%1 : alerte haute")},
            {found->alarmHigh, true, PlotChoices::tr("%1 : alarme haute")},
        };
        for (const auto &level : levels) {
            if (!level.value)
                continue;
            QPen pen = limitPen(int(i), level.alarm);
            pen.setWidthF(width);
            QLineSeries *s = addSeries(level.name.arg(m_choice.names.at(i)), pen, int(i), false);
            s->setProperty("limit", *level.value);
            s->setProperty("field", int(i));
            m_limitSeries.append(s);
        }
    }
}

QList<QLineSeries *> PlotLines::runs(int field) const
{
    return QList<QLineSeries *> {m_series.value(field)} + m_runs.value(field);
}

double PlotLines::limitOf(const QLineSeries *line)
{
    return line->property("limit").toDouble();
}

int PlotLines::fieldOf(const QLineSeries *line)
{
    return line->property("field").toInt();
}

void PlotLines::clear()
{
    for (qsizetype c = 0; c < m_series.size(); ++c) {
        m_series.at(c)->clear();
        for (QLineSeries *s : std::as_const(m_runs[c]))
            s->clear();
    }
}

void PlotLines::show(int field, const QList<QPointF> &points, double gapMs)
{
    const QList<QList<QPointF>> runs = PlotDecimation::splitAtGaps(points, gapMs, maxRuns);
    QList<QLineSeries *> &extra = m_runs[field];
    QLineSeries *first = m_series.at(field);
    while (extra.size() > runs.size() - 1) {
        QLineSeries *s = extra.takeLast();
        m_chart->removeSeries(s);
        delete s;
    }
    while (extra.size() < runs.size() - 1)
        extra.append(addSeries(first->name(), first->pen(), field, false));
    first->replace(runs.value(0));
    for (qsizetype r = 1; r < runs.size(); ++r)
        extra.at(r - 1)->replace(runs.at(r));
}

void PlotLines::setWidth(double width)
{
    const auto widen = [width](QXYSeries *s) {
        QPen pen = s->pen();
        pen.setWidthF(width);
        s->setPen(pen);
    };
    for (qsizetype c = 0; c < m_series.size(); ++c) {
        widen(m_series.at(c));
        for (QLineSeries *s : std::as_const(m_runs[c]))
            widen(s);
    }
    for (QLineSeries *s : std::as_const(m_limitSeries))
        widen(s);
}

void PlotLines::spanLimits(qint64 fromMs, qint64 toMs)
{
    for (QLineSeries *s : std::as_const(m_limitSeries)) {
        const double limit = limitOf(s);
        s->replace({QPointF(double(fromMs), limit), QPointF(double(toMs), limit)});
    }
}
