// SPDX-License-Identifier: GPL-3.0-or-later
// The reads of an eight-series chart from an archive: the whole archive and its last
// month, as one query and cut into time ranges read at once (as the plots read a span
// they know), the fastest of three runs each, with a digest of the points drawn.
//
//   station_chart ARCHIVE [BUCKETS]
#include "archivestore.h"
#include "plotloader.h"
#include "plotpanel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: station_chart ARCHIVE [BUCKETS]\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const int buckets = argc > 2 ? std::atoi(argv[2]) : 1000;
    ArchiveFrameStore store;
    QString error;
    if (!store.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    int eight = 0;
    while (PlotPanel::choices().at(eight).columns.size() < 8)
        ++eight;
    const QByteArrayList columns = PlotPanel::choices().at(eight).columns;
    // The span, as the chart's first read finds it.
    const SeriesData whole = store.seriesJob(FrameFilter(), columns, buckets)();
    if (!whole.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(whole.error));
        return 1;
    }
    const qint64 first = whole.decimated ? whole.firstMs : whole.times.value(0);
    const qint64 last = whole.decimated ? whole.lastMs : whole.times.value(whole.times.size() - 1);
    FrameFilter month;
    month.sinceMs = last - 30LL * 24 * 3600 * 1000;
    month.untilMs = last;
    const struct
    {
        const char *name;
        FrameFilter filter;
        qint64 from, to;
    } charts[] = {{"whole archive", FrameFilter(), first, last},
                  {"last month", month, *month.sinceMs, last}};
    for (const auto &chart : charts) {
        for (int parts : {1, 2, 4, 8}) {
            qint64 best = -1;
            qsizetype points = 0;
            // A digest of the points drawn, to show that a faster read draws the same.
            QCryptographicHash sum(QCryptographicHash::Sha1);
            for (int run = 0; run < 3; ++run) {
                const SeriesJob job = parts == 1
                    ? store.seriesJob(chart.filter, columns, buckets)
                    : PlotLoader::splitJob(&store, chart.filter, columns, buckets, chart.from,
                                           chart.to, parts);
                QElapsedTimer clock;
                clock.start();
                const SeriesData data = job();
                const qint64 ms = clock.elapsed();
                if (!data.error.isEmpty()) {
                    std::fprintf(stderr, "%s\n", qPrintable(data.error));
                    return 1;
                }
                points = 0;
                sum.reset();
                for (const QList<QPointF> &list : data.drawn) {
                    points += list.size();
                    sum.addData(QByteArrayView(reinterpret_cast<const char *>(list.constData()),
                                               list.size() * qsizetype(sizeof(QPointF))));
                }
                if (!data.decimated)
                    points = data.times.size() * data.values.size();
                if (best < 0 || ms < best)
                    best = ms;
            }
            std::printf("8-series %-13s read as %d range%s: %5lld ms (%lld points, %.12s)\n",
                        chart.name, parts, parts == 1 ? " " : "s", best, qint64(points),
                        sum.result().toHex().constData());
        }
    }
    return 0;
}
