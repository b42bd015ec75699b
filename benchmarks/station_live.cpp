// SPDX-License-Identifier: GPL-3.0-or-later
// The station live for a while: connected to a KISS TCP modem, every frame into a fresh
// archive, the table and the temperature plot updated as frames come. Prints, every
// minute and at the end, the frames received, the longest stall of the GUI thread (with
// the processor time it used in it) and the memory in use.
//
//   station_live HOST PORT SECONDS ARCHIVE      (run offscreen: QT_QPA_PLATFORM=offscreen)
#include "frametablemodel.h"
#include "plotpanel.h"
#include "stationwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fputs("usage: station_live HOST PORT SECONDS ARCHIVE\n", stderr);
        return 2;
    }
    const QString host = QString::fromLocal8Bit(argv[1]);
    const quint16 port = quint16(QByteArray(argv[2]).toUInt());
    const qint64 seconds = QByteArray(argv[3]).toLongLong();
    StationOptions options;
    options.archive = QString::fromLocal8Bit(argv[4]);
    options.station = QStringLiteral("BENCH");
    StationWindow window(options);
    window.resize(1280, 800);
    window.show();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, lastCpu = threadCpuMs(), longest = 0, longestCpu = 0, over50 = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed(), cpu = threadCpuMs();
        if (now - lastTick > 50)
            ++over50;
        if (now - lastTick > longest) {
            longest = now - lastTick;
            longestCpu = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
    });
    ticker.start();
    window.startTcp(host, port);

    qint64 lastFrames = 0;
    const auto report = [&](const char *when) {
        const qint64 frames = window.framesReceived();
        std::printf("%s %4lld s: %lld frames (%lld in the last period), table %lld rows "
                    "(%d kept in memory), "
                    "plot %lld points; longest GUI stall %lld ms (%lld ms on the processor), "
                    "%lld stalls over 50 ms; memory %lld MiB (peak %lld MiB)\n",
                    when, clock.elapsed() / 1000, frames, frames - lastFrames,
                    window.model()->totalRows(), window.model()->rowCount(),
                    qint64(window.plotPanel()->data().times.size()), longest, longestCpu, over50,
                    statusKiB("VmRSS:") / 1024, statusKiB("VmHWM:") / 1024);
        std::fflush(stdout);
        lastFrames = frames;
    };
    QTimer minute;
    minute.setInterval(60000);
    QObject::connect(&minute, &QTimer::timeout, [&] { report("at"); });
    minute.start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        report("end");
        window.close();
        app.quit();
    });
    return app.exec();
}
