// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel: its charts, axes, limit lines, live points and loading.
#include "plotpanel.h"

#include "fieldcatalogue.h"

#include "plotaxes.h"
#include "plotdecimate.h"
#include "plotexport.h"
#include "plotfieldpicker.h"
#include "plotlines.h"
#include "plotloader.h"
#include "stationmissions.h"
#include "zoomchartview.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// More points than this on the chart, and its lines are drawn one pixel wide without
// antialiasing: thousands of decimated points a pixel apart look the same, and an
// antialiased wide line's outline costs Qt's painter several times as much (a whole
// archive's eight series would stop the window for about 100 ms at each paint). Exports
// are antialiased still.
constexpr qsizetype densePoints = 4000;

const QString fieldsKey = QStringLiteral("plots/fields");
const QString autoScaleKey = QStringLiteral("plots/autoscale");

// The points of a decimated list between `from` and `to`, with the one before and the
// one after so that the line reaches the edges.
QList<QPointF> pointsWithin(const QList<QPointF> &points, qint64 from, qint64 to)
{
    const auto first = std::lower_bound(points.begin(), points.end(), double(from),
                                        [](const QPointF &p, double x) { return p.x() < x; });
    const auto last = std::upper_bound(points.begin(), points.end(), double(to),
                                       [](double x, const QPointF &p) { return x < p.x(); });
    const qsizetype begin = qMax<qsizetype>(0, (first - points.begin()) - 1);
    const qsizetype end = qMin<qsizetype>(points.size(), (last - points.begin()) + 1);
    return points.mid(begin, end - begin);
}

} // namespace

PlotPanel::PlotPanel(QWidget *parent)
    : QWidget(parent), m_choices(choices()), m_loader(new PlotLoader(this))
{
    QByteArrayList picked;
    for (const QString &column : QSettings().value(fieldsKey).toStringList())
        picked << column.toLatin1();
    m_choices.append(PlotChoices::picked(picked));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *label = new QLabel(tr("Gra&phique :"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("plotChoice"));
    m_combo->setAccessibleName(tr("Graphique affiché"));
    // The longest chart's title must not set the window's minimum width: the box takes the
    // room the bar leaves and elides what does not fit.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(4);
    label->setBuddy(m_combo);
    for (const PlotChoice &c : std::as_const(m_choices))
        m_combo->addItem(c.title);
    m_pick = new PlotFieldPicker(this);
    m_pick->setPicked(m_choices.constLast());
    connect(m_pick, &PlotFieldPicker::picked, this, &PlotPanel::setPickedFields);
    m_autoScale = new QToolButton(this);
    m_autoScale->setObjectName(QStringLiteral("autoScale"));
    m_autoScale->setText(tr("&Y auto"));
    m_autoScale->setAccessibleName(tr("Échelle verticale ajustée aux points affichés"));
    m_autoScale->setToolTip(tr("Après un zoom, l'axe vertical s'ajuste aux points affichés"));
    m_autoScale->setCheckable(true);
    m_autoScale->setChecked(QSettings().value(autoScaleKey, true).toBool());
    auto *reset = new QPushButton(tr("&Vue entière"), this);
    reset->setObjectName(QStringLiteral("resetZoom"));
    reset->setAccessibleName(tr("Revenir à toute la période"));
    reset->setToolTip(tr("Molette : zoom ; glisser : zoom sur une période ; bouton du milieu "
                         "ou flèches : déplacement"));
    bar->addWidget(label);
    bar->addWidget(m_combo, 1);
    bar->addWidget(m_pick);
    bar->addWidget(m_autoScale);
    bar->addWidget(reset);
    layout->addLayout(bar);

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Qt Charts' date-time axis writes local times: the ticks are labelled here, in UTC.
    m_timeAxis = new QCategoryAxis(chart);
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_timeAxis->setTitleText(tr("Temps (UTC)"));
    m_valueAxis = new QValueAxis(chart);
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    m_rightAxis = new QValueAxis(chart);
    m_rightAxis->setTickType(QValueAxis::TicksDynamic);
    m_rightAxis->setGridLineVisible(false);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    chart->addAxis(m_rightAxis, Qt::AlignRight);
    m_lines = std::make_unique<PlotLines>(chart, m_timeAxis, m_valueAxis, m_rightAxis);
    m_view = new ZoomChartView(chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setAccessibleName(tr("Graphique des mesures"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_exporter = std::make_unique<PlotExporter>(m_view, [this] {
        updateTimeTicks();
        updateValueTicks();
    });
    connect(m_exporter.get(), &PlotExporter::exported, this, &PlotPanel::imageExported);
    connect(m_exporter.get(), &PlotExporter::painted, this, [this] {
        if (m_redrawAfterExport) {
            m_redrawAfterExport = false;
            scheduleRedraw();
        }
    });
    layout->addWidget(m_view, 1);
    // Over the chart while there is nothing to draw: "loading" or "no data", never an
    // empty axis that reads as no data.
    m_state = new QLabel(m_view);
    m_state->setObjectName(QStringLiteral("plotState"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setAttribute(Qt::WA_TransparentForMouseEvents);
    (new QVBoxLayout(m_view))->addWidget(m_state);
    QFont big = m_state->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_state->setFont(big);
    m_state->hide();

    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(100);
    connect(m_redraw, &QTimer::timeout, this, &PlotPanel::redraw);
    connect(m_timeAxis, &QValueAxis::rangeChanged, this, [this] {
        if (m_settingRange)
            return;
        // The user zoomed or panned: draw the points of the new range.
        m_following = false;
        updateTimeTicks();
        scheduleRedraw();
    });
    for (QValueAxis *axis : {m_valueAxis, m_rightAxis}) {
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis](qreal min, qreal max) {
            if (!m_settingRange)
                updateValueTicks(axis, min, max, false);
        });
    }
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        updateTimeTicks();
        // Laid out (a tab shown, the window resized): as many round ticks as now fit.
        if (m_following && m_hasPoints) {
            updateValueTicks(m_valueAxis, m_dataLo[0], m_dataHi[0], true);
            updateValueTicks(m_rightAxis, m_dataLo[1], m_dataHi[1], true);
        } else {
            updateValueTicks();
        }
    });
    connect(m_autoScale, &QToolButton::toggled, this, [this](bool on) {
        QSettings().setValue(autoScaleKey, on);
        if (m_hasPoints)
            redraw();
    });
    connect(reset, &QPushButton::clicked, this, &PlotPanel::resetZoom);
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PlotPanel::chartChosen);
    connect(m_loader, &PlotLoader::wholeLoaded, this, &PlotPanel::setData);
    connect(m_loader, &PlotLoader::rangeLoaded, this, &PlotPanel::rangeLoaded);
    connect(m_loader, &PlotLoader::failed, this, &PlotPanel::loadFailed);
    applyPalette();
    rebuildSeries();
    redraw();
}

QString PlotPanel::exportTitle() const
{
    const PlotChoice &c = currentChoice();
    QString title = QStringLiteral("%1 (%2)").arg(c.title, c.names.join(QLatin1String(", ")));
    if (!m_station.isEmpty())
        title += QStringLiteral(" — ") + m_station;
    return title + QStringLiteral(" — ") + timeRangeText(viewFrom(), viewTo());
}

bool PlotPanel::isExporting() const
{
    return m_exporter->isBusy();
}

void PlotPanel::exportImage(const QString &path, const QSize &size, ImageFormat format)
{
    m_exporter->start(path, size, format, exportTitle(), palette().color(QPalette::Base));
}

PlotPanel::~PlotPanel()
{
    // Before the chart's view goes: an export under way is finished and written.
    m_exporter.reset();
}

QChart *PlotPanel::chart() const
{
    return m_view->chart();
}

int PlotPanel::choice() const
{
    return qMax(0, m_combo->currentIndex());
}

void PlotPanel::setChoice(int index)
{
    if (index >= 0 && index < choiceCount())
        m_combo->setCurrentIndex(index);
}

bool PlotPanel::autoScale() const
{
    return m_autoScale->isChecked();
}

void PlotPanel::setAutoScale(bool on)
{
    m_autoScale->setChecked(on);
}

void PlotPanel::setPickedFields(const QByteArrayList &columns)
{
    m_choices.last() = PlotChoices::picked(columns);
    QStringList names;
    for (const QByteArray &column : std::as_const(m_choices.constLast().columns))
        names << QString::fromLatin1(column);
    QSettings().setValue(fieldsKey, names);
    m_pick->setPicked(m_choices.constLast());
    if (m_combo->currentIndex() == pickedChoice())
        chartChosen(pickedChoice()); // the same entry, other fields
    else
        m_combo->setCurrentIndex(pickedChoice());
}

void PlotPanel::chartChosen(int index)
{
    rebuildSeries();
    if (m_loader->hasSource()) {
        beginLoad();
        // The same frames: their span is known, and read in parts at once.
        loadWhole();
    }
    emit choiceChanged(index);
}

QList<QLineSeries *> PlotPanel::lineSeries() const
{
    return m_lines->series();
}

QList<QLineSeries *> PlotPanel::runs(int field) const
{
    return m_lines->runs(field);
}

QList<QLineSeries *> PlotPanel::limitSeries() const
{
    return m_lines->limitSeries();
}

qint64 PlotPanel::viewFrom() const
{
    return qint64(std::llround(m_timeAxis->min()));
}

qint64 PlotPanel::viewTo() const
{
    return qint64(std::llround(m_timeAxis->max()));
}

void PlotPanel::setView(qint64 fromMs, qint64 toMs)
{
    m_exporter->finish();
    m_timeAxis->setRange(double(fromMs), double(toMs));
}

QString PlotPanel::stateText() const
{
    return m_state->isVisible() || !m_state->isHidden() ? m_state->text() : QString();
}

void PlotPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
    QWidget::changeEvent(event);
}

void PlotPanel::applyPalette()
{
    m_exporter->finish();
    // The chart's own themes are light or dark whatever the desktop is: the window's
    // palette gives the colours instead, and a dark desktop gets a dark chart.
    const QPalette p = palette();
    const QColor text = p.color(QPalette::WindowText);
    QColor grid = text;
    grid.setAlphaF(0.15);
    QChart *c = chart();
    c->setBackgroundBrush(p.color(QPalette::Base));
    c->setBackgroundPen(QPen(p.color(QPalette::Mid)));
    c->setTitleBrush(text);
    c->legend()->setLabelColor(text);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_timeAxis), static_cast<QAbstractAxis *>(m_valueAxis),
          static_cast<QAbstractAxis *>(m_rightAxis)}) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
        axis->setGridLineColor(grid);
        axis->setLinePenColor(p.color(QPalette::Mid));
    }
    m_view->setBackgroundBrush(p.color(QPalette::Window));
}

void PlotPanel::rebuildSeries()
{
    m_exporter->finish();
    QChart *c = chart();
    const PlotChoice &choice = currentChoice();
    c->setTitle(choice.title);
    m_valueAxis->setTitleText(choice.unit);
    m_rightAxis->setTitleText(choice.rightUnit);
    m_rightAxis->setVisible(!choice.rightUnit.isEmpty() && m_hasPoints);
    m_lines->setChoice(choice, m_limits);
    // Eight names do not fit under a chart beside the table: they go in a column.
    c->legend()->setAlignment(choice.names.size() > 4 ? Qt::AlignRight : Qt::AlignBottom);
    m_data = SeriesData();
    m_data.values.resize(choice.columns.size());
    m_detail = SeriesData();
    m_detailTo = -1;
    m_hasPoints = false;
}

void PlotPanel::setLimitLines(const QString &column, std::optional<double> warnLow,
                              std::optional<double> warnHigh, std::optional<double> alarmLow,
                              std::optional<double> alarmHigh)
{
    setLimitLines(column, LimitLines {warnLow, warnHigh, alarmLow, alarmHigh});
}

void PlotPanel::setLimitLines(const QString &column, const LimitLines &limits)
{
    if (!limits.warnLow && !limits.warnHigh && !limits.alarmLow && !limits.alarmHigh)
        m_limits.remove(column);
    else
        m_limits.insert(column, limits);
    m_exporter->finish();
    m_lines->setLimits(m_limits);
    if (m_hasPoints)
        redraw();
}

void PlotPanel::load(FrameStore *store, const FrameFilter &filter)
{
    m_filter = filter;
    m_loader->setSource(store, filter);
    // Another store or filter: its whole range, unless the user zooms while it reads.
    m_following = true;
    beginLoad();
    loadWhole();
}

void PlotPanel::loadWhole()
{
    // Where the frames are, as the reads before found them: the filter's bounds, or the
    // extent of what was read. Only the parts' balance depends on it (the first and the
    // last range are open), so a span grown since is read all the same.
    qint64 from = m_extentFrom, to = m_extentTo;
    if (m_filter.sinceMs)
        from = *m_filter.sinceMs;
    if (m_filter.untilMs)
        to = *m_filter.untilMs;
    if (m_extentTo < m_extentFrom && (!m_filter.sinceMs || !m_filter.untilMs))
        to = from - 1; // nothing read yet: one read, that finds the span
    m_loader->loadWhole(currentChoice().columns, buckets(), from, to);
}

bool PlotPanel::isLoading() const
{
    // A redraw due may read a zoomed range.
    return m_loading || m_loader->isLoading() || m_redraw->isActive() || m_redrawAfterExport;
}

void PlotPanel::beginLoad()
{
    m_loading = true;
    m_pending.clear();
    m_detail = SeriesData();
    m_detailTo = -1;
    if (!m_hasPoints)
        showState(tr("Chargement…"));
}

void PlotPanel::setData(const SeriesData &data)
{
    m_data = data;
    if (data.decimated || !data.times.isEmpty()) {
        qint64 from, to;
        PlotDecimation::wholeRange(data, &from, &to);
        m_extentFrom = m_extentTo < m_extentFrom ? from : qMin(m_extentFrom, from);
        m_extentTo = qMax(m_extentTo, to);
    }
    const qsizetype columns = currentChoice().columns.size();
    m_data.values.resize(columns);
    if (m_data.decimated)
        m_data.drawn.resize(columns);
    m_loading = false;
    const QList<DecodedFrame> pending = std::move(m_pending);
    m_pending.clear();
    const qsizetype read = m_data.times.size();
    for (const DecodedFrame &frame : pending) {
        // Frames written before the read began are in it already.
        const bool empty = m_data.decimated ? false : m_data.times.isEmpty();
        const qint64 last
            = m_data.decimated ? m_data.lastMs : (empty ? 0 : m_data.times.constLast());
        if (empty || frame.receptionMs > last)
            appendFrame(frame);
    }
    if (!m_data.decimated)
        m_data.drawn.clear();
    if (m_following && !m_exporter->isPainting() && !m_data.decimated
        && data.drawn.size() == m_lines->series().size() && read == m_data.times.size()
        && data.drawnBuckets == buckets()) {
        // Decimated where it was read.
        qint64 from, to;
        PlotDecimation::wholeRange(m_data, &from, &to);
        m_redraw->stop();
        showPoints(from, to, data.drawn);
        return;
    }
    // A zoom made while it was read stays.
    redraw();
}

void PlotPanel::rangeLoaded(const SeriesData &data, qint64 fromMs, qint64 toMs)
{
    m_detail = data;
    m_detail.values.resize(currentChoice().columns.size());
    m_detail.drawn.resize(currentChoice().columns.size());
    m_detailFrom = fromMs;
    m_detailTo = toMs;
    if (!m_following)
        redraw();
}

bool PlotPanel::selects(qint64 receptionMs) const
{
    // A chart of a past range draws none of the frames heard since.
    return (!m_filter.sinceMs || receptionMs >= *m_filter.sinceMs)
        && (!m_filter.untilMs || receptionMs <= *m_filter.untilMs);
}

void PlotPanel::appendFrame(const DecodedFrame &frame)
{
    if (frame.hasReception && selects(frame.receptionMs))
        appendValues(frame);
}

void PlotPanel::appendFrame(const LiveFrame &frame)
{
    if (frame.decoded.hasReception && m_filter.matches(frame.stored, frame.decoded))
        appendValues(frame.decoded);
}

void PlotPanel::appendValues(const DecodedFrame &frame)
{
    if (m_loading) {
        m_pending.append(frame);
        return;
    }
    const PlotChoice &choice = currentChoice();
    if (m_data.decimated) {
        // Added as it is: a pass of live frames is few beside the slices read.
        if (frame.receptionMs < m_data.lastMs)
            return;
        m_data.lastMs = frame.receptionMs;
        for (qsizetype c = 0; c < choice.fields.size(); ++c) {
            const double value = StationMissions::measure(*choice.fields.at(c), frame);
            if (!std::isnan(value))
                m_data.drawn[c].append(QPointF(double(frame.receptionMs), value));
        }
    } else {
        if (!m_data.times.isEmpty() && frame.receptionMs < m_data.times.constLast())
            return; // a late frame: it shows when the chart is read again
        m_data.times.append(frame.receptionMs);
        for (qsizetype c = 0; c < choice.fields.size(); ++c)
            m_data.values[c].append(StationMissions::measure(*choice.fields.at(c), frame));
    }
    if (m_following)
        scheduleRedraw();
}

void PlotPanel::resetZoom()
{
    m_following = true;
    redraw();
}

int PlotPanel::buckets() const
{
    // At least a wide window's worth: the plot may be laid out later (a hidden tab).
    return qBound(1000, int(chart()->plotArea().width()), 4000);
}

void PlotPanel::scheduleRedraw()
{
    if (!m_redraw->isActive())
        m_redraw->start();
}

void PlotPanel::redraw()
{
    m_redraw->stop();
    if (m_exporter->isPainting()) {
        // The chart is being painted for an export: drawn once it is done.
        m_redrawAfterExport = true;
        return;
    }
    qint64 from, to;
    if (m_following) {
        PlotDecimation::wholeRange(m_data, &from, &to);
    } else {
        from = viewFrom();
        to = viewTo();
    }
    const int slices = buckets();
    const auto pointsOf = [from, to, slices](const SeriesData &data) {
        QList<QList<QPointF>> points;
        for (qsizetype c = 0; c < data.values.size(); ++c) {
            points.append(data.decimated ? pointsWithin(data.drawn.value(c), from, to)
                                         : PlotDecimation::minMax(data.times, data.values.at(c),
                                                                  from, to, slices));
        }
        return points;
    };
    QList<QList<QPointF>> points;
    const bool detailed = m_detailTo >= 0 && m_detailFrom <= from && to <= m_detailTo
        && (m_detailTo - m_detailFrom) <= 2 * (to - from);
    if (!m_data.decimated || m_following) {
        points = pointsOf(m_data);
    } else if (detailed) {
        points = pointsOf(m_detail);
    } else {
        // The slices read for the whole range meanwhile, and this range read in detail.
        points = pointsOf(m_data);
        m_loader->loadRange(currentChoice().columns, slices, from, to);
    }
    showPoints(from, to, points);
}

void PlotPanel::showPoints(qint64 from, qint64 to, const QList<QList<QPointF>> &points)
{
    // Per axis, the values shown: those within the range when zoomed (the points just
    // outside that reach the edges would stretch it), every point otherwise.
    double lo[2] = {qInf(), qInf()}, hi[2] = {-qInf(), -qInf()};
    m_hasPoints = false;
    const PlotChoice &choice = currentChoice();
    const QList<QLineSeries *> &series = m_lines->series();
    for (qsizetype c = 0; c < series.size(); ++c) {
        const QList<QPointF> &list = points.value(c);
        const int axis = choice.axisOf(c);
        for (const QPointF &p : list) {
            if (!m_following && (p.x() < double(from) || p.x() > double(to)))
                continue;
            lo[axis] = qMin(lo[axis], p.y());
            hi[axis] = qMax(hi[axis], p.y());
        }
        m_hasPoints = m_hasPoints || !list.isEmpty();
    }
    // The limits stay in sight over the whole range: how near a value is to them is what
    // they are for. A zoom shows the values, as close as they come.
    if (m_hasPoints && m_following) {
        for (const QLineSeries *s : m_lines->limitSeries()) {
            const double limit = PlotLines::limitOf(s);
            const int axis = choice.axisOf(PlotLines::fieldOf(s));
            lo[axis] = qMin(lo[axis], limit);
            hi[axis] = qMax(hi[axis], limit);
        }
    }
    // The series emptied while the axes take their new ranges: each series then lays out
    // its thousands of points once, not once more per axis.
    m_lines->clear();
    setTimeRange(from, to); // the limit lines too
    const bool scale = m_following || m_autoScale->isChecked();
    QValueAxis *axes[2] = {m_valueAxis, m_rightAxis};
    for (int axis = 0; axis < 2; ++axis) {
        if (lo[axis] > hi[axis]) {
            if (!scale || !m_hasPoints)
                continue;
            // No point in view on this axis: the range it had over the whole chart.
            lo[axis] = m_dataLo[axis];
            hi[axis] = m_dataHi[axis];
        } else if (m_following) {
            m_dataLo[axis] = lo[axis];
            m_dataHi[axis] = hi[axis];
        }
        if (m_hasPoints && scale)
            updateValueTicks(axes[axis], lo[axis], hi[axis], true);
    }
    qsizetype total = 0;
    for (const QList<QPointF> &list : points)
        total += list.size();
    const bool dense = total > densePoints;
    m_view->setRenderHint(QPainter::Antialiasing, !dense);
    m_lines->setWidth(dense ? 1.0 : 1.5);
    for (qsizetype c = 0; c < series.size(); ++c) {
        const QList<QPointF> &list = points.value(c);
        m_lines->show(int(c), list, PlotDecimation::gapThreshold(list, to - from, buckets()));
    }
    m_timeAxis->setVisible(m_hasPoints);
    m_valueAxis->setVisible(m_hasPoints);
    m_rightAxis->setVisible(m_hasPoints && !choice.rightUnit.isEmpty());
    if (m_hasPoints)
        showState(QString());
    else if (m_loading)
        showState(tr("Chargement…"));
    else if (choice.columns.isEmpty())
        showState(tr("Aucun champ choisi : bouton « Champs… »"));
    else
        showState(tr("Aucune mesure sur cette période"));
}

void PlotPanel::setTimeRange(qint64 from, qint64 to)
{
    m_settingRange = true;
    m_timeAxis->setRange(double(from), double(to));
    m_settingRange = false;
    updateTimeTicks();
}

void PlotPanel::updateTimeTicks()
{
    const qint64 from = viewFrom(), to = viewTo();
    // As many labels as fit with a gap between them: short ones first, and fewer if the
    // span asks for longer ones ("15 Dec 16:40").
    const QFontMetrics metrics(m_timeAxis->labelsFont());
    const double width = chart()->plotArea().width();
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
    for (const QString &label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setStartValue(double(from));
    for (const TimeTick &tick : std::as_const(ticks))
        m_timeAxis->append(tick.label, double(tick.ms));
    const QString context = timeRangeContext(from, to);
    m_timeAxis->setTitleText(context.isEmpty() ? tr("Temps (UTC)")
                                               : tr("Temps (UTC), %1").arg(context));
    m_lines->spanLimits(from, to);
}

void PlotPanel::updateValueTicks()
{
    updateValueTicks(m_valueAxis, m_valueAxis->min(), m_valueAxis->max(), false);
    updateValueTicks(m_rightAxis, m_rightAxis->min(), m_rightAxis->max(), false);
}

void PlotPanel::updateValueTicks(QValueAxis *axis, double lo, double hi, bool setRange)
{
    const int maxTicks = qMax(2, int(chart()->plotArea().height() / 45));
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

void PlotPanel::showState(const QString &text)
{
    m_state->setText(text);
    m_state->setVisible(!text.isEmpty());
    m_view->setAccessibleDescription(text);
}
