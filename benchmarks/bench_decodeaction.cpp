// SPDX-License-Identifier: GPL-3.0-or-later
// The "Decoder" action through the real window, offscreen, on the sample dump that
// the window starts with: one press into empty boxes, and the 1st against the 1,000th
// press of a run, since the two output boxes grow with every press (target: the
// 1,000th costs at most 1.5 times the 1st).
#include "mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>

namespace {

// What a press costs: the slot alone, or with the event processing that follows it
// (layout and painting) while the page "Général" or "Resultat" is in front.
enum Mode { SlotOnly = 0, WithEvents = 1, WithEventsReportInFront = 2 };

const char *label(Mode mode)
{
    switch (mode) {
    case SlotOnly:
        return "slot only";
    case WithEvents:
        return "with events, Général in front";
    case WithEventsReportInFront:
        return "with events, Resultat in front";
    }
    return "";
}

struct Window
{
    explicit Window(Mode mode)
    {
        if (mode == WithEventsReportInFront)
            window.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        window.show();
        QCoreApplication::processEvents();
        decoder = window.findChild<QPushButton *>(QStringLiteral("BtDecoder"));
        clean = window.findChild<QPlainTextEdit *>(QStringLiteral("ZoneTramePropre"));
        report = window.findChild<QTextEdit *>(QStringLiteral("ZoneCE_ENV"));
    }

    void press(Mode mode)
    {
        decoder->click();
        if (mode != SlotOnly)
            QCoreApplication::processEvents();
    }

    MainWindow window;
    QPushButton *decoder;
    QPlainTextEdit *clean;
    QTextEdit *report;
};

// One press on the sample dump into empty boxes.
void BM_DecodeSample(benchmark::State &state)
{
    const Mode mode = Mode(state.range(0));
    Window w(mode);
    for (auto _ : state) {
        state.PauseTiming();
        w.clean->clear();
        w.report->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.press(mode);
    }
    state.SetLabel(label(mode));
}
BENCHMARK(BM_DecodeSample)
    ->Arg(SlotOnly)
    ->Arg(WithEvents)
    ->Arg(WithEventsReportInFront)
    ->Unit(benchmark::kMicrosecond);

// The 1st and the 1,000th press of a run in a fresh window. The reported time is
// the 1,000th press; the counters give both and their ratio.
void BM_FirstAndThousandthDecode(benchmark::State &state)
{
    const Mode mode = Mode(state.range(0));
    double first = 0;
    double thousandth = 0;
    for (auto _ : state) {
        auto w = std::make_unique<Window>(mode);
        QElapsedTimer timer;
        timer.start();
        w->press(mode);
        first += timer.nsecsElapsed() * 1e-9;
        for (int i = 2; i < 1000; ++i)
            w->press(mode);
        timer.restart();
        w->press(mode);
        const double last = timer.nsecsElapsed() * 1e-9;
        thousandth += last;
        state.SetIterationTime(last);
        state.counters["reportLines"] = w->report->document()->blockCount();
    }
    const double n = double(state.iterations());
    state.counters["first_us"] = first / n * 1e6;
    state.counters["thousandth_us"] = thousandth / n * 1e6;
    state.counters["ratio"] = thousandth / first;
    state.SetLabel(label(mode));
}
BENCHMARK(BM_FirstAndThousandthDecode)
    ->Arg(SlotOnly)
    ->Arg(WithEvents)
    ->Arg(WithEventsReportInFront)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns on every window shown; that would bury the table.
void dropOffscreenNoise(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        previousHandler(type, context, text);
}

} // namespace

int main(int argc, char **argv)
{
    // Headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    previousHandler = qInstallMessageHandler(dropOffscreenNoise);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
