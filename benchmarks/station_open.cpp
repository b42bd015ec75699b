// SPDX-License-Identifier: GPL-3.0-or-later
// The station over a large archive: time to the table's first paint, the longest stall of
// the GUI thread while the table and a month of plots load, and the peak memory. Creates
// the archive from a binary KISS capture first if it does not exist.
//
//   station_open ARCHIVE [CAPTURE]      (run offscreen: QT_QPA_PLATFORM=offscreen)
#include "archive.h"
#include "capturereader.h"
#include "frametablemodel.h"
#include "plotpanel.h"
#include "stationwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTimer>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: station_open ARCHIVE [CAPTURE]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!QFile::exists(path)) {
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
    // The GUI thread's longest gap between two ticks of a 5 ms timer.
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });

    PaintProbe probe;
    probe.clock = &clock;
    StationOptions options;
    options.archive = path;
    StationWindow window(options);
    window.resize(1280, 800);
    window.table()->viewport()->installEventFilter(&probe);
    const qint64 constructedMs = clock.elapsed();
    window.show();
    while (probe.firstPaintMs < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("rows in the archive: %lld\n", window.model()->totalRows());
    std::printf("window built: %lld ms; table first painted: %lld ms\n", constructedMs,
                probe.firstPaintMs);
    window.waitForPlot();
    std::printf("all frames plotted: %lld ms (%lld points)\n", clock.elapsed(),
                qint64(window.plotPanel()->data().times.size()));

    // A month of plots, the table filtered to it, with the timer watching the GUI thread.
    const qint64 last = window.model()->frameAt(0).raw.receptionMs;
    FrameFilter month;
    month.sinceMs = last - 30LL * 24 * 3600 * 1000;
    month.untilMs = last;
    lastTick = clock.elapsed();
    longestStall = 0;
    ticker.start();
    const qint64 t0 = clock.elapsed();
    window.setFilter(month);
    window.waitForPlot();
    // Scrolling the table a few pages down, as a user would.
    for (int i = 0; i < 20; ++i) {
        window.table()->scrollToBottom();
        QCoreApplication::processEvents();
    }
    ticker.stop();
    std::printf("month filtered and plotted: %lld ms (%lld points, %d rows fetched); longest "
                "GUI stall while loading the month (filter call included): %lld ms\n",
                clock.elapsed() - t0, qint64(window.plotPanel()->data().times.size()),
                window.model()->rowCount(), longestStall);
    std::printf("peak memory (VmHWM): %lld MiB\n", peakKiB() / 1024);
    return 0;
}
