// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel over a store whose reads wait for the test: the loading state, a zoom
// made while reading, UTC ticks, limit lines, the window's palette, and the exported
// images' size and title.
#include "plotpanel.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// 2026-12-15 16:43:21.500 UTC (17:43 in the tests' time zone), a frame every 10 s.
constexpr qint64 baseMs = 1797353001500;
constexpr int frameCount = 31;

// Hands out series of every column (a value that moves with the frame's index) once the
// test releases each read.
class GatedStore : public FrameStore
{
public:
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    // The values' scale, read after read (the last one for those after).
    QList<double> scale {1.0};
    int reads = 0;

    bool append(StoredFrame &, const DecodedFrame &) override { return false; }
    qint64 count(const FrameFilter &) override { return frameCount; }
    std::optional<qint64> quickCount(const FrameFilter &) override { return frameCount; }
    CountJob countJob(const FrameFilter &) override
    {
        return [] {
            return qint64(frameCount);
        };
    }
    QList<StoredFrame> newestAfter(const FrameFilter &, const StoredFrame *, int) override
    {
        return {};
    }
    QList<StoredFrame> oldestAfter(const FrameFilter &, const StoredFrame *, qint64, int) override
    {
        return {};
    }
    SeriesJob seriesJob(const FrameFilter &filter, const QByteArrayList &columns, int) override
    {
        const std::shared_ptr<QSemaphore> wait = gate;
        const double k = scale.at(qMin<qsizetype>(reads++, scale.size() - 1));
        return [wait, filter, columns, k] {
            wait->acquire();
            SeriesData data;
            data.values.resize(columns.size());
            for (int i = 0; i < frameCount; ++i) {
                const qint64 t = baseMs + qint64(i) * 10000;
                if ((filter.sinceMs && t < *filter.sinceMs)
                    || (filter.untilMs && t > *filter.untilMs))
                    continue;
                data.times << t;
                for (qsizetype c = 0; c < columns.size(); ++c)
                    data.values[c] << k * (20.0 + c + std::sin(i / 3.0));
            }
            return data;
        };
    }
    PageJob pageJob(const FrameFilter &, const FrameOrder &, qint64, int, bool) override
    {
        return [] {
            return FramePage();
        };
    }
    QString description() const override { return QStringLiteral("gated"); }
};

void waitLoaded(PlotPanel &panel)
{
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isLoading(), 10000);
}

} // namespace

class TestPlotPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<PlotPanel> shownPanel()
    {
        auto panel = std::make_unique<PlotPanel>();
        panel->setStation(QStringLiteral("F4TST"));
        panel->resize(900, 600);
        panel->show();
        return panel;
    }

private slots:
    // While the first read goes on, the chart says so, with no axis that reads as "no
    // data"; the points then show with their axes.
    void loadingState()
    {
        GatedStore store;
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        QVERIFY(panel->isLoading());
        QCOMPARE(panel->stateText(), QStringLiteral("Chargement…"));
        QVERIFY(!panel->timeAxis()->isVisible());
        store.gate->release(10);
        waitLoaded(*panel);
        QCOMPARE(panel->stateText(), QString());
        QVERIFY(panel->timeAxis()->isVisible());
        QCOMPARE(panel->lineSeries().at(0)->count(), frameCount);
    }

    // A zoom made while the points are read is the view they are drawn in.
    void zoomKeptWhileLoading()
    {
        GatedStore store;
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        const qint64 from = baseMs + 60000, to = baseMs + 120000;
        panel->setView(from, to);
        store.gate->release(10);
        waitLoaded(*panel);
        QCOMPARE(panel->viewFrom(), from);
        QCOMPARE(panel->viewTo(), to);
        // Back to the whole range on request.
        panel->resetZoom();
        QCOMPARE(panel->viewFrom(), baseMs);
        QCOMPARE(panel->viewTo(), baseMs + (frameCount - 1) * 10000);
    }

    // Another chart chosen while the one before is still read: the last one chosen is
    // drawn, the chart does not stay "loading"; from a chart of small values to one of
    // values a thousand times larger, the value axis keeps a few ticks.
    void choiceChangedWhileLoading()
    {
        GatedStore store;
        store.scale = {0.001, 1.0};
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        store.gate->release(10);
        waitLoaded(*panel);
        // The ticks the axis lays out at each change of its range.
        double mostTicks = 0;
        QValueAxis *values = panel->valueAxis();
        connect(values, &QValueAxis::rangeChanged, this, [&](qreal min, qreal max) {
            mostTicks = qMax(mostTicks, (max - min) / values->tickInterval());
        });
        panel->setChoice(1);
        panel->setChoice(2);
        store.gate->release(10);
        waitLoaded(*panel);
        QCOMPARE(panel->stateText(), QString());
        QCOMPARE(panel->lineSeries().size(), PlotPanel::choices().at(2).columns.size());
        QCOMPARE(panel->lineSeries().at(0)->count(), frameCount);
        QVERIFY2(mostTicks < 20, qPrintable(QString::number(mostTicks)));
    }

    // The time axis is UTC whatever the local time zone, its title gives the day, and the
    // value ticks are round.
    void axes()
    {
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        const QStringList labels = panel->timeAxis()->categoriesLabels();
        QVERIFY(!labels.isEmpty());
        // 16:43:30 or 16:44 as the chart's width allows; 17:4x would be local time.
        QVERIFY2(labels.first().startsWith(QLatin1String("16:4")), qPrintable(labels.first()));
        QCOMPARE(panel->timeAxis()->titleText(), QStringLiteral("Temps (UTC), 15 Dec 2026"));
        const double step = panel->valueAxis()->tickInterval();
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        QVERIFY2(qFuzzyCompare(mantissa, 1.0) || qFuzzyCompare(mantissa, 2.0)
                     || qFuzzyCompare(mantissa, 5.0),
                 qPrintable(QString::number(step)));
        QVERIFY(std::fmod(std::abs(panel->valueAxis()->min()), step) < step * 1e-6
                || std::fmod(std::abs(panel->valueAxis()->min()), step) > step * (1 - 1e-6));
        // Distinct colours.
        QSet<QRgb> colours;
        for (QLineSeries *s : panel->lineSeries())
            colours.insert(s->pen().color().rgb());
        QCOMPARE(colours.size(), panel->lineSeries().size());
    }

    void limitLines_data()
    {
        QTest::addColumn<QList<double>>(
            "levels"); // warnLow, warnHigh, alarmLow, alarmHigh; NaN: none
        QTest::addColumn<int>("lines");
        QTest::newRow("warnings") << QList<double> {19.5, 21.5, qQNaN(), qQNaN()} << 2;
        QTest::newRow("alarms, far off") << QList<double> {qQNaN(), qQNaN(), 0.0, 40.0} << 2;
        QTest::newRow("all four") << QList<double> {19.5, 21.5, 19.0, 22.0} << 4;
        QTest::newRow("none") << QList<double> {qQNaN(), qQNaN(), qQNaN(), qQNaN()} << 0;
    }
    // Dashed lines across the view, amber for warnings and red for alarms, kept in sight
    // and out of the legend.
    void limitLines()
    {
        QFETCH(QList<double>, levels);
        QFETCH(int, lines);
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        const auto level = [&levels](int i) {
            return std::isnan(levels.at(i)) ? std::nullopt : std::optional<double>(levels.at(i));
        };
        const QString column = QString::fromLatin1(panel->currentChoice().columns.at(0));
        panel->setLimitLines(column, level(0), level(1), level(2), level(3));
        QCOMPARE(panel->limitSeries().size(), lines);
        for (QLineSeries *s : panel->limitSeries()) {
            QCOMPARE(s->pen().style(), Qt::DashLine);
            const double y = s->at(0).y();
            const bool alarm = y == levels.at(2) || y == levels.at(3);
            QCOMPARE(s->pen().color().red() > 200 && s->pen().color().green() < 100, alarm);
            QCOMPARE(s->count(), 2);
            QCOMPARE(qint64(s->at(0).x()), panel->viewFrom());
            QCOMPARE(qint64(s->at(1).x()), panel->viewTo());
            QVERIFY(y >= panel->valueAxis()->min() && y <= panel->valueAxis()->max());
            for (QLegendMarker *marker : panel->chart()->legend()->markers(s))
                QVERIFY(!marker->isVisible());
        }
        // Another chart without this field draws none; coming back draws them again.
        panel->setChoice(2);
        QVERIFY(panel->limitSeries().isEmpty());
        panel->setChoice(0);
        QCOMPARE(panel->limitSeries().size(), lines);
    }

    // A dark palette gives a dark chart, changed while it shows.
    void followsPalette()
    {
        auto panel = shownPanel();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
        dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
        dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
        panel->setPalette(dark);
        QCOMPARE(panel->chart()->backgroundBrush().color(), QColor(0x23, 0x26, 0x29));
        QCOMPARE(panel->timeAxis()->labelsColor(), QColor(0xfc, 0xfc, 0xfc));
        QCOMPARE(panel->chart()->legend()->labelColor(), QColor(0xfc, 0xfc, 0xfc));
    }

    void exportImage_data()
    {
        QTest::addColumn<bool>("svg");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PNG, small") << false << QSize(640, 400);
        QTest::newRow("PNG, larger than the window") << false << QSize(1920, 1080);
        QTest::newRow("SVG") << true << QSize(1280, 720);
    }
    // The image has the size asked and a title naming the chart, its fields, the station
    // and the range in UTC; a PNG has the pixels of the chart painted at that size in one
    // go; the window's chart is as it was.
    void exportImage()
    {
        QFETCH(bool, svg);
        QFETCH(QSize, size);
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        panel->setLimitLines(QString::fromLatin1(panel->currentChoice().columns.at(0)), 20.5,
                             std::nullopt, std::nullopt, 22.5);
        const QString expected = QStringLiteral(
            "Températures (Capteur 1, Capteur 2) — F4TST — 2026-12-15 16:43:21 – 16:48:21 UTC");
        QCOMPARE(panel->exportTitle(), expected);
        QChart *chart = panel->chart();
        const QSizeF shown = chart->size();
        const QString path
            = m_dir.filePath(svg ? QStringLiteral("plot.svg") : QStringLiteral("plot.png"));
        QSignalSpy exported(panel.get(), &PlotPanel::imageExported);
        panel->exportImage(path, size,
                           svg ? PlotPanel::ImageFormat::Svg : PlotPanel::ImageFormat::Png);
        QVERIFY(panel->isExporting());
        QVERIFY(exported.wait(10000));
        QCOMPARE(exported.first(), QVariantList({path, QString()}));
        QVERIFY(!panel->isExporting());
        QCOMPARE(chart->size(), shown);
        QCOMPARE(chart->title(), panel->currentChoice().title);
        // The chart laid out at that size and painted whole, as the image would be if the
        // window's thread could stop for as long.
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(panel->palette().color(QPalette::Base));
        QBuffer wholeSvg;
        wholeSvg.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&wholeSvg);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(expected);
        generator.setDescription(QStringLiteral("Quendal Station"));
        chart->setTitle(expected);
        chart->resize(QSizeF(size));
        chart->layout()->activate();
        {
            QPainter painter;
            if (svg)
                painter.begin(&generator);
            else
                painter.begin(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            chart->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)),
                                   QRectF(chart->scenePos(), QSizeF(size)));
        }
        chart->setTitle(panel->currentChoice().title);
        chart->resize(shown);
        if (svg) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            QVERIFY(text.contains(QStringLiteral("<title>") + expected.toHtmlEscaped()
                                  + QStringLiteral("</title>")));
            QVERIFY(text.contains(
                QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(size.width()).arg(size.height())));
            // The same elements in the same order; painted a part at a time, the document
            // has more empty groups (a painter state set and nothing drawn with it).
            const QRegularExpression emptyGroup(QStringLiteral("<g [^>]*>\n</g>\n\n"));
            QString one = QString::fromUtf8(wholeSvg.data());
            QCOMPARE(text.remove(emptyGroup), one.remove(emptyGroup));
            return;
        }
        QImage image;
        QVERIFY(image.load(path));
        QCOMPARE(image.size(), size);
        QCOMPARE(image.text(QStringLiteral("Title")), expected);
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), whole);
    }

    void exportOverlapping_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("a second export while the first is painted") << false;
        QTest::newRow("the panel closed while it is painted") << true;
    }
    // Every image asked is written whole, whatever comes while it is painted.
    void exportOverlapping()
    {
        QFETCH(bool, closed);
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        const QString first = m_dir.filePath(QStringLiteral("first.png"));
        const QString second = m_dir.filePath(QStringLiteral("second.svg"));
        QFile::remove(first);
        QFile::remove(second);
        QSignalSpy exported(panel.get(), &PlotPanel::imageExported);
        panel->exportImage(first, QSize(800, 500), PlotPanel::ImageFormat::Png);
        QCoreApplication::processEvents();
        if (closed) {
            panel.reset();
        } else {
            panel->exportImage(second, QSize(640, 400), PlotPanel::ImageFormat::Svg);
            QTRY_COMPARE_WITH_TIMEOUT(exported.size(), 2, 10000);
            QCOMPARE(panel->chart()->title(), panel->currentChoice().title);
            QFile svg(second);
            QVERIFY(svg.open(QIODevice::ReadOnly));
            QVERIFY(svg.readAll().trimmed().endsWith("</svg>"));
        }
        QImage image;
        QVERIFY(image.load(first));
        QCOMPARE(image.size(), QSize(800, 500));
    }
};

QTEST_MAIN(TestPlotPanel)
#include "tst_plotpanel.moc"
