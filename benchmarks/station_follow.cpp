// SPDX-License-Identifier: GPL-3.0-or-later
// The delay from a frame committed by one process to the same frame shown by a station
// window following the archive. The viewer (offscreen) opens the archive, then starts
// this program again as the writer, which commits one frame at a time and prints, for
// each, the wall-clock time once its commit returned; the viewer notes when each frame
// reaches its table (the window's framesArrived, emitted once the rows are in) and prints
// the delays' median, 99th percentile and maximum.
//
//   station_follow view ARCHIVE FRAMES INTERVAL_MS   (run offscreen: QT_QPA_PLATFORM=offscreen)
//   station_follow write ARCHIVE FRAMES INTERVAL_MS
#include "archive.h"
#include "archivefeed.h"
#include "frametext.h"
#include "sampledump.h"
#include "stationwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Frame `n`: the built-in sample with its last two AX.25 bytes the number.
QByteArray frameText(int n)
{
    QByteArray bytes = QByteArray::fromHex(nettoieTrame(QByteArray(sampleDump)));
    bytes[bytes.size() - 2] = char(n & 0xff);
    bytes[bytes.size() - 3] = char(n >> 8);
    return bytes.toHex();
}

int numberOf(const QByteArray &text)
{
    const QByteArray bytes = QByteArray::fromHex(text);
    return quint8(bytes.at(bytes.size() - 3)) << 8 | quint8(bytes.at(bytes.size() - 2));
}

int write(const QString &target, int frames, int intervalMs)
{
    Archive archive;
    QString error;
    if (!archive.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    archive.setStation(QStringLiteral("WRITER"));
    for (int n = 1; n <= frames; ++n) {
        const RawFrame raw {frameText(n), true, QDateTime::currentMSecsSinceEpoch(), 0, true};
        archive.add(raw, QStringLiteral("bench"), n);
        if (!archive.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(archive.errorString()));
            return 1;
        }
        std::printf("%d %lld\n", n, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        QThread::msleep(intervalMs);
    }
    return 0;
}

qint64 percentile(QList<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    const qsizetype at = qMin(values.size() - 1, qsizetype(p * double(values.size())));
    return values.at(at);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fputs("usage: station_follow view|write ARCHIVE FRAMES INTERVAL_MS\n", stderr);
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int frames = QByteArray(argv[3]).toInt();
    const int intervalMs = QByteArray(argv[4]).toInt();
    if (mode == "write") {
        QCoreApplication app(argc, argv);
        return write(target, frames, intervalMs);
    }

    QApplication app(argc, argv);
    {
        // The layout made before the window reads it.
        Archive archive;
        QString error;
        if (!archive.open(target, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    StationOptions options;
    options.archive = target;
    options.station = QStringLiteral("VIEWER");
    StationWindow window(options);
    window.resize(1280, 800);
    window.show();

    QHash<int, qint64> committed, shown;
    QObject::connect(&window, &StationWindow::framesArrived, [&](const QList<LiveFrame> &list) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const LiveFrame &f : list)
            shown.insert(numberOf(f.stored.raw.text), now);
    });
    QProcess writer;
    QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
        while (writer.canReadLine()) {
            const QList<QByteArray> fields = writer.readLine().trimmed().split(' ');
            if (fields.size() == 2)
                committed.insert(fields.at(0).toInt(), fields.at(1).toLongLong());
        }
    });
    // The writer starts once the window follows the archive.
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        const ArchiveWatcher::Mode m = window.archiveFeed()->mode();
        if (m != ArchiveWatcher::Mode::Listening && m != ArchiveWatcher::Mode::Polling)
            return;
        start.stop();
        std::printf("following: %s\n", qPrintable(window.followText()));
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("write"), target, QString::number(frames),
                      QString::number(intervalMs)});
    });
    start.start(50);
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (shown.size() >= frames
            || (writer.state() == QProcess::NotRunning && committed.size() >= frames
                && QDateTime::currentMSecsSinceEpoch() - committed.value(frames) > 10000))
            app.quit();
    });
    done.start(100);
    app.exec();
    writer.waitForFinished();

    QList<qint64> delays;
    for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
        if (shown.contains(it.key()))
            delays.append(shown.value(it.key()) - it.value());
    }
    if (delays.isEmpty()) {
        std::fputs("no frame shown\n", stderr);
        return 1;
    }
    std::printf("%lld of %d frames shown; commit to shown: p50 %lld ms, p99 %lld ms, max %lld ms\n",
                static_cast<long long>(delays.size()), frames,
                static_cast<long long>(percentile(delays, 0.5)),
                static_cast<long long>(percentile(delays, 0.99)),
                static_cast<long long>(*std::max_element(delays.cbegin(), delays.cend())));
    return delays.size() == frames ? 0 : 1;
}
