// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel and alarm docks, and their wiring to the limits.
#include "passconsole.h"

#include "alarmlist.h"
#include "alarmpanel.h"
#include "fieldcatalogue.h"
#include "fieldlimits.h"
#include "frametablemodel.h"
#include "limitsdialog.h"
#include "plotpanel.h"
#include "statepanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>

PassConsole::PassConsole(QMainWindow *window, FrameTableModel *table, const QString &limitsPath)
    : QObject(window), m_window(window), m_table(table), m_limitsPath(limitsPath),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_limits = new Limits(this);
    m_alarms = new AlarmList(m_limits, this);

    m_state = new StatePanel(m_limits, window);
    m_stateDock = new QDockWidget(tr("État de la carte"), window);
    m_stateDock->setObjectName(QStringLiteral("stateDock"));
    m_stateDock->setWidget(m_state);
    window->addDockWidget(Qt::RightDockWidgetArea, m_stateDock);

    m_alarmPanel = new AlarmPanel(m_alarms, window);
    m_alarmDock = new QDockWidget(tr("Alarmes"), window);
    m_alarmDock->setObjectName(QStringLiteral("alarmDock"));
    m_alarmDock->setWidget(m_alarmPanel);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_alarmDock);
    // The table keeps most of the room: a few alarm lines, a narrow column of values.
    const QFontMetrics metrics = window->fontMetrics();
    window->resizeDocks({m_alarmDock}, {11 * metrics.height()}, Qt::Vertical);
    window->resizeDocks({m_stateDock}, {metrics.horizontalAdvance(QStringLiteral("W")) * 26},
                        Qt::Horizontal);

    // Off unless the operator asked for it: a desktop that pops up a message for each
    // alarm is not what everyone wants during a pass.
    QCheckBox *notifyBox = m_alarmPanel->notifyBox();
    notifyBox->setChecked(QSettings().value(QStringLiteral("alarms/notify"), false).toBool());
    notifyBox->setEnabled(QSystemTrayIcon::isSystemTrayAvailable());
    if (!notifyBox->isEnabled())
        notifyBox->setToolTip(tr("Ce bureau n'a pas de zone de notification."));
    connect(notifyBox, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("alarms/notify"), on); });

    connect(m_alarms, &AlarmList::raised, this, &PassConsole::notify);
    connect(m_alarmPanel, &AlarmPanel::editLimitsRequested, this, &PassConsole::editLimits);
    // The table's rows take the worst level of their frame's values.
    table->setRowLevel(
        [this](const DecodedFrame &frame) { return int(m_limits->worstLevel(frame)); },
        [](int level) { return Limits::colour(LimitLevel(level)); });
    connect(m_limits, &Limits::changed, table, &FrameTableModel::reload);
    reloadLimits();
}

bool PassConsole::reloadLimits()
{
    QString error;
    const bool ok = m_limits->load(m_limitsPath, &error);
    showLimitsState(ok ? QString() : error);
    return ok;
}

void PassConsole::showLimitsState(const QString &error)
{
    if (!error.isEmpty()) {
        m_alarmPanel->setLimitsState(
            tr("Fichier de limites refusé, aucune limite appliquée : %1").arg(error), true);
        return;
    }
    const int fields = int(m_limits->entries().size());
    m_alarmPanel->setLimitsState(
        fields == 0 ? tr("Aucune limite (%1)").arg(QDir::toNativeSeparators(m_limitsPath))
                    : tr("%n champ(s) sous limites (%1)", nullptr, fields)
                          .arg(QDir::toNativeSeparators(m_limitsPath)),
        false);
}

void PassConsole::addFrames(const QList<LiveFrame> &frames)
{
    m_state->addFrames(frames);
    const qint64 now = m_clock();
    for (const LiveFrame &frame : frames)
        m_alarms->check(frame.decoded,
                        frame.stored.raw.hasReception ? frame.stored.raw.receptionMs : now);
}

void PassConsole::setLinkState(const QString &text)
{
    m_state->setLinkState(text);
}

void PassConsole::setClock(std::function<qint64()> clock)
{
    m_clock = clock;
    m_state->setClock(std::move(clock));
}

void PassConsole::addActions(QMenu *menu)
{
    QAction *state = m_stateDock->toggleViewAction();
    state->setText(tr("Panneau d'&état"));
    state->setShortcut(QKeySequence(tr("Ctrl+Shift+T")));
    menu->addAction(state);
    QAction *alarms = m_alarmDock->toggleViewAction();
    alarms->setText(tr("&Alarmes"));
    alarms->setShortcut(QKeySequence(tr("Ctrl+Shift+A")));
    menu->addAction(alarms);
    QAction *limits = menu->addAction(tr("&Limites…"));
    limits->setShortcut(QKeySequence(tr("Ctrl+Shift+L")));
    connect(limits, &QAction::triggered, this, &PassConsole::editLimits);
}

void PassConsole::editLimits()
{
    LimitsDialog dialog(m_limits, m_limitsPath, m_window);
    if (dialog.exec() == QDialog::Accepted)
        showLimitsState(QString());
}

void PassConsole::notify(const Alarm &alarm)
{
    if (!m_alarmPanel->notifyBox()->isChecked() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_window->windowIcon(), this);
        m_tray->setToolTip(m_window->windowTitle());
        m_tray->show();
    }
    m_tray->showMessage(alarm.crossing.level == LimitLevel::Alarm ? tr("Alarme") : tr("Alerte"),
                        AlarmList::describe(alarm),
                        alarm.crossing.level == LimitLevel::Alarm ? QSystemTrayIcon::Critical
                                                                  : QSystemTrayIcon::Warning);
}

void PassConsole::drawLimitsOn(PlotPanel *plots)
{
    const auto draw = [this, plots] {
        for (const Field *field : PlotChoices::chartable()) {
            const QString name = QString::fromLatin1(field->name);
            const std::optional<FieldLimits> l = m_limits->forField(name);
            plots->setLimitLines(name,
                                 l ? LimitLines {l->warnLow, l->warnHigh, l->alarmLow, l->alarmHigh}
                                   : LimitLines {});
        }
    };
    connect(m_limits, &Limits::changed, plots, draw);
    draw();
}
