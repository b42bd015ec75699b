// SPDX-License-Identifier: GPL-3.0-or-later
// A second satellite beside the board: the example mission's beacons and the board's
// frames in one station, each decoded by its own (the table's mission column and filter,
// the frame view's fields and tree, the state panel, the limits, the alarms and the
// charts on the mission's numeric fields).
#include "alarmlist.h"
#include "archive.h"
#include "fieldlimits.h"
#include "fieldtext.h"
#include "filterbar.h"
#include "framefixtures.h"
#include "framestore.h"
#include "frametablemodel.h"
#include "frameview.h"
#include "missioncolumnproxy.h"
#include "missionframeview.h"
#include "missionlines.h"
#include "passconsole.h"
#include "plotchoices.h"
#include "plotpanel.h"
#include "statepanel.h"
#include "statepanelmodel.h"
#include "stationexports.h"
#include "stationmissions.h"
#include "stationwindow.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

namespace {

constexpr qint64 t0 = 1765700000000; // 2025-12-14T08:13:20Z

// The example mission's sample beacons, as AX.25 bytes.
QList<QByteArray> beacons()
{
    QFile file(QStringLiteral(EXAMPLE_MISSION_HEX));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            list << QByteArray::fromHex(line.trimmed());
    }
    return list;
}

RawFrame rawOf(const QByteArray &ax25, int second)
{
    return fixtures::receivedFrame(ax25, t0 + qint64(second) * 1000);
}

RawFrame boardRaw(int second)
{
    return rawOf(fixtures::sampleAx25(), second);
}

RawFrame beaconRaw(int index, int second)
{
    return rawOf(beacons().value(index), second);
}

// The beacon with its battery voltage (pack_1_vbatt, at byte 65 of the AX.25 bytes,
// little-endian) set.
RawFrame beaconWithVbatt(int vbatt, int second)
{
    QByteArray ax25 = beacons().value(0);
    const int at = 65;
    ax25[at] = char(vbatt & 0xff);
    ax25[at + 1] = char(vbatt >> 8);
    return rawOf(ax25, second);
}

const char *const vbatt = "oresat0_5.pack_1_vbatt";

// A window whose export dialogs answer from a list.
class ExportWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;

    QStringList answers; // file names, in the order they are asked
    QStringList warnings;

protected:
    QString askSaveFileName(const QString &, const QString &, const QString &) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    void showWarning(const QString &title, const QString &text) override
    {
        warnings << title + QStringLiteral(": ") + text;
    }
};

} // namespace

class TestMissionStation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
        QVERIFY(beacons().size() >= 3);
        // Installed as a user would: a copy in the user's mission folder (Qt's test
        // location for it), and one that does not load, left out and said.
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/quendal/missions");
        QVERIFY(QDir().mkpath(m_folder));
        QFile::remove(m_folder + "/oresat0_5.ksy");
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLE_MISSION), m_folder + "/oresat0_5.ksy"));
        QFile bad(m_folder + "/broken.ksy");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("meta:\n  id: broken\nseq:\n  - id: x\n    type: u9\n");
        bad.close();
        QStringList errors;
        StationMissions::loadInstalled(&errors);
        QStringList names;
        for (const auto &mission : StationMissions::missions())
            names << mission->name();
        QVERIFY2(names.contains(QLatin1String("oresat0_5")), qPrintable(names.join(u' ')));
        QVERIFY2(errors.join(u'\n').contains(QLatin1String("broken.ksy")),
                 qPrintable(errors.join(u'\n')));
        QVERIFY(!names.contains(QLatin1String("broken")));
        // The rest of the test with the example mission alone, whatever else is installed.
        Mission::LoadError error;
        auto mission = Mission::Mission::load(QStringLiteral(EXAMPLE_MISSION), &error);
        QVERIFY2(mission, qPrintable(error.text()));
        StationMissions::setMissions({mission});
    }
    void cleanupTestCase()
    {
        QFile::remove(m_folder + "/oresat0_5.ksy");
        QFile::remove(m_folder + "/broken.ksy");
    }

    // Which frames are a mission's: by the source callsign, any SSID for a callsign
    // given without one; the others are the board's.
    void missionOfFrame_data()
    {
        QTest::addColumn<QByteArray>("frameText");
        QTest::addColumn<QString>("name");

        QTest::newRow("board sample") << boardRaw(0).text << QStringLiteral("Meravok");
        QTest::newRow("beacon") << beaconRaw(0, 0).text << QStringLiteral("OreSat0.5");
        QByteArray otherSsid = beacons().value(0);
        otherSsid[13] = char((quint8(otherSsid[13]) & 0xe1) | (3 << 1));
        QTest::newRow("beacon from SSID 3")
            << rawOf(otherSsid, 0).text << QStringLiteral("OreSat0.5");
        QTest::newRow("too short for a source")
            << QByteArray("c0c000a6a0828686c0") << QStringLiteral("Meravok");
    }
    void missionOfFrame()
    {
        QFETCH(QByteArray, frameText);
        QFETCH(QString, name);
        QCOMPARE(StationMissions::nameOf(StationMissions::missionOf(frameText)), name);
        RawFrame raw;
        raw.text = frameText;
        QCOMPARE(StationMissions::nameOf(decodeFrame(raw)), name);
    }

    // A mission frame is parsed once, whoever asks; a frame cut short keeps what was read
    // and says where it failed.
    void decodedOnce()
    {
        const DecodedFrame d = decodeFrame(beaconRaw(0, 0));
        const auto first = StationMissions::frameOf(d);
        QVERIFY(first);
        QCOMPARE(StationMissions::frameOf(d).get(), first.get());
        QCOMPARE(StationMissions::frameOf(d.frameText).get(), first.get());
        QVERIFY(first->error.isEmpty());
        QVERIFY(!StationMissions::frameOf(decodeFrame(boardRaw(0))));

        RawFrame cut = rawOf(beacons().value(0).left(40), 0);
        const auto shortFrame = StationMissions::frameOf(decodeFrame(cut));
        QVERIFY(shortFrame);
        QVERIFY(!shortFrame->error.isEmpty());
    }

    // The board's fields read the board's frames, a mission's fields its own frames;
    // neither reads the other's (NaN: no value).
    void measure_data()
    {
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<bool>("beacon");
        QTest::addColumn<double>("expected"); // NaN: none

        const double none = std::nan("");
        QTest::newRow("mission field, beacon") << QByteArray(vbatt) << true << 8200.0;
        QTest::newRow("mission instance, beacon")
            << QByteArray("oresat0_5.vbatt_volts") << true << 8.2;
        QTest::newRow("signed mission field, beacon")
            << QByteArray("oresat0_5.uhf_rssi") << true << -97.0;
        QTest::newRow("mission field, board frame") << QByteArray(vbatt) << false << none;
        QTest::newRow("board field, beacon")
            << QByteArray("sensor1_temperature_degC") << true << none;
    }
    void measure()
    {
        QFETCH(QByteArray, column);
        QFETCH(bool, beacon);
        QFETCH(double, expected);
        const DecodedFrame d = decodeFrame(beacon ? beaconRaw(0, 0) : boardRaw(0));
        const double value = columnValue(d, column);
        if (std::isnan(expected))
            QVERIFY2(std::isnan(value), qPrintable(QString::number(value)));
        else
            QCOMPARE(value, expected);
    }

    // The board's own value still reads from its frames.
    void boardMeasureKept()
    {
        const DecodedFrame d = decodeFrame(boardRaw(0));
        const Field *field = findField("sensor1_temperature_degC");
        QCOMPARE(columnValue(d, field->name), field->measurement(d.measurements));
    }

    // Only numeric fields are offered: strings, bytes and enums are not drawn or judged.
    void numericFields_data()
    {
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<bool>("offered");

        QTest::newRow("u2") << QByteArray(vbatt) << true;
        QTest::newRow("s1") << QByteArray("oresat0_5.uhf_rssi") << true;
        QTest::newRow("value instance") << QByteArray("oresat0_5.vbatt_volts") << true;
        QTest::newRow("string") << QByteArray("oresat0_5.src_callsign") << false;
        QTest::newRow("enum") << QByteArray("oresat0_5.status") << false;
        QTest::newRow("no such field") << QByteArray("oresat0_5.nothing") << false;
    }
    void numericFields()
    {
        QFETCH(QByteArray, column);
        QFETCH(bool, offered);
        const Field *field = StationMissions::findField(column);
        QCOMPARE(bool(field), offered);
        QCOMPARE(PlotChoices::chartable().contains(field) && field, offered);
        const PlotChoice chart = PlotChoices::picked({column});
        QCOMPARE(chart.columns.size(), offered ? 1 : 0);
        if (offered)
            QVERIFY2(chart.names.constFirst().startsWith(QLatin1String("OreSat0.5 ")),
                     qPrintable(chart.names.constFirst()));
    }

    // limits.ini takes a mission's field by MISSION.FIELD; its alarms come from that
    // mission's frames only.
    void limitsFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("mission field")
            << QStringLiteral("[oresat0_5.pack_1_vbatt]\nalarm_low = 7000\n") << true;
        QTest::newRow("mission field beside the board's")
            << QStringLiteral("[sensor1_temperature_degC]\nalarm_high = 60\n"
                              "[oresat0_5.vbatt_volts]\nwarn_low = 7.5\n")
            << true;
        QTest::newRow("not a numeric field")
            << QStringLiteral("[oresat0_5.src_callsign]\nalarm_low = 1\n") << false;
        QTest::newRow("unknown mission")
            << QStringLiteral("[othersat.pack_1_vbatt]\nalarm_low = 1\n") << false;
    }
    void limitsFile()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Limits limits;
        QString error;
        QCOMPARE(limits.setText(text, &error), accepted);
    }

    void alarmsOnMissionField()
    {
        Limits limits;
        QString error;
        QVERIFY2(limits.setText(QStringLiteral("[defaults]\nmin_frames = 2\n"
                                               "[oresat0_5.pack_1_vbatt]\nalarm_low = 7000\n"),
                                &error),
                 qPrintable(error));
        AlarmList alarms(&limits);
        const DecodedFrame low = decodeFrame(beaconWithVbatt(6500, 0));
        const DecodedFrame fine = decodeFrame(beaconRaw(0, 0));
        const DecodedFrame board = decodeFrame(boardRaw(0));
        QCOMPARE(limits.worstLevel(low), LimitLevel::Alarm);
        QCOMPARE(limits.worstLevel(fine), LimitLevel::Normal);
        QCOMPARE(limits.worstLevel(board), LimitLevel::Normal);
        // Board frames between do not count for or against the beacon's run.
        alarms.check(low, t0, QStringLiteral("F4TST"));
        alarms.check(board, t0 + 500, QStringLiteral("F4TST"));
        QCOMPARE(alarms.rowCount(), 0);
        alarms.check(low, t0 + 1000, QStringLiteral("F4TST"));
        QCOMPARE(alarms.rowCount(), 1);
        QCOMPARE(alarms.alarmAt(0).field, StationMissions::findField(vbatt));
        QCOMPARE(alarms.alarmAt(0).value, 6500.0);
        // Another station's list takes the event from the log by the field's name.
        AlarmList other(&limits);
        AlarmEvent raised;
        raised.kind = AlarmEvent::Raised;
        raised.field = QString::fromLatin1(vbatt);
        raised.level = int(LimitLevel::Alarm);
        raised.value = 6500;
        raised.bound = 7000;
        raised.atMs = t0;
        other.apply(raised);
        QCOMPARE(other.rowCount(), 1);
        QCOMPARE(other.alarmAt(0).field, StationMissions::findField(vbatt));
        QVERIFY2(AlarmList::describe(raised).contains(QLatin1String("OreSat0.5 pack_1_vbatt")),
                 qPrintable(AlarmList::describe(raised)));
    }

    // The table's Type, TM time and Status cells of a mission's frame say what its own
    // decoding does (its satellite, no TM time, ok or parse-error with the reason), not
    // the board's reading of it; the board's frames are shown as they always were.
    void tableCells_data()
    {
        QTest::addColumn<QByteArray>("ax25");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("tmTime");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<bool>("red");

        const DecodedFrame d = decodeFrame(boardRaw(0));
        QVERIFY(d.tmTimestamp.present && d.status == 0);
        QTest::newRow("board frame")
            << fixtures::sampleAx25() << frameTypeLetter(d.type)
            << QDateTime::fromSecsSinceEpoch(d.tmTimestamp.seconds, Qt::UTC)
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            << QStringLiteral("ok") << QStringLiteral("ok") << false;
        QTest::newRow("beacon") << beacons().value(0) << QStringLiteral("OreSat0.5") << QString()
                                << QStringLiteral("ok") << QStringLiteral("ok") << false;
        QTest::newRow("beacon cut short")
            << beacons().value(0).left(40) << QStringLiteral("OreSat0.5") << QString()
            << QStringLiteral("parse-error") << QStringLiteral("parse-error: ") << true;
        // A board frame the board cannot read keeps its words, in red.
        const RawFrame broken = rawOf(fixtures::sampleAx25().left(20), 0);
        const QStringList words = statusWords(decodeFrame(broken).status);
        QVERIFY(!words.isEmpty());
        QTest::newRow("board frame cut short")
            << fixtures::sampleAx25().left(20) << frameTypeLetter(decodeFrame(broken).type)
            << QString() << words.join(u';') << words.join(u';') << true;
    }
    void tableCells()
    {
        QFETCH(QByteArray, ax25);
        QFETCH(QString, type);
        QFETCH(QString, tmTime);
        QFETCH(QString, status);
        QFETCH(QString, statusTip);
        QFETCH(bool, red);
        MemoryFrameStore store;
        StoredFrame stored;
        stored.raw = rawOf(ax25, 0);
        store.append(stored);
        FrameTableModel model;
        model.setStore(&store);
        QCOMPARE(model.rowCount(), 1);
        model.frameAt(0);
        QCOMPARE(model.index(0, FrameTableModel::Type).data().toString(), type);
        QCOMPARE(model.index(0, FrameTableModel::TmTime).data().toString(), tmTime);
        const QModelIndex cell = model.index(0, FrameTableModel::Status);
        QCOMPARE(cell.data().toString(), status);
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(statusTip), qPrintable(tip));
        // The reason with its place, after "parse-error: ".
        if (status == QLatin1String("parse-error"))
            QVERIFY2(tip.size() > statusTip.size(), qPrintable(tip));
        QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), red);
    }

    // The status filter takes a mission's frame by its own parse: "ok" or "parse-error",
    // never a status word of the board's reading of it.
    void statusFilter_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("shown");

        const QString boardWord = statusWords(decodeFrame(beaconRaw(0, 0)).status).value(0);
        QVERIFY2(!boardWord.isEmpty(), "the board reads a beacon as a broken frame");
        QTest::newRow("all") << QString()
                             << QStringList {"board", "beacon", "beacon cut short", "board cut"};
        QTest::newRow("ok") << QStringLiteral("ok") << QStringList {"board", "beacon"};
        QTest::newRow("parse-error")
            << QStringLiteral("parse-error") << QStringList {"beacon cut short"};
        QTest::newRow("the board's word for a beacon") << boardWord << QStringList {};
        const QString cutWord
            = statusWords(decodeFrame(rawOf(fixtures::sampleAx25().left(20), 0)).status).value(0);
        QTest::newRow("a broken board frame's word") << cutWord << QStringList {"board cut"};
    }
    void statusFilter()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, shown);
        const QList<QPair<QString, RawFrame>> frames {
            {"board", boardRaw(0)},
            {"beacon", beaconRaw(0, 1)},
            {"beacon cut short", rawOf(beacons().value(0).left(40), 2)},
            {"board cut", rawOf(fixtures::sampleAx25().left(20), 3)},
        };
        FrameFilter filter;
        filter.status = status;
        QStringList got;
        for (const auto &[name, raw] : frames) {
            StoredFrame stored;
            stored.raw = raw;
            if (filter.matches(stored))
                got << name;
            QCOMPARE(filter.matches(stored, decodeFrame(raw)), filter.matches(stored));
        }
        QCOMPARE(got, shown);
    }

    // A click on the mission's header sorts every frame of a memory store by it (the
    // satellite's name, then by time); so do Type and Status by what they show of a
    // mission's frame.
    void sortInMemory_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("shown");

        const QString letter = frameTypeLetter(decodeFrame(boardRaw(0)).type);
        QTest::newRow("mission, ascending")
            << int(FrameTableModel::Mission) << Qt::AscendingOrder
            << QStringList {"Meravok", "Meravok", "Meravok", "OreSat0.5", "OreSat0.5", "OreSat0.5"};
        QTest::newRow("mission, descending")
            << int(FrameTableModel::Mission) << Qt::DescendingOrder
            << QStringList {"OreSat0.5", "OreSat0.5", "OreSat0.5", "Meravok", "Meravok", "Meravok"};
        QStringList types {letter, letter, letter, "OreSat0.5", "OreSat0.5", "OreSat0.5"};
        std::sort(types.begin(), types.end());
        QTest::newRow("type") << int(FrameTableModel::Type) << Qt::AscendingOrder << types;
        QTest::newRow("status") << int(FrameTableModel::Status) << Qt::DescendingOrder
                                << QStringList {"parse-error", "ok", "ok", "ok", "ok", "ok"};
    }
    void sortInMemory()
    {
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, shown);
        MemoryFrameStore store;
        for (int i = 0; i < 3; ++i) {
            StoredFrame board, beacon;
            board.raw = boardRaw(2 * i);
            beacon.raw
                = i == 1 ? rawOf(beacons().value(0).left(40), 2 * i + 1) : beaconRaw(i, 2 * i + 1);
            store.append(board);
            store.append(beacon);
        }
        FrameTableModel model;
        model.setStore(&store);
        MissionColumnProxy proxy;
        proxy.setSourceModel(&model);
        QVERIFY(model.sortsBy(FrameTableModel::Mission));
        proxy.sort(column, order);
        QCOMPARE(model.sortColumn(), column);
        QStringList got;
        QList<qint64> times;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            times << model.frameAt(row).raw.receptionMs;
            got << proxy.index(row, column).data().toString();
        }
        QCOMPARE(got, shown);
        if (column == FrameTableModel::Mission) {
            // Each mission's frames by time, the same way.
            for (int row = 1; row < times.size(); ++row) {
                if (got.at(row) == got.at(row - 1))
                    QCOMPARE(times.at(row) > times.at(row - 1), order == Qt::AscendingOrder);
            }
        }
    }

    // The window: the board's frames and the beacons side by side.
    void window()
    {
        StationOptions options;
        options.station = QStringLiteral("F4TST");
        StationWindow w(options);
        QVERIFY(w.console()->reloadLimits() || true);
        for (int i = 0; i < 4; ++i) {
            w.receiveFrame(boardRaw(2 * i), QStringLiteral("localhost:8001"));
            w.receiveFrame(i == 3 ? beaconWithVbatt(7900, 2 * i + 1) : beaconRaw(i % 3, 2 * i + 1),
                           QStringLiteral("localhost:8001"));
        }
        w.showIncoming();
        w.waitForPlot();
        QAbstractItemModel *proxy = w.proxy();
        const int missionColumn = FrameTableModel::ColumnCount;
        QCOMPARE(proxy->columnCount(), FrameTableModel::ColumnCount + 1);
        QCOMPARE(proxy->headerData(missionColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Mission"));
        QCOMPARE(proxy->rowCount(), 8);
        // Newest on top: the last beacon, then the board's frame before it.
        QCOMPARE(proxy->index(0, missionColumn).data().toString(), QStringLiteral("OreSat0.5"));
        QCOMPARE(proxy->index(1, missionColumn).data().toString(), QStringLiteral("Meravok"));

        // The frame view: the mission's fields, then its tree.
        w.table()->setCurrentIndex(proxy->index(0, missionColumn));
        MissionFrameView *view = w.frameView()->missionView();
        QVERIFY(view->isVisibleTo(w.frameView()));
        QCOMPARE(view->fieldText(QStringLiteral("pack_1_vbatt")), QStringLiteral("7900"));
        QCOMPARE(view->fieldText(QStringLiteral("src_callsign")), QStringLiteral("KJ7SAT"));
        QCOMPARE(view->treeText(QStringLiteral("beacon.pack_1_vbatt")), QStringLiteral("7900"));
        QCOMPARE(view->treeText(QStringLiteral("header.src_ssid.ssid")), QStringLiteral("11"));
        QCOMPARE(view->treeText(QStringLiteral("beacon.adcs_manager_mode")),
                 QStringLiteral("standby"));
        QCOMPARE(w.frameView()->field(QStringLiteral("type")), QStringLiteral("OreSat0.5"));
        QCOMPARE(w.frameView()->field(QStringLiteral("status")), QStringLiteral("ok"));
        QCOMPARE(w.frameView()->field(QStringLiteral("source")), QStringLiteral("KJ7SAT-11"));
        // Every value is a cell's text for a screen reader, with its name.
        QTreeWidgetItem *first = view->fields()->topLevelItem(0);
        QVERIFY(first->data(1, Qt::AccessibleTextRole).toString().contains(first->text(1)));
        // As a screen reader finds them: the tree's cells, each value a cell's text.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view->tree());
        QVERIFY(tree);
        QStringList texts;
        for (int i = 0; i < tree->childCount(); ++i) {
            if (QAccessibleInterface *cell = tree->child(i))
                texts << cell->text(QAccessible::Name);
        }
        QVERIFY2(texts.contains(QLatin1String("pack_1_vbatt : 7900")),
                 qPrintable(texts.mid(0, 12).join(u'|')));
        QVERIFY(texts.contains(QLatin1String("adcs_manager_mode : standby")));
        // A board frame: its report, no tree.
        w.table()->setCurrentIndex(proxy->index(1, 0));
        QVERIFY(!view->isVisibleTo(w.frameView()));
        QVERIFY(!w.frameView()->reportText().isEmpty());

        // The state panel: the board's values from its frames, the mission's from its.
        StatePanelModel *state = w.console()->statePanel()->model();
        QCOMPARE(state->indexOf(vbatt).data().toString(), QStringLiteral("7900"));
        const QModelIndex temperature = state->indexOf("sensor1_temperature_degC");
        QVERIFY(temperature.isValid());
        const Field *field = findField("sensor1_temperature_degC");
        QCOMPARE(
            temperature.data().toString(),
            StatePanelModel::tr("%1").arg(
                FieldText::valueParts(*field, columnValue(decodeFrame(boardRaw(0)), field->name))
                    .first));
        QCOMPARE(state->indexOf(vbatt).parent().data().toString(), QStringLiteral("OreSat0.5"));

        // The chart of a mission's field, from the frames in memory.
        w.plotPanel()->setPickedFields({vbatt});
        w.waitForPlot();
        QTRY_VERIFY(!w.plotPanel()->isLoading());
        QCOMPARE(w.plotPanel()->data().values.value(0).size(), 8);
        QCOMPARE(w.plotPanel()->data().values.value(0).value(1), 8200.0);
        QCOMPARE(w.plotPanel()->data().values.value(0).value(7), 7900.0);
        QVERIFY(std::isnan(w.plotPanel()->data().values.value(0).value(0)));

        // The filter: one mission, or the board.
        FrameFilter filter;
        filter.mission = QStringLiteral("OreSat0.5");
        w.setFilter(filter);
        w.waitForPlot();
        QCOMPARE(proxy->rowCount(), 4);
        filter.mission = StationMissions::boardName();
        w.setFilter(filter);
        w.waitForPlot();
        QCOMPARE(proxy->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(proxy->index(row, missionColumn).data().toString(), QStringLiteral("Meravok"));
        QVERIFY(FilterBar::describe(filter).contains(QLatin1String("Meravok")));
        // The header's mission column sorts the frames in memory.
        w.setFilter(FrameFilter());
        w.waitForPlot();
        w.table()->horizontalHeader()->setSortIndicator(missionColumn, Qt::DescendingOrder);
        QCOMPARE(w.model()->sortColumn(), int(FrameTableModel::Mission));
        QCOMPARE(w.table()->horizontalHeader()->sortIndicatorSection(), missionColumn);
        for (int row = 0; row < 8; ++row) {
            w.model()->frameAt(row);
            QCOMPARE(proxy->index(row, missionColumn).data().toString(),
                     row < 4 ? QStringLiteral("OreSat0.5") : QStringLiteral("Meravok"));
        }
    }

    // The exports of a selection: each frame with its own fields, a beacon's by its
    // mission, the board's as ever; a CSV, with one header row, takes one satellite's.
    void exports_data()
    {
        QTest::addColumn<QByteArray>("frames"); // b: the board's, m: a beacon
        QTest::addColumn<bool>("jsonLines");
        QTest::addColumn<bool>("written");
        QTest::newRow("beacons, CSV") << QByteArray("mm") << false << true;
        QTest::newRow("beacons, JSON lines") << QByteArray("mm") << true << true;
        QTest::newRow("board, CSV") << QByteArray("bb") << false << true;
        QTest::newRow("mixed, JSON lines") << QByteArray("bmb") << true << true;
        QTest::newRow("mixed, CSV") << QByteArray("bm") << false << false;
    }

    void exports()
    {
        QFETCH(QByteArray, frames);
        QFETCH(bool, jsonLines);
        QFETCH(bool, written);
        StationOptions options;
        ExportWindow w(options);
        QSet<QByteArray> beaconTexts;
        for (int i = 0; i < frames.size(); ++i) {
            const bool beacon = frames.at(i) == 'm';
            const RawFrame raw = beacon ? beaconWithVbatt(7000 + i, i) : boardRaw(i);
            if (beacon)
                beaconTexts.insert(raw.text);
            w.receiveFrame(raw, QStringLiteral("localhost:8001"));
        }
        w.showIncoming();
        for (int row = 0; row < frames.size(); ++row)
            w.table()->selectionModel()->select(
                w.proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString path
            = m_dir.filePath(QStringLiteral("export-%1").arg(QTest::currentDataTag()));
        w.answers << path;
        QCOMPARE(w.exports().exportSelection(jsonLines), written);
        QCOMPARE(QFile::exists(path), written);
        if (!written) {
            QCOMPARE(w.warnings.size(), 1);
            return;
        }
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (jsonLines) {
            QByteArrayList lines = text.split('\n');
            QCOMPARE(lines.takeLast(), QByteArray());
            QCOMPARE(lines.size(), frames.size());
            for (const QByteArray &line : lines) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                const bool beacon = beaconTexts.contains(
                    o.value(QLatin1String("frame_hex")).toString().toLatin1());
                QCOMPARE(o.contains(QLatin1String("mission")), beacon);
                QCOMPARE(o.contains(QLatin1String("temperatures")), !beacon);
                if (beacon) {
                    QCOMPARE(o.value(QLatin1String("mission")).toString(),
                             QStringLiteral("oresat0_5"));
                    QVERIFY(o.value(QLatin1String("fields"))
                                .toObject()
                                .value(QLatin1String("pack_1_vbatt"))
                                .toInt()
                            >= 7000);
                }
            }
            return;
        }
        QByteArrayList rows = text.split('\n');
        QCOMPARE(rows.takeLast(), QByteArray());
        QCOMPARE(rows.size(), frames.size() + 1);
        const QByteArrayList header = rows.takeFirst().chopped(1).split(',');
        const bool beacons = frames.startsWith('m');
        QCOMPARE(header.contains("mission"), beacons);
        QCOMPARE(header.contains("sensor1_temperature_degC"), !beacons);
        for (const QByteArray &row : std::as_const(rows)) {
            const QByteArrayList cells = row.chopped(1).split(',');
            QCOMPARE(cells.size(), header.size());
            QCOMPARE(beaconTexts.contains(cells.last()), beacons);
            if (beacons)
                QVERIFY(cells.at(header.indexOf("pack_1_vbatt")).toInt() >= 7000);
        }
    }

    // Frames read back from an archive (the station's own, and one browsed): each by its
    // mission, the filter in the archive's read, the state panel from its newest frames.
    void archived_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("the station's archive") << true;
        QTest::newRow("an archive browsed") << false;
    }
    void archived()
    {
        QFETCH(bool, live);
        const QString path = m_dir.filePath(QStringLiteral("archive-%1.sqlite").arg(live));
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(path, &error), qPrintable(error));
            archive.setStation(QStringLiteral("F4TST"));
            for (int i = 0; i < 3; ++i) {
                archive.add(boardRaw(2 * i), QStringLiteral("pass.kiss"), 2 * i + 1);
                archive.add(i == 2 ? beaconWithVbatt(7700, 2 * i + 1) : beaconRaw(i, 2 * i + 1),
                            QStringLiteral("pass.kiss"), 2 * i + 2);
            }
            archive.commit();
            archive.close();
        }
        StationOptions options;
        options.station = QStringLiteral("F4TST");
        if (live)
            options.archive = path;
        StationWindow w(options);
        if (!live)
            QVERIFY(w.openArchive(path));
        QTRY_VERIFY(!w.isOpening());
        w.waitForPlot();
        QAbstractItemModel *proxy = w.proxy();
        const int missionColumn = FrameTableModel::ColumnCount;
        QTRY_COMPARE(proxy->rowCount(), 6);
        QTRY_COMPARE(proxy->index(0, missionColumn).data().toString(), QStringLiteral("OreSat0.5"));
        QCOMPARE(proxy->index(1, missionColumn).data().toString(), QStringLiteral("Meravok"));
        w.table()->setCurrentIndex(proxy->index(0, 0));
        QCOMPARE(w.frameView()->missionView()->fieldText(QStringLiteral("pack_1_vbatt")),
                 QStringLiteral("7700"));
        if (live)
            QCOMPARE(w.console()->statePanel()->model()->indexOf(vbatt).data().toString(),
                     QStringLiteral("7700"));

        // The chart of a mission's field and a board's, read back from the frames.
        w.plotPanel()->setPickedFields({vbatt, "sensor1_temperature_degC"});
        w.waitForPlot();
        QTRY_VERIFY(!w.plotPanel()->isLoading());
        const SeriesData &data = w.plotPanel()->data();
        QVERIFY2(data.error.isEmpty(), qPrintable(data.error));
        QCOMPARE(data.times.size(), 6);
        QCOMPARE(data.values.size(), 2);
        QVERIFY(std::isnan(data.values[0][0]));
        QCOMPARE(data.values[0][1], 8200.0);
        QCOMPARE(data.values[0][3], 7400.0);
        QCOMPARE(data.values[0][5], 7700.0);
        QVERIFY(!std::isnan(data.values[1][0]));
        QVERIFY(std::isnan(data.values[1][1]));
        // A mission's fields alone: only its frames are read.
        const SeriesData alone = w.shownStore()->seriesJob(FrameFilter(), {vbatt})();
        QVERIFY2(alone.error.isEmpty(), qPrintable(alone.error));
        QCOMPARE(alone.values.value(0), (QList<double> {8200, 7400, 7700}));

        FrameFilter filter;
        filter.mission = QStringLiteral("OreSat0.5");
        w.setFilter(filter);
        w.waitForPlot();
        QTRY_COMPARE(w.model()->totalRows(), qint64(3));
        for (int row = 0; row < 3; ++row)
            QTRY_COMPARE(proxy->index(row, missionColumn).data().toString(),
                         QStringLiteral("OreSat0.5"));
        filter.mission = StationMissions::boardName();
        w.setFilter(filter);
        w.waitForPlot();
        QTRY_COMPARE(w.model()->totalRows(), qint64(3));
        for (int row = 0; row < 3; ++row)
            QTRY_COMPARE(proxy->index(row, missionColumn).data().toString(),
                         QStringLiteral("Meravok"));
        // A satellite no mission names: nothing.
        filter.mission = QStringLiteral("NoSat");
        w.setFilter(filter);
        w.waitForPlot();
        QTRY_COMPARE(w.model()->totalRows(), qint64(0));
        // A status word of the board's reading: not a beacon's, whatever the archive
        // keeps of it.
        filter = FrameFilter();
        filter.status = statusWords(decodeFrame(beaconRaw(0, 0)).status).value(0);
        QVERIFY(!filter.status.isEmpty());
        w.setFilter(filter);
        w.waitForPlot();
        QTRY_VERIFY(w.model()->isIdle());
        QCOMPARE(w.model()->totalRows(), qint64(0));
        w.setFilter(FrameFilter());
        w.waitForPlot();
        QTRY_COMPARE(w.model()->totalRows(), qint64(6));

        // No order by mission on an archive: the rows and the header's indicator stay
        // as they were.
        QHeaderView *header = w.table()->horizontalHeader();
        QVERIFY(!w.model()->sortsBy(FrameTableModel::Mission));
        header->setSortIndicator(missionColumn, Qt::AscendingOrder);
        QCOMPARE(w.model()->sortColumn(), int(FrameTableModel::Time));
        QCOMPARE(header->sortIndicatorSection(), int(FrameTableModel::Time));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    // At 1600 by 1000 pixels, the board's frames and the beacons in the table: every
    // column, the mission's too, in view without scrolling sideways, and the state
    // panel's units in view beside their values.
    void layoutAt1600()
    {
        // As on a first start: no layout kept by the windows of the tests before.
        QSettings().remove(QStringLiteral("window"));
        StationOptions options;
        options.station = QStringLiteral("F4TST");
        StationWindow w(options);
        w.resize(1600, 1000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 4; ++i) {
            w.receiveFrame(boardRaw(2 * i), QStringLiteral("localhost:8001"));
            w.receiveFrame(beaconRaw(i % 3, 2 * i + 1), QStringLiteral("localhost:8001"));
        }
        w.showIncoming();
        w.waitForPlot();
        QTRY_COMPARE(w.proxy()->rowCount(), 8);
        QTableView *table = w.table();
        QVERIFY(!table->isColumnHidden(FrameTableModel::ColumnCount));
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        QTreeView *tree = w.console()->statePanel()->tree();
        QVERIFY(tree->isVisible());
        QHeaderView *header = tree->header();
        const int unitEnd = header->sectionViewportPosition(StatePanelModel::Unit)
            + header->sectionSize(StatePanelModel::Unit);
        QVERIFY2(unitEnd <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(unitEnd).arg(tree->viewport()->width())));
        QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);
    }

    // The frames the station receives live go into its archive with their mission's
    // values, as quendal-decode keeps them (the cut beacon with its parse error): read back
    // by quendal-decode with the mission, it writes the fields the archive kept.
    void liveValuesArchived()
    {
        const QString path = m_dir.filePath(QStringLiteral("live-values.sqlite"));
        {
            StationOptions options;
            options.station = QStringLiteral("F4TST");
            options.archive = path;
            StationWindow w(options);
            QTRY_VERIFY(!w.isOpening());
            w.receiveFrame(boardRaw(0), QStringLiteral("localhost:8001"));
            w.receiveFrame(beaconRaw(0, 1), QStringLiteral("localhost:8001"));
            w.receiveFrame(beaconWithVbatt(7700, 2), QStringLiteral("localhost:8001"));
            w.receiveFrame(rawOf(beacons().value(0).left(40), 3), QStringLiteral("localhost:8001"));
            w.showIncoming();
            QTRY_COMPARE(w.model()->totalRows(), qint64(4));
        }
        QMap<QByteArray, QJsonObject> kept;
        QStringList errors;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("live-values"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral(
                "SELECT f.frame_hex, v.field_values, coalesce(v.parse_error, ''), m.name FROM "
                "mission_values v JOIN frames f ON f.id = v.frame_id JOIN missions m ON m.id = "
                "v.mission_id ORDER BY f.id")));
            while (query.next()) {
                QCOMPARE(query.value(3).toString(), QStringLiteral("oresat0_5"));
                kept.insert(query.value(0).toByteArray(),
                            QJsonDocument::fromJson(query.value(1).toByteArray()).object());
                errors << query.value(2).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-values"));
        QCOMPARE(kept.size(), 3);
        QCOMPARE(errors.count(QString()), 2);
        QCOMPARE(kept.value(beaconWithVbatt(7700, 2).text).value("pack_1_vbatt").toInt(), 7700);

        // Browsed again, the status filter takes each beacon by its parse as kept.
        {
            StationOptions options;
            options.station = QStringLiteral("F4TST");
            StationWindow w(options);
            QVERIFY(w.openArchive(path));
            QTRY_VERIFY(!w.isOpening());
            w.waitForPlot();
            QTRY_COMPARE(w.model()->totalRows(), qint64(4));
            const QList<QPair<QString, qint64>> statuses {{QStringLiteral("ok"), 3},
                                                          {QStringLiteral("parse-error"), 1}};
            for (const auto &[status, rows] : statuses) {
                FrameFilter filter;
                filter.status = status;
                w.setFilter(filter);
                w.waitForPlot();
                QTRY_VERIFY(w.model()->isIdle());
                QCOMPARE(w.model()->totalRows(), rows);
            }
        }

        QProcess decode;
        decode.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE),
                     {QStringLiteral("--mission"), QStringLiteral(EXAMPLE_MISSION),
                      QStringLiteral("-f"), QStringLiteral("jsonl"),
                      QStringLiteral("--from-archive"), path});
        QVERIFY(decode.waitForFinished(30000));
        QCOMPARE(decode.exitCode(), 0);
        int lines = 0;
        const QMap<QByteArray, QJsonObject> written
            = fixtures::missionFields(decode.readAllStandardOutput(), &lines);
        // Every frame read back by the mission (the board's too, as --mission asks).
        QCOMPARE(lines, 4);
        QCOMPARE(written.size(), 4);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QCOMPARE(written.value(it.key()), it.value());
    }

    // With no mission loaded (--missions none, or none installed) the window is the
    // board's as it always was: no mission column, no mission box, every frame the
    // board's. Last: the missions are not set again after it.
    void boardAlone()
    {
        {
            StationOptions options;
            StationWindow w(options);
            QVERIFY(!w.table()->isColumnHidden(FrameTableModel::ColumnCount));
            QVERIFY(w.filterBar()
                        ->findChild<QWidget *>(QStringLiteral("filterMission"))
                        ->isVisibleTo(w.filterBar()));
        }
        StationMissions::setMissions({});
        StationOptions options;
        StationWindow w(options);
        QVERIFY(w.table()->isColumnHidden(FrameTableModel::ColumnCount));
        QVERIFY(!w.filterBar()
                     ->findChild<QWidget *>(QStringLiteral("filterMission"))
                     ->isVisibleTo(w.filterBar()));
        QVERIFY(!StationMissions::frameOf(decodeFrame(beaconRaw(0, 0))));
        const DecodedFrame board = decodeFrame(boardRaw(0));
        const Field *field = findField("sensor1_temperature_degC");
        QCOMPARE(columnValue(board, field->name), field->measurement(board.measurements));
    }
};

QTEST_MAIN(TestMissionStation)
#include "tst_missionstation.moc"
