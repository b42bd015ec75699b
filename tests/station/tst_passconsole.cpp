// SPDX-License-Identifier: GPL-3.0-or-later
// What the operator watches during a pass: the limits file (good and bad texts), the
// levels of values against it, the alarms raised and acknowledged, and the state panel's
// values and ages over a scripted pass played on a clock of the test's own.
#include "alarmlist.h"
#include "alarmpanel.h"
#include "archive.h"
#include "fieldcatalogue.h"
#include "fieldlimits.h"
#include "fieldtext.h"
#include "followmode.h"
#include "frametablemodel.h"
#include "limitsdialog.h"
#include "passconsole.h"
#include "plotpanel.h"
#include "statepanel.h"
#include "statepanelmodel.h"
#include "stationactivity.h"
#include "stationstate.h"
#include "stationtest.h"
#include "stationwindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>

namespace {

constexpr qint64 t0 = 1765700000000; // 2025-12-14T08:13:20Z

const char *const vsh1 = "lm124_exp1_vsh1_V";
const char *const temp1 = "sensor1_temperature_degC";

// A decoded frame whose measurements are all 0 but the ones given.
DecodedFrame frameWith(const QList<QPair<const char *, double>> &values)
{
    DecodedFrame d;
    std::memset(&d.measurements, 0, sizeof d.measurements);
    for (const auto &[column, value] : values) {
        const Field *f = findField(column);
        if (f->temperature >= 0)
            d.measurements.temperatures[f->temperature] = value;
        else
            d.measurements.values[f->block][int(f->component)][int(f->key)] = value;
    }
    return d;
}

LiveFrame liveWith(const QList<QPair<const char *, double>> &values)
{
    return {StoredFrame(), frameWith(values)};
}

const QString goodText = QStringLiteral("# limits\n"
                                        "[lm124_exp1_vsh1_V]\n"
                                        "warn_low = 4.5\n"
                                        "warn_high = 5.2\n"
                                        "alarm_low = 4\n"
                                        "alarm_high = 5.5\n"
                                        "\n"
                                        "; the first sensor\n"
                                        "[sensor1_temperature_degC]\n"
                                        "alarm_high = 60\n");

// The sample frame, heard at t0 + i seconds: its first LM124 VSH1 value is the sample's.
RawFrame rawOf(int i)
{
    return stationtest::sampleFrame(t0 + qint64(i) * 1000);
}

} // namespace

class TestPassConsole : public QObject
{
    Q_OBJECT

    stationtest::Settings m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.init()); }

    // A bad file names its line and field, and leaves the limits applied before as they
    // were.
    void limitsFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: accepted

        QTest::newRow("good file") << goodText << QString();
        QTest::newRow("empty file") << QString() << QString();
        QTest::newRow("the README's example")
            << QStringLiteral("# the first sensor's temperature\n[sensor1_temperature_degC]\n"
                              "warn_high = 40\nalarm_high = 55\nalarm_low = -20\n\n"
                              "[lm124_exp1_vsh1_V]\nwarn_low = 3.3\nwarn_high = 3.6\n")
            << QString();
        QTest::newRow("the template") << Limits::templateText() << QString();
        QTest::newRow("comments and blank lines only")
            << QStringLiteral("# nothing\n\n; yet\n") << QString();
        QTest::newRow("spaces around names and values")
            << QStringLiteral("[ lm139_exp2_iccp_A ]\n  warn_high=1e-3  \n") << QString();
        QTest::newRow("negative bounds")
            << QStringLiteral("[sensor2_temperature_degC]\nalarm_low=-40\nwarn_low=-20.5\n")
            << QString();
        QTest::newRow("unknown field")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low=1\n[lm124_exp3_vsh1_V]\n")
            << QStringLiteral("ligne 3 : lm124_exp3_vsh1_V n'est pas un champ mesuré");
        QTest::newRow("field that is not measured")
            << QStringLiteral("[status]\n")
            << QStringLiteral("ligne 1 : status n'est pas un champ mesuré");
        QTest::newRow("unknown key")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_lo = 1\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : clé inconnue warn_lo");
        QTest::newRow("decimal comma")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low = 4,5\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : warn_low = « 4,5 » n'est pas un "
                              "nombre");
        QTest::newRow("empty value") << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low =\n")
                                     << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : "
                                                       "warn_low n'a pas de valeur");
        QTest::newRow("infinity") << QStringLiteral("[lm124_exp1_vsh1_V]\nalarm_high = inf\n")
                                  << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : alarm_high "
                                                    "= « inf » n'est pas un nombre");
        QTest::newRow("key before any section")
            << QStringLiteral("warn_low = 1\n")
            << QStringLiteral("ligne 1 : warn_low avant toute section [champ]");
        QTest::newRow("field twice")
            << QStringLiteral("[lm124_exp1_vsh1_V]\n[lm124_exp1_vsh1_V]\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] est déjà donné");
        QTest::newRow("key twice")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low=1\nwarn_low=2\n")
            << QStringLiteral("ligne 3 : [lm124_exp1_vsh1_V] : warn_low est déjà donné");
        QTest::newRow("unclosed section")
            << QStringLiteral("[lm124_exp1_vsh1_V\n") << QStringLiteral("ligne 1 : « ] » manque");
        QTest::newRow("line without equals sign")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low 1\n")
            << QStringLiteral("ligne 2 : « clé = valeur » ou « [champ] » attendu");
        QTest::newRow("warning bounds crossed")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low=5\nwarn_high=5\n")
            << QStringLiteral("ligne 1 : [lm124_exp1_vsh1_V] : warn_low doit être inférieur "
                              "à warn_high");
        QTest::newRow("alarm inside the warning, last section")
            << QStringLiteral("[sensor1_mean_degC]\n[lm124_exp1_vsh1_V]\nwarn_high=5\n"
                              "alarm_high=4.9\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : warn_high doit être inférieur "
                              "à alarm_high");
        QTest::newRow("deadband, minimum frames and defaults") << QStringLiteral(
            "[defaults]\ndeadband_percent = 1.5\nmin_frames = 5\n"
            "[lm124_exp1_vsh1_V]\nwarn_high = 5\ndeadband = 0.1\nmin_frames = 2\n")
                                                               << QString();
        QTest::newRow("minimum frames not a count")
            << QStringLiteral("[lm124_exp1_vsh1_V]\nmin_frames = 0\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : min_frames = « 0 » n'est pas un "
                              "nombre de trames");
        QTest::newRow("negative deadband")
            << QStringLiteral("[lm124_exp1_vsh1_V]\ndeadband = -1\n")
            << QStringLiteral("ligne 2 : [lm124_exp1_vsh1_V] : deadband ne peut être négatif");
        QTest::newRow("unknown default")
            << QStringLiteral("[defaults]\ndeadband = 1\n")
            << QStringLiteral("ligne 2 : [defaults] : clé inconnue deadband");
        QTest::newRow("alarm low above warning low, then another section")
            << QStringLiteral(
                   "[lm124_exp1_vsh1_V]\nwarn_low=4\nalarm_low=4.5\n[sensor1_mean_degC]\n")
            << QStringLiteral("ligne 1 : [lm124_exp1_vsh1_V] : alarm_low doit être inférieur à "
                              "warn_low");
    }
    void limitsFile()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        Limits limits;
        QString message;
        const QString before = QStringLiteral("[lm139_exp1_vsl1_V]\nwarn_low = 1\n");
        QVERIFY(limits.setText(before, &message));
        QSignalSpy changed(&limits, &Limits::changed);

        const bool ok = limits.setText(text, &message);
        QCOMPARE(ok, error.isEmpty());
        if (ok) {
            QCOMPARE(limits.text(), text);
            QCOMPARE(changed.size(), 1);
            QVERIFY(!limits.forField(QStringLiteral("lm139_exp1_vsl1_V")));
        } else {
            QVERIFY2(message.startsWith(error), qPrintable(message));
            // Nothing of the bad file applied: the limits before stay, whole.
            QCOMPARE(changed.size(), 0);
            QCOMPARE(limits.text(), before);
            QCOMPARE(limits.entries().size(), 1);
            QCOMPARE(limits.forField(QStringLiteral("lm139_exp1_vsl1_V"))->warnLow, 1.0);
        }
    }

    void goodFileRead()
    {
        Limits limits;
        QString message;
        QVERIFY(limits.setText(goodText, &message));
        const std::optional<FieldLimits> v = limits.forField(QString::fromLatin1(vsh1));
        QVERIFY(v);
        QCOMPARE(v->warnLow, 4.5);
        QCOMPARE(v->warnHigh, 5.2);
        QCOMPARE(v->alarmLow, 4.0);
        QCOMPARE(v->alarmHigh, 5.5);
        const std::optional<FieldLimits> t = limits.forField(QString::fromLatin1(temp1));
        QVERIFY(t && !t->warnLow && !t->warnHigh && !t->alarmLow);
        QCOMPARE(t->alarmHigh, 60.0);
        QVERIFY(!limits.forField(QStringLiteral("lm124_exp1_vsh2_V")));
        QVERIFY(!limits.forField(QStringLiteral("no_such_field")));
    }

    // The file on disk: missing means none; a bad one is refused with its path; the
    // editor saves a good text and keeps a bad one open with the message.
    void limitsOnDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("conf/limits.ini"));
        Limits limits;
        QString message;
        QVERIFY(limits.load(path, &message));
        QVERIFY(limits.isEmpty());

        LimitsDialog dialog(&limits, path);
        QVERIFY(dialog.editor()->toPlainText().contains(QLatin1String("warn_low")));
        dialog.editor()->setPlainText(QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low = x\n"));
        QVERIFY(!dialog.apply());
        QVERIFY(dialog.errorText().contains(QLatin1String("ligne 2")));
        QCOMPARE(dialog.editor()->textCursor().blockNumber(), 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(limits.isEmpty());

        dialog.editor()->setPlainText(goodText);
        QVERIFY(dialog.apply());
        QVERIFY(QFile::exists(path));
        Limits reread;
        QVERIFY(reread.load(path, &message));
        QCOMPARE(reread.text(), goodText);
        QCOMPARE(reread.entries().size(), 2);

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[lm124_exp1_vsh1_V]\nalarm_high = high\n");
        file.close();
        QVERIFY(!reread.load(path, &message));
        QVERIFY2(message.contains(QLatin1String("limits.ini, ligne 2")), qPrintable(message));
        QCOMPARE(reread.entries().size(), 2);
    }

    // Values on a bound are within it; beyond both, the alarm bound is the one named.
    void levels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("high");
        // Bounds: alarm 4 .. warn 4.5 .. warn 5.2 .. alarm 5.5
        QTest::newRow("within") << 5.0 << int(LimitLevel::Normal) << 0.0 << false;
        QTest::newRow("on the warning high bound")
            << 5.2 << int(LimitLevel::Normal) << 0.0 << false;
        QTest::newRow("above warning") << 5.3 << int(LimitLevel::Warning) << 5.2 << true;
        QTest::newRow("on the alarm high bound") << 5.5 << int(LimitLevel::Warning) << 5.2 << true;
        QTest::newRow("above alarm") << 7.0 << int(LimitLevel::Alarm) << 5.5 << true;
        QTest::newRow("below warning") << 4.2 << int(LimitLevel::Warning) << 4.5 << false;
        QTest::newRow("below alarm") << -1.0 << int(LimitLevel::Alarm) << 4.0 << false;
        QTest::newRow("not a number") << qQNaN() << int(LimitLevel::Normal) << 0.0 << false;
    }
    void levels()
    {
        QFETCH(double, value);
        QFETCH(int, level);
        QFETCH(double, limit);
        QFETCH(bool, high);
        Limits limits;
        QString message;
        QVERIFY(limits.setText(goodText, &message));
        const LimitCrossing c = limits.check(*findField(vsh1), value);
        QCOMPARE(int(c.level), level);
        QCOMPARE(c.limit, limit);
        QCOMPARE(c.high, high);
        QCOMPARE(int(limits.worstLevel(frameWith({{vsh1, value}}))), level);
    }

    // An alarm is raised when a field goes beyond a bound or to a worse one, and stays
    // listed until acknowledged.
    // Values as the panel and the alarms write them: an SI prefix for currents and
    // voltages, the unit's symbol for temperatures.
    void valueText_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("a current in nA") << "lm124_exp1_iccp_A" << 2.36833e-07 << "236.8 nA";
        QTest::newRow("a current in µA") << "lm124_exp1_iccp_A" << 2.36833e-06 << "2.368 µA";
        QTest::newRow("a negative current") << "lm124_exp1_iccp_A" << -0.00025 << "-250 µA";
        QTest::newRow("a current in mA") << "lm124_exp1_iccp_A" << 1.5e-3 << "1.5 mA";
        QTest::newRow("no current") << "lm124_exp1_iccp_A" << 0.0 << "0 A";
        QTest::newRow("volts") << "lm124_exp1_vsh1_V" << 5.0123 << "5.012 V";
        QTest::newRow("just under a unit") << "lm124_exp1_vsh1_V" << 0.99996 << "1 V";
        QTest::newRow("degrees") << "sensor1_temperature_degC" << 32.5 << "32.5 °C";
    }
    void valueText()
    {
        QFETCH(QString, column);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FieldText::value(*findField(column.toLatin1()), value), text);
    }

    // The editor lists every measured field with its unit and the bounds applied; choosing
    // one goes to its section, or adds one that the file takes.
    void limitsEditor()
    {
        Limits limits;
        QString message;
        QVERIFY(limits.setText(goodText, &message));
        const QString path = m_dir.filePath(QStringLiteral("editor/limits.ini"));
        LimitsDialog dialog(&limits, path);
        QTreeWidget *list = dialog.fieldList();
        QCOMPARE(list->topLevelItemCount(), int(StationState::fields().size()));
        QTreeWidgetItem *vsh = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(vsh1))
                vsh = list->topLevelItem(i);
        }
        QVERIFY(vsh);
        QCOMPARE(vsh->text(0), QStringLiteral("LM124 exp1 vsh1"));
        QCOMPARE(vsh->text(1), QStringLiteral("V"));
        QCOMPARE(vsh->text(2), QStringLiteral("4.5 V – 5.2 V"));
        QCOMPARE(vsh->text(3), QStringLiteral("4 V – 5.5 V"));
        QCOMPARE(vsh->text(5), QStringLiteral("3"));
        dialog.goToField(QStringLiteral("sensor2_temperature_degC"));
        QVERIFY(dialog.editor()->toPlainText().contains(
            QStringLiteral("[sensor2_temperature_degC]\n# Température sensor2 temperature, °C")));
        dialog.editor()->insertPlainText(QStringLiteral("alarm_high = 70\n"));
        QVERIFY2(dialog.apply(), qPrintable(dialog.errorText()));
        QCOMPARE(limits.forField(QStringLiteral("sensor2_temperature_degC"))->alarmHigh, 70.0);
        QCOMPARE(limits.forField(QString::fromLatin1(vsh1))->warnHigh, 5.2);
    }

    // The alarms' state machine over a field's values, one frame each: the lines left
    // (level, bound, frames, state, worst value) and the events written for the log.
    void alarms_data()
    {
        QTest::addColumn<QString>("settings"); // of [lm124_exp1_vsh1_V], after its bounds
        QTest::addColumn<QList<double>>("values"); // of lm124_exp1_vsh1_V, one per frame
        QTest::addColumn<QStringList>("listed"); // newest first
        QTest::addColumn<QStringList>("events");

        const QString once = QStringLiteral("min_frames = 1\ndeadband = 0\n");
        QTest::newRow("always within")
            << QString() << QList<double> {5, 5.1, 4.6} << QStringList() << QStringList();
        // The defaults: three frames in a row, 2 % of the bound (0.104 V) to clear.
        QTest::newRow("noise around a bound raises one alarm")
            << QString()
            << QList<double> {5.21, 5.19, 5.22, 5.23, 5.21, 5.18, 5.25, 5.19, 5.22, 5.15, 5.24}
            << QStringList {QStringLiteral("alerte > 5.2 V, 6, active, 5.25 V")}
            << QStringList {QStringLiteral("raised")};
        QTest::newRow("too few frames in a row raise nothing")
            << QString() << QList<double> {5.3, 5.3, 5.0, 5.3, 5.3, 5.0} << QStringList()
            << QStringList();
        QTest::newRow("cleared only back within by the deadband")
            << QStringLiteral("min_frames = 1\ndeadband = 0.1\n")
            << QList<double> {5.3, 5.15, 5.3, 5.09}
            << QStringList {QStringLiteral("alerte > 5.2 V, 2, terminée, 5.3 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("cleared")};
        QTest::newRow("beyond again before acknowledged: the same line")
            << once << QList<double> {5.3, 5.0, 5.4}
            << QStringList {QStringLiteral("alerte > 5.2 V, 2, active, 5.4 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("cleared"),
                            QStringLiteral("raised")};
        QTest::newRow("worse by more than the deadband")
            << QStringLiteral("min_frames = 1\ndeadband = 0.05\n")
            << QList<double> {5.3, 5.32, 5.42, 5.41}
            << QStringList {QStringLiteral("alerte > 5.2 V, 4, active, 5.42 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("worsened")};
        QTest::newRow("warning then alarm")
            << once << QList<double> {5.3, 5.6}
            << QStringList {QStringLiteral("alarme > 5.5 V, 1, active, 5.6 V"),
                            QStringLiteral("alerte > 5.2 V, 2, active, 5.6 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("raised"),
                            QStringLiteral("worsened")};
        QTest::newRow("straight to the alarm level: no warning as well")
            << once << QList<double> {5.6, 5.7}
            << QStringList {QStringLiteral("alarme > 5.5 V, 2, active, 5.7 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("worsened")};
        QTest::newRow("below the low bound")
            << once << QList<double> {3.9, 5}
            << QStringList {QStringLiteral("alarme < 4 V, 1, terminée, 3.9 V")}
            << QStringList {QStringLiteral("raised"), QStringLiteral("cleared")};
    }
    void alarms()
    {
        QFETCH(QString, settings);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, events);
        Limits limits;
        QString message;
        QVERIFY2(limits.setText(QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_low = 4.5\n"
                                               "warn_high = 5.2\nalarm_low = 4\n"
                                               "alarm_high = 5.5\n")
                                    + settings,
                                &message),
                 qPrintable(message));
        AlarmList alarms(&limits);
        QSignalSpy raised(&alarms, &AlarmList::raised);
        QStringList written;
        connect(&alarms, &AlarmList::eventOccurred, this,
                [&written](const AlarmEvent &e) { written << AlarmLog::kindText(e.kind); });
        for (int i = 0; i < values.size(); ++i)
            alarms.check(frameWith({{vsh1, values.at(i)}, {temp1, 20}}), t0 + i * 1000,
                         QStringLiteral("F4KXY"));
        QStringList got;
        for (int row = 0; row < alarms.rowCount(); ++row) {
            const auto cell = [&](int column) {
                return alarms.index(row, column).data().toString();
            };
            got << QStringLiteral("%1 %2, %3, %4, %5")
                       .arg(cell(AlarmList::Level), cell(AlarmList::Limit), cell(AlarmList::Frames),
                            cell(AlarmList::State), cell(AlarmList::Value));
            // The catalogue's name, and who heard it.
            QCOMPARE(cell(AlarmList::FieldName), QStringLiteral("LM124 exp1 vsh1"));
            QCOMPARE(cell(AlarmList::Station), QStringLiteral("F4KXY"));
        }
        QCOMPARE(got, listed);
        QCOMPARE(written, events);
        QCOMPARE(raised.size(), events.count(QStringLiteral("raised")));
        if (listed.isEmpty())
            return;
        const QString time = alarms.index(0, AlarmList::Time).data().toString();
        QVERIFY2(time.startsWith(QLatin1String("2025-12-14 08:13:2")), qPrintable(time));
        QVERIFY(alarms.index(0, AlarmList::Time)
                    .data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(QLatin1String("UTC")));
    }

    // Acknowledged: an active alarm stays, marked, until it clears; a cleared one goes.
    // Each acknowledgement is an event with who and when.
    void acknowledge()
    {
        Limits limits;
        QString message;
        QVERIFY(limits.setText(QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_high = 5.2\n"
                                              "min_frames = 1\ndeadband = 0\n"
                                              "[sensor1_temperature_degC]\nwarn_high = 40\n"
                                              "min_frames = 1\n"),
                               &message));
        AlarmList alarms(&limits);
        QList<AlarmEvent> written;
        connect(&alarms, &AlarmList::eventOccurred, this,
                [&written](const AlarmEvent &e) { written << e; });
        alarms.check(frameWith({{vsh1, 5.3}, {temp1, 45}}), t0);
        QCOMPARE(alarms.rowCount(), 2);
        alarms.check(frameWith({{vsh1, 5.0}, {temp1, 45}}), t0 + 1000); // vsh1 cleared
        const int cleared = alarms.alarmAt(0).active ? 1 : 0;
        QCOMPARE(alarms.alarmAt(cleared).field->name, QByteArray(vsh1));
        alarms.acknowledge(cleared, QStringLiteral("op@F4KXY"), t0 + 2000);
        QCOMPARE(alarms.rowCount(), 1);
        QCOMPARE(written.constLast().kind, AlarmEvent::Acknowledged);
        QCOMPARE(written.constLast().operatorName, QStringLiteral("op@F4KXY"));
        QCOMPARE(written.constLast().atMs, t0 + 2000);
        alarms.acknowledge(0, QStringLiteral("op@F4KXY"), t0 + 3000);
        QCOMPARE(alarms.rowCount(), 1);
        QCOMPARE(alarms.index(0, AlarmList::State).data().toString(),
                 QStringLiteral("active, acquittée par op@F4KXY"));
        alarms.check(frameWith({{vsh1, 5.0}, {temp1, 20}}), t0 + 4000);
        QCOMPARE(alarms.rowCount(), 0);
        // The same events applied to another list (another station, the next run) give
        // the same lines at each step.
        AlarmList other(&limits);
        for (const AlarmEvent &e : std::as_const(written))
            other.apply(e);
        QCOMPARE(other.rowCount(), 0);
        other.apply(written.at(0));
        QCOMPARE(other.rowCount(), 1);
        QCOMPARE(other.index(0, AlarmList::State).data().toString(), QStringLiteral("active"));
    }

    // The state panel over a scripted pass: frames at given seconds, read at a given
    // second.
    void statePanel_data()
    {
        QTest::addColumn<QList<int>>("arrivals"); // seconds after t0; the value is the index
        QTest::addColumn<int>("readAt"); // seconds after t0
        QTest::addColumn<QString>("lastFrame");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("value"); // of lm124_exp1_vsh1_V
        QTest::addColumn<QString>("age");

        QTest::newRow("no frame") << QList<int>() << 0 << QStringLiteral("Dernière trame : aucune")
                                  << QStringLiteral("0 trame(s) par minute")
                                  << QStringLiteral("Passage : aucune trame") << QStringLiteral("—")
                                  << QString();
        QTest::newRow("one frame, 4 s later")
            << QList<int> {0} << 4 << QStringLiteral("Dernière trame : il y a 4 s")
            << QStringLiteral("1 trame(s) par minute")
            << QStringLiteral("Passage en cours : 1 trame(s)") << QStringLiteral("0")
            << QStringLiteral("4 s");
        QTest::newRow("ten frames a second apart")
            << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 9
            << QStringLiteral("Dernière trame : il y a 0 s")
            << QStringLiteral("10 trame(s) par minute")
            << QStringLiteral("Passage en cours : 10 trame(s)") << QStringLiteral("9")
            << QStringLiteral("0 s");
        QTest::newRow("the minute slides")
            << QList<int> {0, 30, 59, 61} << 90 << QStringLiteral("Dernière trame : il y a 29 s")
            << QStringLiteral("2 trame(s) par minute")
            << QStringLiteral("Passage en cours : 4 trame(s)") << QStringLiteral("3")
            << QStringLiteral("29 s");
        QTest::newRow("a gap of 10 min keeps the pass")
            << QList<int> {0, 600} << 601 << QStringLiteral("Dernière trame : il y a 1 s")
            << QStringLiteral("1 trame(s) par minute")
            << QStringLiteral("Passage en cours : 2 trame(s)") << QStringLiteral("1")
            << QStringLiteral("1 s");
        QTest::newRow("a longer gap starts a new pass")
            << QList<int> {0, 10, 611, 612} << 700
            << QStringLiteral("Dernière trame : il y a 1 min 28 s")
            << QStringLiteral("0 trame(s) par minute")
            << QStringLiteral("Passage en cours : 2 trame(s)") << QStringLiteral("3")
            << QStringLiteral("1 min 28 s");
        QTest::newRow("the pass has ended") << QList<int> {0, 1, 2} << 2 + 601
                                            << QStringLiteral("Dernière trame : il y a 10 min 01 s")
                                            << QStringLiteral("0 trame(s) par minute")
                                            << QStringLiteral("Passage terminé : 3 trame(s)")
                                            << QStringLiteral("2") << QStringLiteral("10 min 01 s");
        QTest::newRow("hours") << QList<int> {0} << 3 * 3600 + 65
                               << QStringLiteral("Dernière trame : il y a 3 h 01 min")
                               << QStringLiteral("0 trame(s) par minute")
                               << QStringLiteral("Passage terminé : 1 trame(s)")
                               << QStringLiteral("0") << QStringLiteral("3 h 01 min");
    }
    void statePanel()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(int, readAt);
        QFETCH(QString, lastFrame);
        QFETCH(QString, rate);
        QFETCH(QString, pass);
        QFETCH(QString, value);
        QFETCH(QString, age);
        Limits limits;
        StatePanel panel(&limits);
        qint64 now = t0;
        panel.setClock([&now] { return now; });
        for (int i = 0; i < arrivals.size(); ++i) {
            now = t0 + arrivals.at(i) * 1000;
            panel.addFrames({liveWith({{vsh1, double(i)}, {temp1, 20.5}})});
        }
        now = t0 + readAt * 1000;
        panel.refresh();
        QCOMPARE(panel.lastFrameText(), lastFrame);
        QCOMPARE(panel.rateText(), rate);
        QCOMPARE(panel.passText(), pass);
        const QModelIndex cell = panel.model()->indexOf(vsh1);
        QVERIFY(cell.isValid());
        QCOMPARE(cell.data().toString(), value);
        QCOMPARE(cell.siblingAtColumn(StatePanelModel::Unit).data().toString(),
                 QStringLiteral("V"));
        QCOMPARE(cell.siblingAtColumn(StatePanelModel::Age).data().toString(), age);
        QCOMPARE(cell.siblingAtColumn(StatePanelModel::Name).data().toString(),
                 QStringLiteral("vsh1"));
        QCOMPARE(cell.parent().data().toString(), QStringLiteral("LM124 exp1"));
        // A screen reader reads the value with its name, unit and age.
        const QString spoken = cell.data(Qt::AccessibleTextRole).toString();
        if (arrivals.isEmpty())
            QCOMPARE(spoken, QStringLiteral("LM124 exp1 vsh1 : aucune valeur"));
        else
            QCOMPARE(spoken, QStringLiteral("LM124 exp1 vsh1 : %1 V, il y a %2").arg(value, age));
    }

    // Frames of two stations whose times interleave, or come late: each within the minute
    // counts once in it, as in the pass.
    void minuteOfSeveralStations_data()
    {
        QTest::addColumn<QList<int>>("heard"); // seconds after t0, in the order they come
        QTest::addColumn<int>("readAt");
        QTest::addColumn<int>("perMinute");
        QTest::addColumn<int>("pass");

        QTest::newRow("in order") << QList<int> {0, 1, 2} << 2 << 3 << 3;
        QTest::newRow("a station behind the other")
            << QList<int> {10, 5, 11, 6, 12, 7} << 12 << 6 << 6;
        QTest::newRow("late by more than a minute") << QList<int> {70, 5} << 70 << 1 << 2;
        QTest::newRow("the minute slides past a late frame")
            << QList<int> {10, 5, 11} << 66 << 2 << 3;
    }
    void minuteOfSeveralStations()
    {
        QFETCH(QList<int>, heard);
        QFETCH(int, readAt);
        QFETCH(int, perMinute);
        QFETCH(int, pass);
        StationState state;
        for (int i = 0; i < heard.size(); ++i)
            state.addFrame(frameWith({{vsh1, 5.0}}), t0 + heard.at(i) * 1000,
                           i % 2 ? QStringLiteral("F5BBB") : QStringLiteral("F4AAA"));
        QCOMPARE(state.framesPerMinute(t0 + readAt * 1000), perMinute);
        QCOMPARE(state.passFrames(), qint64(pass));
        QCOMPARE(state.lastFrameMs(), t0 + *std::max_element(heard.cbegin(), heard.cend()) * 1000);
    }

    // Every measured field of the catalogue has its row, grouped as the catalogue
    // groups them, the two temperatures among them.
    void stateRows()
    {
        Limits limits;
        StatePanel panel(&limits);
        StatePanelModel *model = panel.model();
        QStringList groups;
        int rows = 0;
        for (int g = 0; g < model->rowCount(); ++g) {
            groups << model->index(g, 0).data().toString();
            rows += model->rowCount(model->index(g, 0));
        }
        QCOMPARE(groups,
                 QStringList({QStringLiteral("Température sensor1"),
                              QStringLiteral("Température sensor2"), QStringLiteral("LM124 exp1"),
                              QStringLiteral("LM124 exp2"), QStringLiteral("LM139 exp1"),
                              QStringLiteral("LM139 exp2")}));
        int measured = 0;
        for (const Field &field : fieldCatalogue())
            measured += field.isMeasurement();
        QCOMPARE(rows, measured);
        QCOMPARE(model->indexOf(temp1).parent().data().toString(),
                 QStringLiteral("Température sensor1"));
        QCOMPARE(model->indexOf(temp1).siblingAtColumn(StatePanelModel::Unit).data().toString(),
                 QStringLiteral("°C"));
    }

    // A value beyond a bound colours its cell and says so to a screen reader; a frame
    // that cannot be read leaves the values as they were.
    void stateLevels()
    {
        Limits limits;
        QString message;
        QVERIFY(limits.setText(goodText, &message));
        StatePanel panel(&limits);
        qint64 now = t0;
        panel.setClock([&now] { return now; });
        panel.addFrames({liveWith({{vsh1, 5.7}, {temp1, 20}})});
        const QModelIndex cell = panel.model()->indexOf(vsh1);
        QCOMPARE(cell.data(StatePanelModel::LevelRole).toInt(), int(LimitLevel::Alarm));
        QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(),
                 Limits::colour(LimitLevel::Alarm));
        QVERIFY(cell.data(Qt::AccessibleTextRole).toString().endsWith(QLatin1String(", alarme")));
        QCOMPARE(panel.model()->indexOf(temp1).data(StatePanelModel::LevelRole).toInt(),
                 int(LimitLevel::Normal));

        LiveFrame bad = liveWith({{vsh1, 99}});
        bad.decoded.status = ShortFrame;
        now += 5000;
        panel.addFrames({bad});
        QCOMPARE(cell.data().toString(), QStringLiteral("5.7"));
        QCOMPARE(cell.siblingAtColumn(StatePanelModel::Age).data().toString(),
                 QStringLiteral("5 s"));
        QCOMPARE(panel.state().frames(), 2);

        // New bounds judge the value shown again.
        QVERIFY(limits.setText(QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_high = 5.6\n"), &message));
        QCOMPARE(cell.data(StatePanelModel::LevelRole).toInt(), int(LimitLevel::Warning));
    }

    // The live window: the state panel and the alarms take the live feed's batches, and
    // the table's rows take their frame's level.
    void liveWindow()
    {
        StationOptions options;
        StationWindow w(options);
        PassConsole *console = w.console();
        qint64 now = t0;
        console->setClock([&now] { return now; });
        const double sample = columnValue(decodeFrame(rawOf(0)), vsh1);
        QString message;
        QVERIFY(console->limits()->setText(
            QStringLiteral("[lm124_exp1_vsh1_V]\nwarn_high = %1\n").arg(sample - 0.001), &message));
        for (int i = 0; i < 3; ++i)
            w.receiveFrame(rawOf(i), QStringLiteral("localhost:8001"));
        w.showIncoming();
        now += 7000;
        console->statePanel()->refresh();
        // The age of the frame's reception (t0 + 2 s), not of its arrival.
        QCOMPARE(console->statePanel()->lastFrameText(),
                 QStringLiteral("Dernière trame : il y a 5 s"));
        QCOMPARE(console->statePanel()->passText(),
                 QStringLiteral("Passage en cours : 3 trame(s)"));
        QCOMPARE(console->statePanel()->linkText(), QStringLiteral("Liaison : Non connecté"));
        const QModelIndex cell = console->statePanel()->model()->indexOf(vsh1);
        QCOMPARE(cell.data().toString(), FieldText::valueParts(*findField(vsh1), sample).first);
        QCOMPARE(cell.data(StatePanelModel::LevelRole).toInt(), int(LimitLevel::Warning));
        // One alarm for the field that stayed beyond its bound, raised by the third frame
        // in a row (the default), at its time.
        QCOMPARE(console->alarms()->rowCount(), 1);
        QCOMPARE(console->alarms()->alarmAt(0).timeMs, t0 + 2000);
        QCOMPARE(console->alarms()->alarmAt(0).frames, 3);
        for (int row = 0; row < w.model()->rowCount(); ++row)
            QCOMPARE(w.model()->index(row, 0).data(FrameTableModel::LevelRole).toInt(),
                     int(LimitLevel::Warning));
        // Limits taken away: the rows are read again, within.
        QVERIFY(console->limits()->setText(QString(), &message));
        QCOMPARE(w.model()->index(0, 0).data(FrameTableModel::LevelRole).toInt(), 0);
        QVERIFY(!w.model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    }

    // The chart, the table's order, the splitter and the docks are as the last window
    // left them.
    void remembered()
    {
        StationOptions options;
        {
            StationWindow w(options);
            w.show();
            w.plotPanel()->setChoice(2);
            w.table()->sortByColumn(FrameTableModel::Time, Qt::AscendingOrder);
            w.console()->alarmPanel()->parentWidget()->hide();
            w.close();
        }
        StationWindow again(options);
        again.show();
        QCOMPARE(again.plotPanel()->choice(), 2);
        QCOMPARE(again.model()->sortOrder(), Qt::AscendingOrder);
        QVERIFY(!again.console()->alarmPanel()->parentWidget()->isVisible());
        QVERIFY(again.console()->statePanel()->parentWidget()->isVisible());
        // Back as a first start has them, for the tests after this one.
        again.plotPanel()->setChoice(0);
        again.table()->sortByColumn(FrameTableModel::Time, Qt::DescendingOrder);
        again.console()->alarmPanel()->parentWidget()->show();
        again.close();
    }

    // Follow mode: once the operator selects or scrolls, the view and the selection stay
    // on their frames while new ones come in on top, and the badge counts them.
    void follow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("following");
        QTest::newRow("untouched: follows") << QStringLiteral("none") << true;
        QTest::newRow("a frame selected") << QStringLiteral("select") << false;
        QTest::newRow("scrolled down") << QStringLiteral("scroll") << false;
        QTest::newRow("scrolled down and back up") << QStringLiteral("scroll back") << true;
        QTest::newRow("selected, then the badge clicked") << QStringLiteral("badge") << true;
    }
    void follow()
    {
        QFETCH(QString, action);
        QFETCH(bool, following);
        StationOptions options;
        StationWindow w(options);
        stationtest::showAt(w, QSize(1100, 700));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 200; ++i)
            w.receiveFrame(rawOf(i), QStringLiteral("localhost:8001"));
        w.showIncoming();
        QCoreApplication::processEvents();
        QTableView *table = w.table();
        FollowMode *follow = w.followMode();
        QVERIFY(follow->isFollowing());

        const auto positionAt = [&](int row) {
            return w.model()
                ->frameAt(w.proxy()->mapToSource(w.proxy()->index(row, 0)).row())
                .position;
        };
        if (action != QLatin1String("none") && action != QLatin1String("scroll back")) {
            if (action == QLatin1String("scroll"))
                table->verticalScrollBar()->setValue(40);
            else
                table->selectRow(50);
        }
        if (action == QLatin1String("scroll back")) {
            table->verticalScrollBar()->setValue(40);
            QVERIFY(!follow->isFollowing());
            table->verticalScrollBar()->setValue(0);
        }
        QCoreApplication::processEvents();
        const int topBefore = table->rowAt(0);
        const qint64 topFrame = positionAt(topBefore);
        const qint64 selectedFrame = action == QLatin1String("select") ? positionAt(50) : 0;

        for (int i = 200; i < 207; ++i)
            w.receiveFrame(rawOf(i), QStringLiteral("localhost:8001"));
        w.showIncoming();
        if (action == QLatin1String("badge")) {
            QVERIFY(follow->badge()->isVisible());
            follow->badge()->click();
        }
        QCoreApplication::processEvents();

        QCOMPARE(follow->isFollowing(), following);
        if (following) {
            // The newest frame in sight, nothing counted.
            QCOMPARE(table->rowAt(0), 0);
            QCOMPARE(positionAt(0), 207);
            QCOMPARE(follow->newFrames(), 0);
            QVERIFY(!follow->badge()->isVisible());
            return;
        }
        QCOMPARE(follow->newFrames(), 7);
        QVERIFY(follow->badge()->isVisible());
        QVERIFY(follow->badge()->text().contains(QLatin1String("7")));
        // The frame at the top of the view is still there.
        QCOMPARE(positionAt(table->rowAt(0)), topFrame);
        if (selectedFrame) {
            const QModelIndexList selected = table->selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(positionAt(selected.first().row()), selectedFrame);
        }
    }
};

QTEST_MAIN(TestPassConsole)
#include "tst_passconsole.moc"
