// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel, its zooming chart view and the decimation.
#include "plotpanel.h"

#include "fieldcatalogue.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

QList<QPointF> decimateMinMax(const QList<qint64> &times, const QList<double> &values, qint64 from,
                              qint64 to, int buckets)
{
    QList<QPointF> points;
    const auto first = std::lower_bound(times.begin(), times.end(), from);
    const auto last = std::upper_bound(times.begin(), times.end(), to);
    const qsizetype begin = first - times.begin();
    const qsizetype end = last - times.begin();
    if (end - begin <= 2 * qsizetype(buckets) || buckets <= 0 || to <= from) {
        for (qsizetype i = begin; i < end; ++i) {
            if (!std::isnan(values.at(i)))
                points.append(QPointF(double(times.at(i)), values.at(i)));
        }
        return points;
    }
    const double span = double(to - from) + 1.0;
    const auto bucketOf = [from, buckets, span](qint64 t) {
        return int(double(t - from) * buckets / span);
    };
    // Each slice's end found by halving, then one pass over its values: the window's
    // thread draws a million points without a division per point.
    const qint64 *t = times.constData();
    const double *v = values.constData();
    qsizetype i = begin;
    while (i < end) {
        const int bucket = bucketOf(t[i]);
        const qsizetype j
            = std::lower_bound(t + i, t + end, bucket + 1,
                               [&bucketOf](qint64 time, int b) { return bucketOf(time) < b; })
            - t;
        qsizetype lo = -1, hi = -1;
        for (qsizetype k = i; k < j; ++k) {
            if (std::isnan(v[k]))
                continue;
            if (lo < 0 || v[k] < v[lo])
                lo = k;
            if (hi < 0 || v[k] > v[hi])
                hi = k;
        }
        if (lo >= 0) {
            const qsizetype a = qMin(lo, hi), b = qMax(lo, hi);
            points.append(QPointF(double(t[a]), v[a]));
            if (b != a)
                points.append(QPointF(double(t[b]), v[b]));
        }
        i = j;
    }
    return points;
}

namespace {

// A chart view that zooms with the wheel and a rubber band, and pans with the arrow
// keys or a drag with the middle button.
class ZoomChartView : public QChartView
{
public:
    ZoomChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
    {
        setRubberBand(QChartView::HorizontalRubberBand);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const qreal factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        chart()->zoom(factor);
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
            chart()->scroll(-chart()->plotArea().width() / 10, 0);
            break;
        case Qt::Key_Right:
            chart()->scroll(chart()->plotArea().width() / 10, 0);
            break;
        case Qt::Key_Plus:
            chart()->zoom(1.25);
            break;
        case Qt::Key_Minus:
            chart()->zoom(0.8);
            break;
        default:
            QChartView::keyPressEvent(event);
            return;
        }
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::MiddleButton) {
            m_panFrom = event->position();
            m_panning = true;
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_panning) {
            const QPointF delta = event->position() - m_panFrom;
            chart()->scroll(-delta.x(), delta.y());
            m_panFrom = event->position();
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_panning && event->button() == Qt::MiddleButton) {
            m_panning = false;
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

private:
    QPointF m_panFrom;
    bool m_panning = false;
};

} // namespace

QList<PlotChoice> PlotPanel::choices()
{
    // The catalogue's order: the temperatures, then per component and block the currents
    // and the voltages, each a chart.
    QList<PlotChoice> list;
    PlotChoice temperatures {tr("Températures"), QStringLiteral("°C"), {}, {}, {}};
    const auto startChart = [&list](const Field &field) {
        const QString name = QLatin1String(FrameLayout::componentName(field.component));
        PlotChoice c;
        c.title = (FrameLayout::quantity(field.key) == FrameLayout::Quantity::Current
                       ? tr("%1, expérience %2 : courants")
                       : tr("%1, expérience %2 : tensions"))
                      .arg(name)
                      .arg(field.block + 1);
        c.unit = QString::fromLatin1(field.unit);
        list.append(c);
    };
    const Field *previous = nullptr;
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Temperature) {
            const FrameLayout::TemperatureWord &word
                = FrameLayout::temperatureWords[field.temperature];
            if (word.statistic != FrameLayout::Statistic::Value)
                continue;
            temperatures.columns << field.name;
            temperatures.fields << &field;
            temperatures.names << (word.sensor == 1 ? tr("Capteur 1") : tr("Capteur 2"));
        } else if (field.group == FieldGroup::Component) {
            if (!previous || previous->component != field.component
                || previous->block != field.block
                || FrameLayout::quantity(previous->key) != FrameLayout::quantity(field.key))
                startChart(field);
            previous = &field;
            list.last().columns << field.name;
            list.last().fields << &field;
            list.last().names << QString::fromLatin1(FrameLayout::keyName(field.key)).toUpper();
        }
    }
    list.prepend(temperatures);
    return list;
}

PlotPanel::PlotPanel(QWidget *parent) : QWidget(parent), m_choices(choices())
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *label = new QLabel(tr("&Graphique :"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("plotChoice"));
    m_combo->setAccessibleName(tr("Graphique affiché"));
    label->setBuddy(m_combo);
    for (const PlotChoice &c : std::as_const(m_choices))
        m_combo->addItem(c.title);
    auto *reset = new QPushButton(tr("Vue &entière"), this);
    reset->setObjectName(QStringLiteral("resetZoom"));
    reset->setAccessibleName(tr("Revenir à toute la période"));
    reset->setToolTip(tr("Molette : zoom ; glisser : zoom sur une période ; bouton du milieu "
                         "ou flèches : déplacement"));
    bar->addWidget(label);
    bar->addWidget(m_combo, 1);
    bar->addWidget(reset);
    layout->addLayout(bar);

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    m_timeAxis = new QDateTimeAxis(chart);
    m_timeAxis->setFormat(QStringLiteral("dd/MM HH:mm"));
    // Qt Charts shows date-time axes in local time.
    m_timeAxis->setTitleText(tr("Temps (heure locale)"));
    m_valueAxis = new QValueAxis(chart);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_view = new ZoomChartView(chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setAccessibleName(tr("Graphique des mesures"));
    m_view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(m_view, 1);

    m_redraw = new QTimer(this);
    m_redraw->setSingleShot(true);
    m_redraw->setInterval(100);
    connect(m_redraw, &QTimer::timeout, this, &PlotPanel::redraw);
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] {
        if (m_settingRange)
            return;
        // The user zoomed or panned: draw the points of the new range.
        m_following = false;
        scheduleRedraw();
    });
    connect(reset, &QPushButton::clicked, this, &PlotPanel::resetZoom);
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        rebuildSeries();
        emit choiceChanged(index);
    });
    rebuildSeries();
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
    m_combo->setCurrentIndex(index);
}

QList<QLineSeries *> PlotPanel::lineSeries() const
{
    return m_series;
}

void PlotPanel::rebuildSeries()
{
    QChart *c = chart();
    for (QLineSeries *s : std::as_const(m_series)) {
        c->removeSeries(s);
        delete s;
    }
    m_series.clear();
    const PlotChoice &choice = currentChoice();
    c->setTitle(choice.title);
    m_valueAxis->setTitleText(choice.unit);
    for (const QString &name : choice.names) {
        auto *s = new QLineSeries(c);
        s->setName(name);
        // OpenGL drawing would be faster still, but not offscreen nor in an SVG export.
        c->addSeries(s);
        s->attachAxis(m_timeAxis);
        s->attachAxis(m_valueAxis);
        m_series.append(s);
    }
    m_data = SeriesData();
    m_data.values.resize(choice.columns.size());
    m_following = true;
    redraw();
}

void PlotPanel::beginLoad()
{
    m_loading = true;
    m_pending.clear();
}

void PlotPanel::setData(const SeriesData &data)
{
    m_data = data;
    m_data.values.resize(currentChoice().columns.size());
    m_loading = false;
    const QList<DecodedFrame> pending = std::move(m_pending);
    m_pending.clear();
    const qsizetype read = m_data.times.size();
    for (const DecodedFrame &frame : pending) {
        // Frames written before the read began are in it already.
        if (m_data.times.isEmpty() || frame.receptionMs > m_data.times.constLast())
            appendFrame(frame);
    }
    m_following = true;
    m_data.drawn.clear();
    if (data.drawn.size() == m_series.size() && read == m_data.times.size()
        && data.drawnBuckets == buckets()) {
        // Decimated where it was read.
        qint64 from, to;
        wholeRange(m_data.times, &from, &to);
        m_redraw->stop();
        showPoints(from, to, data.drawn);
        return;
    }
    redraw();
}

void PlotPanel::prepare(SeriesData &data, int buckets)
{
    qint64 from, to;
    wholeRange(data.times, &from, &to);
    data.drawn.clear();
    for (const QList<double> &values : std::as_const(data.values))
        data.drawn.append(decimateMinMax(data.times, values, from, to, buckets));
    data.drawnBuckets = buckets;
}

void PlotPanel::wholeRange(const QList<qint64> &times, qint64 *from, qint64 *to)
{
    if (times.isEmpty()) {
        *to = QDateTime::currentMSecsSinceEpoch();
        *from = *to - 3600 * 1000;
    } else {
        *from = times.constFirst();
        *to = qMax(times.constLast(), *from + 1000);
    }
}

void PlotPanel::appendFrame(const DecodedFrame &frame)
{
    if (!frame.hasReception)
        return;
    if (m_loading) {
        m_pending.append(frame);
        return;
    }
    if (!m_data.times.isEmpty() && frame.receptionMs < m_data.times.constLast())
        return; // a late frame: it shows when the chart is read again
    m_data.times.append(frame.receptionMs);
    const PlotChoice &choice = currentChoice();
    for (qsizetype c = 0; c < choice.fields.size(); ++c)
        m_data.values[c].append(choice.fields.at(c)->measurement(frame.measurements));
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
    return qMax(100, int(chart()->plotArea().width()));
}

void PlotPanel::scheduleRedraw()
{
    if (!m_redraw->isActive())
        m_redraw->start();
}

void PlotPanel::redraw()
{
    m_redraw->stop();
    qint64 from, to;
    if (m_following) {
        wholeRange(m_data.times, &from, &to);
    } else {
        from = m_timeAxis->min().toMSecsSinceEpoch();
        to = m_timeAxis->max().toMSecsSinceEpoch();
    }
    QList<QList<QPointF>> points;
    for (qsizetype c = 0; c < m_series.size(); ++c)
        points.append(decimateMinMax(m_data.times, m_data.values.value(c), from, to, buckets()));
    showPoints(from, to, points);
}

void PlotPanel::showPoints(qint64 from, qint64 to, const QList<QList<QPointF>> &points)
{
    double lo = qInf(), hi = -qInf();
    for (qsizetype c = 0; c < m_series.size(); ++c) {
        for (const QPointF &p : points.at(c)) {
            lo = qMin(lo, p.y());
            hi = qMax(hi, p.y());
        }
        m_series.at(c)->replace(points.at(c));
    }
    m_settingRange = true;
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from, Qt::UTC),
                         QDateTime::fromMSecsSinceEpoch(to, Qt::UTC));
    if (lo <= hi) {
        const double margin = lo == hi ? qMax(1e-9, std::abs(lo) * 0.05) : (hi - lo) * 0.05;
        m_valueAxis->setRange(lo - margin, hi + margin);
    } else {
        m_valueAxis->setRange(0, 1);
    }
    m_settingRange = false;
}

bool PlotPanel::savePng(const QString &path, QString *error) const
{
    const QPixmap pixmap = m_view->grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !pixmap.save(&file, "PNG") || !file.commit()) {
        *error = file.errorString().isEmpty() ? tr("l'image n'a pas pu être écrite")
                                              : file.errorString();
        return false;
    }
    return true;
}

bool PlotPanel::saveSvg(const QString &path, QString *error) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(m_view->size());
        svg.setViewBox(QRect(QPoint(0, 0), m_view->size()));
        svg.setTitle(currentChoice().title);
        QPainter painter(&svg);
        m_view->render(&painter);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size()
        || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
