// SPDX-License-Identifier: GPL-3.0-or-later
// The pass console over a shared archive and the window around it: the state panel filled
// from the archive and from other stations' frames, the alarm log between two windows and
// across a restart (SQLite, and a throw-away PostgreSQL cluster where it can be made), the
// keyboard through every part of the window, and the docks' sizes across restarts.
#include "alarmlist.h"
#include "alarmlog.h"
#include "alarmpanel.h"
#include "archive.h"
#include "decodedframe.h"
#include "fieldlimits.h"
#include "filterbar.h"
#include "framestore.h"
#include "frameview.h"
#include "passconsole.h"
#include "postgresserver.h"
#include "statepanel.h"
#include "statepanelmodel.h"
#include "stationactivity.h"
#include "stationtest.h"
#include "stationwindow.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSqlDatabase>
#include <QTableView>
#include <QtTest>

namespace {

const char *const vsh1 = "lm124_exp1_vsh1_V";

// The sample frame, its reception time to be set.
RawFrame rawOf(int i)
{
    return stationtest::sampleFrame(qint64(i) * 1000);
}

} // namespace

class TestConsoleArchive : public QObject
{
    Q_OBJECT

    stationtest::Settings m_dir;
    int m_serial = 0;
    PostgresServer m_postgres;
    QString m_postgresMissing;

    // The receptions of `station` at `times`, committed to the archive at `path`.
    static void writeReceptions(const QString &path, const QString &station,
                                const QList<qint64> &times)
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        archive.setStation(station);
        for (int i = 0; i < times.size(); ++i) {
            RawFrame raw = rawOf(i);
            raw.receptionMs = times.at(i);
            archive.add(raw, QStringLiteral("link"), i + 1);
        }
        QVERIFY(archive.commit());
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.init()); }

    // At start the state panel shows the archive's newest frames, whichever station heard
    // them, with their true ages and the station beside each value; the pass is the run
    // without a gap. The frames another station writes after that move it too.
    void consoleFromArchive_data()
    {
        QTest::addColumn<QString>("followed"); // empty: every station
        QTest::addColumn<QString>("heardBy"); // of the values shown at start
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("afterwards"); // once F3CCC writes a frame

        QTest::newRow("every station")
            << QString() << QStringLiteral("F2BBB")
            << QStringLiteral("Passage en cours : 6 trame(s)") << QStringLiteral("F3CCC");
        QTest::newRow("one station")
            << QStringLiteral("F1AAA") << QStringLiteral("F1AAA")
            << QStringLiteral("Passage en cours : 3 trame(s)") << QStringLiteral("F1AAA");
    }
    void consoleFromArchive()
    {
        QFETCH(QString, followed);
        QFETCH(QString, heardBy);
        QFETCH(QString, pass);
        QFETCH(QString, afterwards);
        const QString path = m_dir.filePath(QStringLiteral("console-%1.sqlite").arg(++m_serial));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto write = [&path](const QString &station, const QList<qint64> &times) {
            writeReceptions(path, station, times);
        };
        // F1AAA heard an earlier pass, then three frames of this one; F2BBB the newest.
        write(QStringLiteral("F1AAA"),
              {now - 7200000, now - 7199000, now - 60000, now - 59000, now - 58000});
        write(QStringLiteral("F2BBB"), {now - 50000, now - 40000, now - 30000});
        QSettings().setValue(QStringLiteral("console/station"), followed);
        StationOptions options;
        options.archive = path;
        options.station = QStringLiteral("F9ZZZ");
        StationWindow w(options);
        w.waitForPlot();
        StatePanel *panel = w.console()->statePanel();
        QCOMPARE(panel->followedStation(), followed);
        const QModelIndex value = panel->model()->indexOf(vsh1);
        QCOMPARE(value.siblingAtColumn(StatePanelModel::Station).data().toString(), heardBy);
        const qint64 newest = heardBy == QLatin1String("F2BBB") ? now - 30000 : now - 58000;
        const QString age = value.siblingAtColumn(StatePanelModel::Age).data().toString();
        // The frame's own age, however long the window took to open.
        const qint64 ageS = (QDateTime::currentMSecsSinceEpoch() - newest) / 1000;
        QVERIFY2(age == QStringLiteral("%1 s").arg(ageS)
                     || age == QStringLiteral("%1 s").arg(ageS - 1),
                 qPrintable(age));
        QCOMPARE(panel->passText(), pass);
        // The Stations list counts the passes the same way.
        QCOMPARE(w.stationActivity()->rowCount(), 2);
        QCOMPARE(
            w.stationActivity()->index(0, StationActivityModel::PassFrames).data().toLongLong(), 3);

        write(QStringLiteral("F3CCC"), {now});
        QTRY_COMPARE(value.siblingAtColumn(StatePanelModel::Station).data().toString(), afterwards);
        QSettings().remove(QStringLiteral("console/station"));
    }

    // The frames of the last minute at start are the archive's, another station's a little
    // behind in time among them, with those heard since.
    void rateFromArchive_data()
    {
        QTest::addColumn<QString>("followed"); // empty: every station
        QTest::addColumn<QString>("atStart");
        QTest::addColumn<QString>("afterwards"); // once F3CCC writes a frame

        QTest::newRow("every station") << QString() << QStringLiteral("5 trame(s) par minute")
                                       << QStringLiteral("6 trame(s) par minute");
        QTest::newRow("one station")
            << QStringLiteral("F1AAA") << QStringLiteral("3 trame(s) par minute")
            << QStringLiteral("3 trame(s) par minute");
    }
    void rateFromArchive()
    {
        QFETCH(QString, followed);
        QFETCH(QString, atStart);
        QFETCH(QString, afterwards);
        const QString path = m_dir.filePath(QStringLiteral("rate-%1.sqlite").arg(++m_serial));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto write = [&path](const QString &station, const QList<qint64> &times) {
            writeReceptions(path, station, times);
        };
        // Five minutes ago, then three frames of the last minute; F2BBB's in between.
        write(QStringLiteral("F1AAA"), {now - 300000, now - 40000, now - 30000, now - 20000});
        write(QStringLiteral("F2BBB"), {now - 35000, now - 25000});
        QSettings().setValue(QStringLiteral("console/station"), followed);
        StationOptions options;
        options.archive = path;
        options.station = QStringLiteral("F9ZZZ");
        StationWindow w(options);
        w.waitForPlot();
        StatePanel *panel = w.console()->statePanel();
        QTRY_COMPARE(panel->rateText(), atStart);
        write(QStringLiteral("F3CCC"), {now});
        QTRY_COMPARE(w.stationActivity()->rowCount(), 3);
        QTRY_COMPARE(panel->rateText(), afterwards);
        QSettings().remove(QStringLiteral("console/station"));
    }

    // The alarm log in the archive: what one window raises, another on the same archive
    // shows; what the other acknowledges, the first shows acknowledged; and the next
    // window on the archive starts with both.
    void alarmLog_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }
    void alarmLog()
    {
        QFETCH(bool, postgres);
        QString path = m_dir.filePath(QStringLiteral("alarms-%1.sqlite").arg(++m_serial));
        if (postgres) {
            if (!m_postgres.running() && m_postgresMissing.isEmpty()
                && !m_postgres.start(&m_postgresMissing) && m_postgresMissing.isEmpty())
                m_postgresMissing = QStringLiteral("PostgreSQL did not start");
            if (!m_postgres.running())
                QSKIP(qPrintable(m_postgresMissing));
            QVERIFY(m_postgres.reset());
            path = m_postgres.target();
        }
        const double sample = columnValue(decodeFrame(rawOf(0)), vsh1);
        const QString bounds = QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_high = %1\n"
                                              "min_frames = 1\n")
                                   .arg(sample - 0.001);
        const auto window = [&](const QString &station) {
            StationOptions options;
            options.archive = path;
            options.station = station;
            auto w = std::make_unique<StationWindow>(options);
            QString message;
            [&] {
                QVERIFY(w->console()->limits()->setText(bounds, &message));
            }();
            w->waitForPlot();
            return w;
        };
        {
            auto a = window(QStringLiteral("F1AAA"));
            auto b = window(QStringLiteral("F2BBB"));
            RawFrame raw = rawOf(0);
            raw.receptionMs = QDateTime::currentMSecsSinceEpoch();
            a->receiveFrame(raw, QStringLiteral("link"));
            a->showIncoming();
            QCOMPARE(a->console()->alarms()->rowCount(), 1);
            QTRY_COMPARE(b->console()->alarms()->rowCount(), 1);
            QCOMPARE(b->console()->alarms()->alarmAt(0).station, QStringLiteral("F1AAA"));
            b->console()->alarmPanel()->table()->setCurrentIndex(
                b->console()->alarms()->index(0, 0));
            b->console()->alarmPanel()->acknowledgeSelected();
            QVERIFY(b->console()->alarms()->alarmAt(0).acknowledged);
            QTRY_VERIFY(a->console()->alarms()->alarmAt(0).acknowledged);
            QVERIFY2(
                a->console()->alarms()->alarmAt(0).acknowledgedBy.endsWith(QLatin1String("F2BBB")),
                qPrintable(a->console()->alarms()->alarmAt(0).acknowledgedBy));
            a->close();
            b->close();
        }
        // A restart: the alarm as it was left, from the log.
        auto c = window(QStringLiteral("F1AAA"));
        QCOMPARE(c->console()->alarms()->rowCount(), 1);
        const Alarm &alarm = c->console()->alarms()->alarmAt(0);
        QVERIFY(alarm.active);
        QVERIFY(alarm.acknowledged);
        QCOMPARE(alarm.field->name, QByteArray(vsh1));
        c->close();
        // The log itself: raised once per station that judged the frame, acknowledged once.
        Archive archive;
        QString error;
        QVERIFY(archive.open(path, &error, Archive::Access::ReadOnly));
        const QList<AlarmEvent> events = AlarmLog::read(
            QSqlDatabase::database(archive.connectionName(), false), 0, 100, false, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(
            std::count_if(events.cbegin(), events.cend(),
                          [](const AlarmEvent &e) { return e.kind == AlarmEvent::Acknowledged; }),
            1);
        QCOMPARE(events.constFirst().kind, AlarmEvent::Raised);
        QCOMPARE(events.constFirst().station, QStringLiteral("F1AAA"));
    }

    // The keyboard through the window: Tab from the table reaches every control and leaves
    // each table and list; Ctrl+Tab and Ctrl+Shift+Tab go from part to part; a dock's
    // shortcut shows it and puts the focus in it.
    void keyboard()
    {
        StationOptions options;
        StationWindow w(options);
        stationtest::showAt(w, QSize(1280, 800));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.table()->setFocus();
        QStringList reached;
        for (int i = 0; i < 120; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (!focus->objectName().isEmpty() && !reached.contains(focus->objectName()))
                reached << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (const char *name : {"frameTable", "filterCallsign", "filterStation", "report", "hex",
                                 "stationsTable", "stateStation", "stateTree", "alarmTable",
                                 "acknowledgeAlarm", "acknowledgeAllAlarms", "editLimits"})
            QVERIFY2(reached.contains(QLatin1String(name)),
                     qPrintable(QStringLiteral("%1 not reached: %2")
                                    .arg(QLatin1String(name), reached.join(u' '))));

        const auto dockOfFocus = [&w]() -> QString {
            for (QWidget *f = QApplication::focusWidget(); f; f = f->parentWidget()) {
                if (qobject_cast<QDockWidget *>(f))
                    return f->objectName();
                if (f == w.centralWidget())
                    return QStringLiteral("central");
            }
            return QString();
        };
        w.table()->setFocus();
        QStringList parts;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            parts << dockOfFocus();
        }
        QCOMPARE(parts,
                 QStringList({QStringLiteral("stationsDock"), QStringLiteral("stateDock"),
                              QStringLiteral("alarmDock"), QStringLiteral("central")}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dockOfFocus(), QStringLiteral("alarmDock"));

        // Hidden or not, the shortcut shows its dock and puts the focus in it.
        w.table()->setFocus();
        w.console()->alarmDock()->hide();
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.console()->alarmDock()->isVisible());
        QCOMPARE(dockOfFocus(), QStringLiteral("alarmDock"));
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.console()->alarmDock()->isVisible());
        QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dockOfFocus(), QStringLiteral("stateDock"));
        w.close();
        QSettings().remove(QStringLiteral("window"));
    }

    // Every station that heard the selected frame is shown whole in the frame view, its
    // lines all there, at 1280x800 as at first start.
    void heardByWhole_data()
    {
        QTest::addColumn<int>("stations");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("five") << 5;
    }
    void heardByWhole()
    {
        QFETCH(int, stations);
        QSettings().remove(QStringLiteral("window"));
        StationOptions options;
        StationWindow w(options);
        stationtest::showAt(w, QSize(1280, 800));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const RawFrame raw = rawOf(0);
        w.frameView()->showFrame({raw, QStringLiteral("F4AAA"), QStringLiteral("link"), 1});
        QList<FrameHearing> hearings;
        for (int i = 0; i < stations; ++i)
            hearings.append(
                {QStringLiteral("F%1ABC-%2").arg(i + 1).arg(i + 10), raw.receptionMs + i * 10, 1});
        w.frameView()->showHearings(hearings);
        QCoreApplication::processEvents();
        auto *heardBy = w.frameView()->findChild<QLabel *>(QStringLiteral("heardBy"));
        QVERIFY(heardBy && heardBy->isVisible());
        QVERIFY2(heardBy->height() >= heardBy->heightForWidth(heardBy->width()),
                 qPrintable(QStringLiteral("%1 px for %2")
                                .arg(heardBy->height())
                                .arg(heardBy->heightForWidth(heardBy->width()))));
        w.close();
        QSettings().remove(QStringLiteral("window"));
    }

    // The docks as the operator left them, across restarts; at 1280x800 a first start shows
    // the values' columns and five alarm lines; a long message never widens the window.
    void dockSizes()
    {
        QSettings().remove(QStringLiteral("window"));
        StationOptions options;
        QList<QSize> sizes;
        for (int start = 0; start < 4; ++start) {
            StationWindow w(options);
            stationtest::showAt(w, start == 0 ? QSize(1280, 800) : QSize());
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCoreApplication::processEvents();
            QDockWidget *state = w.console()->stateDock();
            QDockWidget *alarms = w.console()->alarmDock();
            if (start == 0) {
                QCOMPARE(w.size(), QSize(1280, 800));
                QVERIFY(state->width() >= w.console()->statePanel()->minimumWidth());
                QTableView *table = w.console()->alarmPanel()->table();
                QVERIFY2(table->viewport()->height()
                             >= 5 * table->verticalHeader()->defaultSectionSize(),
                         qPrintable(QString::number(table->viewport()->height())));
                // A date that cannot be read: said, elided, the window as wide as it was.
                auto *since = w.findChild<QLineEdit *>(QStringLiteral("filterSince"));
                QVERIFY(since);
                since->setText(QStringLiteral("not a date at all, and a long one to say so, "
                                              "longer than the window's room for it"));
                w.filterBar()->applyNow();
                QCoreApplication::processEvents();
                QCOMPARE(w.width(), 1280);
                // ... and read whole: as wide as the bar, its lines all shown.
                auto *problem = w.findChild<QLabel *>(QStringLiteral("filterProblem"));
                QVERIFY(problem && problem->isVisible());
                QVERIFY2(problem->width() >= w.filterBar()->width() * 9 / 10,
                         qPrintable(QStringLiteral("%1 of %2")
                                        .arg(problem->width())
                                        .arg(w.filterBar()->width())));
                QVERIFY(problem->height() >= problem->heightForWidth(problem->width()));
                since->clear();
                w.filterBar()->applyNow();
                w.resizeDocks({state}, {430}, Qt::Horizontal);
                w.resizeDocks({alarms}, {250}, Qt::Vertical);
                QCoreApplication::processEvents();
            }
            sizes << QSize(state->width(), alarms->height());
            w.close();
        }
        for (int start = 1; start < sizes.size(); ++start)
            QCOMPARE(sizes.at(start), sizes.at(0));
        QSettings().remove(QStringLiteral("window"));
    }
};

QTEST_MAIN(TestConsoleArchive)
#include "tst_consolearchive.moc"
