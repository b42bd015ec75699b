// SPDX-License-Identifier: GPL-3.0-or-later
// Several stations in one view, without an archive: the Stations list's passes and ages,
// the station filter and the stations that heard a frame in the in-memory store.
#include "frameview.h"
#include "statepanelmodel.h"
#include "stationactivity.h"

#include <QtTest>

using Heard = QList<QPair<QString, qint64>>; // station, reception time

namespace {

constexpr qint64 t0 = 1797241287000;
constexpr qint64 minute = 60000;

LiveFrame frameOf(const QString &station, qint64 ms, const QByteArray &text = "c0c000aa00c0")
{
    const RawFrame raw {text, true, ms, 0, true};
    return LiveFrame {StoredFrame {raw, station, QStringLiteral("link"), 1}, decodeFrame(raw)};
}

} // namespace

class tst_Stations : public QObject
{
    Q_OBJECT

private slots:
    void passes_data();
    void passes();
    void ageText_data();
    void ageText();
    void memoryStore();
};

void tst_Stations::passes_data()
{
    QTest::addColumn<Heard>("frames");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QStringList>("expected"); // station: pass frames, age

    using Frames = Heard;
    QTest::newRow("one pass") << Frames {{"A", t0}, {"A", t0 + 1000}} << t0 + 2000
                              << QStringList {"A: 2, 1 s"};
    QTest::newRow("two stations") << Frames {{"A", t0}, {"B", t0 + 500}, {"A", t0 + 1000}}
                                  << t0 + 1500 << QStringList {"A: 2, 0 s", "B: 1, 1 s"};
    QTest::newRow("a silence longer than a gap starts a pass")
        << Frames {{"A", t0}, {"A", t0 + 1000}, {"A", t0 + 11 * minute}} << t0 + 11 * minute
        << QStringList {"A: 1, 0 s"};
    QTest::newRow("a silence shorter than a gap does not")
        << Frames {{"A", t0}, {"A", t0 + 9 * minute}} << t0 + 9 * minute + 1000
        << QStringList {"A: 2, 1 s"};
    QTest::newRow("a station silent for longer than a gap: its pass is over")
        << Frames {{"A", t0}} << t0 + 11 * minute << QStringList {"A: 0, 11 min 00 s"};
    QTest::newRow("a frame older than the last does not go back in time")
        << Frames {{"A", t0 + 5000}, {"A", t0}} << t0 + 6000 << QStringList {"A: 2, 1 s"};
}

void tst_Stations::passes()
{
    QFETCH(Heard, frames);
    QFETCH(qint64, now);
    QFETCH(QStringList, expected);

    StationActivityModel model;
    model.setClock([&now] { return now; });
    for (const auto &[station, ms] : frames)
        model.addFrames(QList<LiveFrame> {frameOf(station, ms)});
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << QStringLiteral("%1: %2, %3")
                    .arg(model.index(row, StationActivityModel::Station).data().toString(),
                         model.index(row, StationActivityModel::PassFrames).data().toString(),
                         model.index(row, StationActivityModel::LastAge).data().toString());
    QCOMPARE(rows, expected);
}

void tst_Stations::ageText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("now") << qint64(0) << "0 s";
    QTest::newRow("a clock behind the frame's") << qint64(-3000) << "0 s";
    QTest::newRow("just under a minute") << qint64(59999) << "59 s";
    QTest::newRow("a minute") << qint64(60000) << "1 min 00 s";
    QTest::newRow("just under an hour") << qint64(3599000) << "59 min 59 s";
    QTest::newRow("an hour") << qint64(3600000) << "1 h 00 min";
    QTest::newRow("two days") << qint64(2 * 86400000LL + 5000) << "2 j 0 h";
}

void tst_Stations::ageText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(StatePanelModel::ageText(ms), expected);
}

// The station filter and the hearings of a frame, in memory as the archive gives them.
void tst_Stations::memoryStore()
{
    MemoryFrameStore store;
    const QList<LiveFrame> frames {
        frameOf("B", t0 + 20, "c0c000aa01c0"),
        frameOf("A", t0 + 10, "c0c000aa01c0"),
        frameOf("A", t0 + 30, "c0c000aa01c0"),
        frameOf("B", t0 + 40, "c0c000aa02c0"),
    };
    for (LiveFrame f : frames)
        store.append(f.stored, f.decoded);
    FrameFilter filter;
    filter.station = QStringLiteral("A");
    QCOMPARE(store.count(filter), 2);
    const QList<StoredFrame> page = store.newestAfter(filter, nullptr, 10);
    QCOMPARE(page.size(), 2);
    QCOMPARE(page.at(0).raw.receptionMs, t0 + 30);
    filter.station = QStringLiteral("C");
    QCOMPARE(store.count(filter), 0);

    // The first to hear it first, each with how many times.
    QCOMPARE(FrameView::hearingsText(store.hearings(frames.at(0).stored)),
             QStringLiteral("A (2026-12-14 09:41:27.010, 2 réception(s)) ; "
                            "B (2026-12-14 09:41:27.020, 1 réception(s))"));
    QCOMPARE(FrameView::hearingsText(store.hearings(frames.at(3).stored)),
             QStringLiteral("B (2026-12-14 09:41:27.040, 1 réception(s))"));
}

QTEST_MAIN(tst_Stations)
#include "tst_stations.moc"
