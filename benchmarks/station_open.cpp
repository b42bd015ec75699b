// SPDX-License-Identifier: GPL-3.0-or-later
// The station over a large archive: time to the table's first paint, the longest stall of
// the GUI thread while the table and a month of plots load, the time an eight-series month
// chart takes to be drawn, the longest stall over a scripted run (open, scroll to the end,
// chart a month, zoom, export), and the peak memory. Creates the archive from a binary
// KISS capture first if it does not exist.
//
//   station_open [--first-paint] ARCHIVE [CAPTURE]   (run offscreen: QT_QPA_PLATFORM=offscreen)
// ARCHIVE: an SQLite file or a PostgreSQL URL.
// --first-paint: only the window's opening (first paint, first rows, the longest stall
// until then, peak memory), for archives of any size, an empty one included.
#include "archive.h"
#include "capturereader.h"
#include "decodedframe.h"
#include "filterbar.h"
#include "frametablemodel.h"
#include "plotpanel.h"
#include "stationwindow.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

class ArchiveSink : public FrameSink
{
public:
    explicit ArchiveSink(Archive &archive) : m_archive(archive) { }
    void frame(const RawFrame &frame) override
    {
        m_archive.add(frame, QStringLiteral("bench.kiss"), ++count);
    }
    void dropped(const QString &) override { }
    qint64 count = 0;

private:
    Archive &m_archive;
};

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The points the chart's series hold (decimated: at most two per pixel and series).
qint64 pointsDrawn(PlotPanel *plots)
{
    qint64 points = 0;
    for (int field = 0; field < plots->lineSeries().size(); ++field) {
        for (QLineSeries *s : plots->runs(field))
            points += s->count();
    }
    return points;
}

// Notes when the table's viewport is first painted.
class PaintProbe : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    qint64 firstPaintMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && firstPaintMs < 0)
            firstPaintMs = clock->elapsed();
        return QObject::eventFilter(watched, event);
    }
};

// The table over the whole archive: each action (the end, the middle, each column
// sorted both ways, a callsign typed in the filter bar, the filter cleared) with the time
// until the rows shown are read and the GUI thread's longest stall meanwhile (a 1 ms timer's
// longest gap), and the longest of all.
// The longest stall of a run, with the step it fell in and its processor time.
struct Worst
{
    qint64 ms = 0;
    qint64 cpuMs = 0;
    QByteArray what;
    void take(qint64 stall, qint64 cpu, const char *step)
    {
        if (stall > ms) {
            ms = stall;
            cpuMs = cpu;
            what = step;
        }
    }
};

void tableScenarios(StationWindow &window, Worst &overall)
{
    QTableView *table = window.table();
    FrameTableModel *model = window.model();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, stall = 0, lastCpu = 0, stallCpu = 0, busiest = 0, worst = 0,
           worstBusiest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed(), cpu = threadCpuMs();
        if (now - lastTick > stall) {
            stall = now - lastTick;
            stallCpu = cpu - lastCpu;
        }
        busiest = qMax(busiest, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
    });
    // The rows shown are there: the first and the last the viewport holds.
    const auto shown = [&] {
        if (!model->isIdle())
            return false;
        const int top = table->rowAt(0);
        const int bottom = table->rowAt(table->viewport()->height() - 1);
        return model->rowCount() == 0
            || (top >= 0 && model->isLoaded(top) && (bottom < 0 || model->isLoaded(bottom)));
    };
    const auto measure = [&](const char *what, const std::function<void()> &action) {
        QCoreApplication::processEvents();
        lastTick = clock.elapsed();
        lastCpu = threadCpuMs();
        stall = stallCpu = busiest = 0;
        ticker.start();
        const qint64 t0 = clock.elapsed();
        action();
        // The view lays out and paints what the action shows: the rows it asks for.
        QCoreApplication::processEvents();
        table->viewport()->repaint();
        while (!shown() && clock.elapsed() - t0 < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // A few more ticks: the repaint of the rows read.
        const qint64 t1 = clock.elapsed();
        while (clock.elapsed() - t1 < 30)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        worst = qMax(worst, stall);
        worstBusiest = qMax(worstBusiest, busiest);
        overall.take(stall, stallCpu, (QByteArrayLiteral("table: ") + what).constData());
        std::printf("table: %-34s rows shown after %6lld ms; longest GUI stall %3lld ms (%lld ms "
                    "on the processor; busiest: %lld ms); %lld rows; peak memory so far %lld MiB\n",
                    what, t1 - t0, stall, stallCpu, busiest, model->totalRows(), peakKiB() / 1024);
    };
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        table->setFocus();
        QKeyEvent press(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(table, &press);
    };
    measure("Ctrl+End (the last row)", [&] { key(Qt::Key_End, Qt::ControlModifier); });
    measure("scrollbar to the middle", [&] {
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    });
    measure("Ctrl+Home (the first row)", [&] { key(Qt::Key_Home, Qt::ControlModifier); });
    for (int column = 0; column < FrameTableModel::ColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const QByteArray what = QByteArrayLiteral("sort by ")
                + model->headerData(column, Qt::Horizontal).toString().toUtf8()
                + (order == Qt::AscendingOrder ? " up" : " down");
            measure(what.constData(), [&] { table->sortByColumn(column, order); });
            if (column == 0 && order == Qt::AscendingOrder)
                measure("  then Ctrl+End", [&] { key(Qt::Key_End, Qt::ControlModifier); });
        }
    }
    measure("sort by time, newest on top",
            [&] { table->sortByColumn(FrameTableModel::Time, Qt::DescendingOrder); });
    auto *callsign = window.findChild<QLineEdit *>(QStringLiteral("filterCallsign"));
    // Typed a key at a time, as a user would; the filter applies once the typing pauses.
    measure("callsign F5ZQB-1 typed", [&] {
        for (const QChar c : QStringLiteral("F5ZQB-1")) {
            callsign->setText(callsign->text() + c);
            QCoreApplication::processEvents();
        }
        QElapsedTimer wait;
        wait.start();
        while (model->filter().callsign.isEmpty() && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    });
    measure("  then Ctrl+End", [&] { key(Qt::Key_End, Qt::ControlModifier); });
    measure("callsign prefix F4K", [&] {
        callsign->setText(QStringLiteral("F4K"));
        window.filterBar()->applyNow();
    });
    measure("filter cleared", [&] {
        callsign->clear();
        window.filterBar()->applyNow();
    });
    // Live frames while the table shows every frame, newest on top: each comes in on top
    // of the whole archive's rows.
    measure("20 live frames, one every 50 ms", [&] {
        StoredFrame frame = model->frameAt(0);
        const DecodedFrame decoded = decodeFrame(frame.raw);
        for (int i = 0; i < 20; ++i) {
            frame.raw.receptionMs += 60000;
            frame.key = 0;
            model->framesAppended({LiveFrame {frame, decoded}});
            window.plotPanel()->appendFrame(LiveFrame {frame, decoded});
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 50)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    });
    std::printf("table: longest GUI stall over every table action: %lld ms; the most processor "
                "time between two ticks: %lld ms\n",
                worst, worstBusiest);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool firstPaintOnly = argc > 1 && qstrcmp(argv[1], "--first-paint") == 0;
    if (firstPaintOnly) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fputs("usage: station_open [--first-paint] ARCHIVE [CAPTURE]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // A PostgreSQL archive is filled beforehand (benchmarks/station-chart.sh does).
    if (!path.startsWith(QLatin1String("postgres")) && !QFile::exists(path)) {
        if (argc < 3) {
            std::fputs("the archive does not exist: give a capture to fill it from\n", stderr);
            return 2;
        }
        QElapsedTimer t;
        t.start();
        Archive archive;
        QString error;
        if (!archive.open(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        ArchiveSink sink(archive);
        CaptureReader reader(sink, InputKind::Kiss, false);
        QFile capture(QString::fromLocal8Bit(argv[2]));
        if (!capture.open(QIODevice::ReadOnly))
            return 1;
        while (!capture.atEnd())
            reader.feed(capture.read(1 << 20));
        reader.finish();
        archive.commit();
        std::printf("archive filled: %lld frames in %.1f s\n", sink.count, t.elapsed() / 1000.0);
    }

    QElapsedTimer clock;
    clock.start();
    // The GUI thread's longest gap between two ticks of a 5 ms timer, and the processor
    // time the thread itself used in that gap: on a shared machine a long gap with little
    // processor time is the thread waiting for a core, not work done on it.
    // `busiest`: the most processor time the thread used between two ticks, whether or not
    // that gap was the longest (the work done on it, waits for a core left out).
    qint64 lastTick = 0, longestStall = 0, lastCpu = 0, stallCpu = 0, busiest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 cpu = threadCpuMs();
        if (now - lastTick > longestStall) {
            longestStall = now - lastTick;
            stallCpu = cpu - lastCpu;
        }
        busiest = qMax(busiest, cpu - lastCpu);
        lastTick = now;
        lastCpu = cpu;
    });
    const auto restartTicker = [&] {
        lastTick = clock.elapsed();
        lastCpu = threadCpuMs();
        longestStall = 0;
        stallCpu = 0;
        busiest = 0;
        ticker.start();
    };

    PaintProbe probe;
    probe.clock = &clock;
    StationOptions options;
    options.archive = path;
    StationWindow window(options);
    window.resize(1280, 800);
    window.table()->viewport()->installEventFilter(&probe);
    const qint64 constructedMs = clock.elapsed();
    restartTicker();
    window.show();
    while (probe.firstPaintMs < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("window built: %lld ms; table first painted: %lld ms (longest GUI stall until "
                "then: %lld ms, %lld ms of it on the processor)\n",
                constructedMs, probe.firstPaintMs, longestStall, stallCpu);
    if (firstPaintOnly) {
        // The first rows on screen, read off the window's thread.
        FrameTableModel *model = window.model();
        while (window.isOpening() || window.model()->totalRows() < 0
               || (model->rowCount() > 0 && !model->isLoaded(0)) || !model->isIdle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        std::printf("first rows shown: %lld ms (%lld rows); longest GUI stall from show on: "
                    "%lld ms, %lld ms of it on the processor\n",
                    clock.elapsed(), model->totalRows(), longestStall, stallCpu);
        // Every row told to the view (the scroll bar's whole range): a large count is
        // told in steps.
        while (window.proxy()->rowCount() < model->totalRows())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        std::printf("every row in the view: %lld ms; longest GUI stall from show on: %lld ms, "
                    "%lld ms of it on the processor\n",
                    clock.elapsed(), longestStall, stallCpu);
        std::printf("peak memory (VmHWM): %lld MiB\n", peakKiB() / 1024);
        return 0;
    }
    window.waitForPlot();
    std::printf("rows in the archive: %lld\n", window.model()->totalRows());
    std::printf("all frames counted and plotted: %lld ms (%lld points drawn); longest GUI stall "
                "from show on: %lld ms, %lld ms of it on the processor; busiest: %lld ms\n",
                clock.elapsed(), pointsDrawn(window.plotPanel()), longestStall, stallCpu, busiest);
    ticker.stop();
    Worst overall;
    overall.take(longestStall, stallCpu, "the opening: the count and the first chart");

    // A month of plots, the table filtered to it, with the timer watching the GUI thread.
    const qint64 last = window.model()->frameAt(0).raw.receptionMs;
    FrameFilter month;
    month.sinceMs = last - 30LL * 24 * 3600 * 1000;
    month.untilMs = last;
    restartTicker();
    const qint64 t0 = clock.elapsed();
    window.setFilter(month);
    const qint64 filterCallMs = clock.elapsed() - t0;
    window.waitForPlot();
    const qint64 loadStall = longestStall, loadStallCpu = stallCpu;
    const qint64 t1 = clock.elapsed();
    restartTicker();
    // Scrolling the table a few pages down, as a user would.
    for (int i = 0; i < 20; ++i) {
        window.table()->scrollToBottom();
        QCoreApplication::processEvents();
    }
    ticker.stop();
    std::printf(
        "month filtered and plotted: %lld ms (%lld points); the filter call: %lld ms; "
        "longest GUI stall while loading the month (filter call included): %lld ms, %lld ms "
        "of it on the processor\n",
        t1 - t0, pointsDrawn(window.plotPanel()), filterCallMs, loadStall, loadStallCpu);
    std::printf("scrolled to row %d in %lld ms; longest GUI stall while scrolling: %lld ms, "
                "%lld ms of it on the processor\n",
                window.model()->rowCount(), clock.elapsed() - t1, longestStall, stallCpu);
    overall.take(loadStall, loadStallCpu, "a month filtered and plotted");
    overall.take(longestStall, stallCpu, "scrolling the month's table");
    // So far the run of cd4c64d's benchmark (open, plot, a month, scroll): its figure.
    std::printf("peak memory over the opening, the month and the scroll (VmHWM): %lld MiB\n",
                peakKiB() / 1024);
    // The table over the whole archive again.
    window.setFilter(FrameFilter());
    window.waitForPlot();
    tableScenarios(window, overall);

    // The plots tab shown, then each step of an operator's run with the longest stall of
    // each, and the time until the chart is painted with its points.
    window.findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(1);
    PlotPanel *plots = window.plotPanel();
    PaintProbe chartPaint;
    chartPaint.clock = &clock;
    plots->chartView()->viewport()->installEventFilter(&chartPaint);
    qint64 runStall = 0, runBusiest = 0;
    const auto drawn = [&] {
        // Loaded, then painted once more with what was loaded.
        window.waitForPlot();
        chartPaint.firstPaintMs = -1;
        plots->chartView()->viewport()->update();
        while (chartPaint.firstPaintMs < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    };
    const auto step = [&](const char *what, const std::function<void()> &action) {
        restartTicker();
        const qint64 start = clock.elapsed();
        action();
        drawn();
        // A few more ticks: a stall at the very end is seen too.
        const qint64 settle = clock.elapsed() + 30;
        while (clock.elapsed() < settle)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ticker.stop();
        const qint64 points = pointsDrawn(plots);
        std::printf("%s: drawn in %lld ms (%lld series, %lld points drawn); longest GUI stall: "
                    "%lld ms, %lld ms of it on the processor; busiest: %lld ms; peak memory so "
                    "far %lld MiB\n",
                    what, chartPaint.firstPaintMs - start, qint64(plots->lineSeries().size()),
                    points, longestStall, stallCpu, busiest, peakKiB() / 1024);
        runStall = qMax(runStall, longestStall);
        runBusiest = qMax(runBusiest, busiest);
        overall.take(longestStall, stallCpu, what);
    };
    window.setFilter(FrameFilter());
    window.waitForPlot();
    step("scroll to the end (Ctrl+End)", [&] {
        window.table()->setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(window.table(), &end);
    });
    // The first chart of eight series: an experiment's voltages.
    int eight = 0;
    while (PlotPanel::choices().at(eight).columns.size() < 8)
        ++eight;
    step("8-series chart over the whole archive", [&] { plots->setChoice(eight); });
    step("8-series month chart (table filtered to the last month)",
         [&] { window.setFilter(month); });
    step("zoom x2 on the month", [&] { plots->chart()->zoom(2.0); });
    step("zoom x4 more", [&] { plots->chart()->zoom(4.0); });
    step("back to the whole month", [&] { plots->resetZoom(); });
    step("8-series month chart by zooming the whole archive's chart", [&] {
        window.setFilter(FrameFilter());
        window.waitForPlot();
        plots->setView(month.sinceMs.value(), month.untilMs.value());
    });
    const QString exported = QDir::temp().filePath(QStringLiteral("station-open-plot"));
    // Until the file is written: painted a part at a time, compressed on a worker.
    const auto exportTo = [&](const QString &path, PlotPanel::ImageFormat format) {
        bool written = false;
        const QMetaObject::Connection done = QObject::connect(
            plots, &PlotPanel::imageExported, [&](const QString &, const QString &error) {
                written = true;
                if (!error.isEmpty())
                    std::fprintf(stderr, "export: %s\n", qPrintable(error));
            });
        plots->exportImage(path, QSize(1920, 1080), format);
        while (!written)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QObject::disconnect(done);
    };
    // Eight fields picked in two units: two experiments' currents and voltages.
    step("8 picked fields (2 units) over the whole archive", [&] {
        const QByteArrayList currents = PlotPanel::choices().at(1).columns;
        const QByteArrayList voltages = PlotPanel::choices().at(2).columns;
        plots->setPickedFields(currents.mid(0, 4) + voltages.mid(0, 4));
    });
    step("back to the 8-series preset chart", [&] { plots->setChoice(eight); });
    step("export PNG 1920x1080",
         [&] { exportTo(exported + QLatin1String(".png"), PlotPanel::ImageFormat::Png); });
    step("export SVG 1920x1080",
         [&] { exportTo(exported + QLatin1String(".svg"), PlotPanel::ImageFormat::Svg); });
    if (!qEnvironmentVariableIsSet("STATION_OPEN_KEEP_EXPORTS")) {
        QFile::remove(exported + QLatin1String(".png"));
        QFile::remove(exported + QLatin1String(".svg"));
    }
    std::printf("longest GUI stall over the run: %lld ms; the most processor time between two "
                "ticks: %lld ms\n",
                runStall, runBusiest);
    std::printf("longest GUI stall over the whole run (table and charts): %lld ms, %lld ms of "
                "it on the processor, at: %s\n",
                overall.ms, overall.cpuMs, overall.what.constData());
    std::printf("peak memory (VmHWM): %lld MiB\n", peakKiB() / 1024);
    return 0;
}
