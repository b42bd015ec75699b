// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel over a store whose reads wait for the test: the loading state, a zoom
// made while reading, UTC ticks, limit lines, the window's palette, the exported images'
// size and title, live frames and the filter's range, breaks at gaps, the fields picked
// and the value axis after a zoom.
#include "plotpanel.h"
#include "stationtest.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgGenerator>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Gaps = QList<QPair<int, qint64>>;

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
    // Pauses in the frames: after frame `first`, `ms` more before the next.
    Gaps gaps;

    qint64 timeOf(int i) const
    {
        qint64 t = baseMs + qint64(i) * 10000;
        for (const auto &gap : gaps) {
            if (i > gap.first)
                t += gap.second;
        }
        return t;
    }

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
        return [wait, filter, columns, k, self = *this] {
            wait->acquire();
            SeriesData data;
            data.values.resize(columns.size());
            for (int i = 0; i < frameCount; ++i) {
                const qint64 t = self.timeOf(i);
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

    stationtest::Settings m_dir;

    std::unique_ptr<PlotPanel> shownPanel()
    {
        auto panel = std::make_unique<PlotPanel>();
        panel->setStation(QStringLiteral("F4TST"));
        stationtest::showAt(*panel, QSize(900, 600));
        return panel;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.init()); }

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
    // Lines across the view in their series' colour, dashed for alarms and dotted for
    // warnings, kept in sight and out of the legend.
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
        // The second field's: its colour is not the first series' one.
        const QString column = QString::fromLatin1(panel->currentChoice().columns.at(1));
        panel->setLimitLines(column, level(0), level(1), level(2), level(3));
        QCOMPARE(panel->limitSeries().size(), lines);
        for (QLineSeries *s : panel->limitSeries()) {
            const double y = s->at(0).y();
            const bool alarm = y == levels.at(2) || y == levels.at(3);
            QCOMPARE(s->pen().style(), alarm ? Qt::DashLine : Qt::DotLine);
            QCOMPARE(s->pen().color(), panel->lineSeries().at(1)->pen().color());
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

    void liveFrames_data()
    {
        QTest::addColumn<qint64>("sinceMs"); // -1: none
        QTest::addColumn<qint64>("untilMs"); // -1: none
        QTest::addColumn<qint64>("frameMs");
        QTest::addColumn<bool>("drawn");
        const qint64 last = baseMs + (frameCount - 1) * 10000;
        QTest::newRow("no filter") << qint64(-1) << qint64(-1) << last + 5000 << true;
        QTest::newRow("within the range") << qint64(-1) << last + 10000 << last + 5000 << true;
        QTest::newRow("on its end") << qint64(-1) << last + 10000 << last + 10000 << true;
        QTest::newRow("past its end") << qint64(-1) << last + 10000 << last + 10001 << false;
        QTest::newRow("long past its end") << baseMs << last << last + 3600000 << false;
        QTest::newRow("before its start") << last + 60000 << qint64(-1) << last + 30000 << false;
        QTest::newRow("after its start") << last + 60000 << qint64(-1) << last + 90000 << true;
    }
    // A frame heard now is drawn only on a chart whose filter selects its time: a chart of
    // a past range stays as it was.
    void liveFrames()
    {
        QFETCH(qint64, sinceMs);
        QFETCH(qint64, untilMs);
        QFETCH(qint64, frameMs);
        QFETCH(bool, drawn);
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        FrameFilter filter;
        if (sinceMs >= 0)
            filter.sinceMs = sinceMs;
        if (untilMs >= 0)
            filter.untilMs = untilMs;
        panel->load(&store, filter);
        waitLoaded(*panel);
        const qsizetype before = panel->data().times.size();
        const qint64 viewTo = panel->viewTo();
        LiveFrame frame;
        frame.decoded.hasReception = true;
        frame.decoded.receptionMs = frameMs;
        frame.stored.raw.hasReception = true;
        frame.stored.raw.receptionMs = frameMs;
        panel->appendFrame(frame);
        waitLoaded(*panel);
        QCOMPARE(panel->data().times.size(), before + (drawn ? 1 : 0));
        if (drawn)
            QVERIFY(panel->viewTo() >= frameMs);
        else
            QCOMPARE(panel->viewTo(), viewTo);
    }

    // Another station's frame on a chart of one station's frames is not drawn either.
    void liveFrameOfAnotherStation()
    {
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        FrameFilter filter;
        filter.station = QStringLiteral("F4TST");
        panel->load(&store, filter);
        waitLoaded(*panel);
        const qsizetype before = panel->data().times.size();
        LiveFrame frame;
        frame.decoded.hasReception = frame.stored.raw.hasReception = true;
        frame.decoded.receptionMs = frame.stored.raw.receptionMs = baseMs + 3600000;
        frame.stored.station = QStringLiteral("F5OTHER");
        panel->appendFrame(frame);
        QCOMPARE(panel->data().times.size(), before);
        frame.stored.station = QStringLiteral("F4TST");
        panel->appendFrame(frame);
        QCOMPARE(panel->data().times.size(), before + 1);
    }

    void breaksAtGaps_data()
    {
        QTest::addColumn<Gaps>("gaps");
        QTest::addColumn<QList<int>>("runs"); // the points of each run
        QTest::newRow("none") << Gaps {} << QList<int> {frameCount};
        QTest::newRow("two frames missing") << Gaps {{9, 20000}} << QList<int> {frameCount};
        QTest::newRow("a pause of ten frame periods")
            << Gaps {{9, 100000}} << QList<int> {10, frameCount - 10};
        QTest::newRow("two passes apart")
            << Gaps {{4, 5400000}, {19, 5400000}} << QList<int> {5, 15, frameCount - 20};
    }
    // A pause longer than a few frame periods breaks each line: its runs share the
    // series' colour and its one legend entry, and the export paints them all.
    void breaksAtGaps()
    {
        QFETCH(Gaps, gaps);
        QFETCH(QList<int>, runs);
        GatedStore store;
        store.gate->release(10);
        store.gaps = gaps;
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        for (int field = 0; field < panel->lineSeries().size(); ++field) {
            QLineSeries *main = panel->lineSeries().at(field);
            const QList<QLineSeries *> drawn = panel->runs(field);
            QList<int> counts;
            for (QLineSeries *s : drawn) {
                counts << int(s->count());
                QCOMPARE(s->pen(), main->pen());
                QCOMPARE(s->name(), main->name());
                QVERIFY(panel->chart()->series().contains(s));
                // The legend shows its markers once laid out again.
                for (QLegendMarker *marker : panel->chart()->legend()->markers(s))
                    QTRY_COMPARE(marker->isVisible(), s == main);
            }
            QCOMPARE(counts, runs);
        }
        // Back to a chart without the gaps: the runs after the first are gone.
        store.gaps.clear();
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        QCOMPARE(panel->runs(0).size(), 1);
        QCOMPARE(panel->chart()->series().size(),
                 panel->lineSeries().size() + panel->limitSeries().size());
    }

    void pickedFields_data()
    {
        QTest::addColumn<QByteArrayList>("asked");
        QTest::addColumn<QByteArrayList>("kept");
        QTest::addColumn<QStringList>("units"); // left, right
        const QByteArrayList temperatures = PlotPanel::choices().at(0).columns;
        const QByteArrayList currents = PlotPanel::choices().at(1).columns;
        const QByteArrayList voltages = PlotPanel::choices().at(2).columns;
        QVERIFY(currents.size() >= 4 && voltages.size() >= 8);
        QTest::newRow("one unit") << currents.mid(0, 2) << currents.mid(0, 2)
                                  << QStringList {QStringLiteral("A"), QString()};
        QTest::newRow("two units, two axes")
            << QByteArrayList {temperatures.at(0), currents.at(0), temperatures.at(1)}
            << QByteArrayList {temperatures.at(0), currents.at(0), temperatures.at(1)}
            << QStringList {QStringLiteral("°C"), QStringLiteral("A")};
        QTest::newRow("a third unit left out")
            << QByteArrayList {currents.at(0), voltages.at(0), temperatures.at(0)}
            << QByteArrayList {currents.at(0), voltages.at(0)}
            << QStringList {QStringLiteral("A"), QStringLiteral("V")};
        QTest::newRow("nine fields, eight kept")
            << voltages.mid(0, 8) + currents.mid(0, 1) << voltages.mid(0, 8)
            << QStringList {QStringLiteral("V"), QString()};
        QTest::newRow("unknown, text and repeated columns left out")
            << QByteArrayList {"no_such_column", "source", currents.at(1), currents.at(1)}
            << QByteArrayList {currents.at(1)} << QStringList {QStringLiteral("A"), QString()};
        QTest::newRow("none") << QByteArrayList {} << QByteArrayList {}
                              << QStringList {QString(), QString()};
    }
    // The fields picked are charted, each unit on its axis, and a new panel (the next
    // start) offers the same.
    void pickedFields()
    {
        QFETCH(QByteArrayList, asked);
        QFETCH(QByteArrayList, kept);
        QFETCH(QStringList, units);
        GatedStore store;
        store.gate->release(100);
        {
            auto panel = shownPanel();
            panel->load(&store, FrameFilter());
            waitLoaded(*panel);
            panel->setPickedFields(asked);
            waitLoaded(*panel);
            QCOMPARE(panel->choice(), panel->pickedChoice());
            QCOMPARE(panel->pickedFields(), kept);
            QCOMPARE(panel->lineSeries().size(), kept.size());
            QCOMPARE(panel->valueAxis()->titleText(), units.at(0));
            QCOMPARE(panel->rightAxis()->titleText(), units.at(1));
            QCOMPARE(panel->rightAxis()->isVisible(), !units.at(1).isEmpty());
            for (int i = 0; i < kept.size(); ++i) {
                const Field *field = panel->currentChoice().fields.at(i);
                QValueAxis *axis = PlotChoices::unitText(*field) == units.at(0)
                    ? panel->valueAxis()
                    : panel->rightAxis();
                QVERIFY(panel->lineSeries().at(i)->attachedAxes().contains(axis));
                QCOMPARE(panel->lineSeries().at(i)->count(), kept.isEmpty() ? 0 : frameCount);
            }
            if (kept.isEmpty())
                QCOMPARE(panel->stateText(),
                         QStringLiteral("Aucun champ choisi : bouton « Champs… »"));
        }
        PlotPanel again;
        QCOMPARE(again.pickedFields(), kept);
    }

    // The picker's menu checks the fields charted, adds the one checked, and offers no
    // field in a third unit.
    void pickerMenu()
    {
        GatedStore store;
        store.gate->release(100);
        auto panel = shownPanel();
        panel->load(&store, FrameFilter());
        const QByteArrayList currents = PlotPanel::choices().at(1).columns;
        const QByteArrayList voltages = PlotPanel::choices().at(2).columns;
        panel->setPickedFields({currents.at(0), voltages.at(0)});
        const auto actionOf = [&panel](const QByteArray &column) -> QAction * {
            auto *button = panel->findChild<QToolButton *>(QStringLiteral("plotFields"));
            for (QAction *action : button->menu()->findChildren<QAction *>()) {
                if (action->data().toString() == QLatin1String(column))
                    return action;
            }
            return nullptr;
        };
        QVERIFY(actionOf(currents.at(0))->isChecked());
        QVERIFY(!actionOf(currents.at(1))->isChecked());
        QVERIFY(actionOf(currents.at(1))->isEnabled());
        QVERIFY(!actionOf(PlotPanel::choices().at(0).columns.at(0))->isEnabled());
        actionOf(currents.at(1))->trigger();
        QTRY_COMPARE(panel->pickedFields(),
                     (QByteArrayList {currents.at(0), voltages.at(0), currents.at(1)}));
        waitLoaded(*panel);
    }

    void autoScale_data()
    {
        QTest::addColumn<bool>("autoScale");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // Zoomed in, the value axis fits the points in view when asked, limits far off or
    // not; otherwise it keeps the range of the whole chart.
    void autoScale()
    {
        QFETCH(bool, autoScale);
        GatedStore store;
        store.gate->release(10);
        auto panel = shownPanel();
        panel->setAutoScale(autoScale);
        panel->load(&store, FrameFilter());
        waitLoaded(*panel);
        const QString column = QString::fromLatin1(panel->currentChoice().columns.at(0));
        panel->setLimitLines(column, std::nullopt, std::nullopt, 0.0, 40.0);
        QVERIFY(panel->valueAxis()->min() <= 0 && panel->valueAxis()->max() >= 40);
        // Frames 0 to 4: the first series from 20 to 20.97, the second from 21 to 21.97.
        panel->setView(baseMs, baseMs + 40000);
        waitLoaded(*panel);
        QValueAxis *values = panel->valueAxis();
        if (autoScale) {
            QVERIFY2(values->min() >= 19 && values->min() <= 20 && values->max() >= 21.97
                         && values->max() <= 23,
                     qPrintable(QStringLiteral("%1 to %2").arg(values->min()).arg(values->max())));
        } else {
            QVERIFY(values->min() <= 0 && values->max() >= 40);
        }
        // Turned on while zoomed: fitted at once; back to the whole range: the limits again.
        panel->setAutoScale(true);
        waitLoaded(*panel);
        QVERIFY(values->max() - values->min() < 5);
        panel->resetZoom();
        waitLoaded(*panel);
        QVERIFY(values->min() <= 0 && values->max() >= 40);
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
