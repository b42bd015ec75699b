// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel and alarm docks, and their wiring to the limits.
#include "passconsole.h"

#include "alarmjournal.h"
#include "alarmlist.h"
#include "alarmpanel.h"
#include "archivestart.h"
#include "dockfocus.h"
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
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTableView>

#include <algorithm>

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
    // The board's state takes the right side's whole height, the alarms the width below
    // the table.
    window->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    // At least the values' columns and five alarm lines, however small the window.
    const QFontMetrics metrics = window->fontMetrics();
    m_state->setMinimumWidth(
        metrics.horizontalAdvance(QStringLiteral("WW temperature -236.8 mA 59 min 59 s F4KXY-15"))
        + 4 * metrics.height());
    QTableView *alarmTable = m_alarmPanel->table();
    alarmTable->setMinimumHeight(alarmTable->horizontalHeader()->sizeHint().height()
                                 + 5 * alarmTable->verticalHeader()->defaultSectionSize()
                                 + alarmTable->horizontalScrollBar()->sizeHint().height()
                                 + 2 * alarmTable->frameWidth() + 2);
    defaultDockSizes();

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
    connect(m_alarms, &AlarmList::eventOccurred, this, [this](const AlarmEvent &event) {
        if (m_journal)
            m_journal->write(event);
    });
    connect(m_state, &StatePanel::followedStationChanged, this, [this](const QString &station) {
        QSettings().setValue(QStringLiteral("console/station"), station);
        refollow();
    });
    m_state->setFollowedStation(QSettings().value(QStringLiteral("console/station")).toString());
    connect(m_alarmPanel, &AlarmPanel::editLimitsRequested, this, &PassConsole::editLimits);
    m_alarmPanel->setOperator([this] { return operatorName(); }, [this] { return m_clock(); });
    // The table's rows take the worst level of their frame's values.
    table->setRowLevel(
        [this](const DecodedFrame &frame) { return int(m_limits->worstLevel(frame)); },
        [](int level) { return Limits::colour(LimitLevel(level)); });
    connect(m_limits, &Limits::changed, table, &FrameTableModel::reload);
    reloadLimits();
}

void PassConsole::defaultDockSizes()
{
    // The table keeps most of the room: a few alarm lines, a column of values.
    const QFontMetrics metrics = m_window->fontMetrics();
    m_window->resizeDocks({m_alarmDock}, {12 * metrics.height()}, Qt::Vertical);
    m_window->resizeDocks({m_stateDock}, {m_state->minimumWidth()}, Qt::Horizontal);
    // A few stations: the board's state takes the rest of the right side.
    if (auto *stations = m_window->findChild<QDockWidget *>(QStringLiteral("stationsDock")))
        m_window->resizeDocks({stations, m_stateDock}, {7 * metrics.height(), 10000}, Qt::Vertical);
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
    const qint64 now = m_clock();
    QHash<QString, qint64> newestOf;
    for (const LiveFrame &frame : frames) {
        const RawFrame &raw = frame.stored.raw;
        ++m_since[frame.stored.station];
        ++m_sinceAll;
        const qint64 heard = raw.hasReception ? raw.receptionMs : now;
        m_minuteOf[frame.stored.station].append(heard);
        qint64 &newestHeard = newestOf[frame.stored.station];
        newestHeard = qMax(newestHeard, heard);
        auto newest = m_newestOf.find(frame.stored.station);
        if (newest == m_newestOf.end())
            m_newestOf.insert(frame.stored.station, frame);
        else if (!raw.hasReception || raw.receptionMs >= newest->stored.raw.receptionMs)
            *newest = frame;
    }
    for (auto at = newestOf.cbegin(); at != newestOf.cend(); ++at) {
        QList<qint64> &times = m_minuteOf[at.key()];
        times.removeIf([older = at.value() - 60000](qint64 t) { return t <= older; });
    }
    m_state->addFrames(frames);
    for (const LiveFrame &frame : frames) {
        if (!m_state->follows(frame))
            continue;
        const RawFrame &raw = frame.stored.raw;
        const qint64 at = raw.hasReception ? raw.receptionMs : now;
        // Once each, in time: a frame another station heard too, or heard late, is not
        // counted twice against the bounds.
        if (at < m_judgedMs)
            continue;
        if (at > m_judgedMs) {
            m_judgedMs = at;
            m_judgedTexts.clear();
        }
        if (raw.hasReception && !m_judgedTexts.contains(raw.text)) {
            m_judgedTexts.insert(raw.text);
        } else if (raw.hasReception) {
            continue;
        }
        m_alarms->check(frame.decoded, at, frame.stored.station);
    }
}

void PassConsole::startFrom(const ArchiveStart &start, const QString &target)
{
    if (m_started)
        return;
    m_started = true;
    // The passes read next hold the frames up to the start's: count from here.
    m_since.clear();
    m_sinceAll = 0;
    m_minuteOf.clear();
    // The newest frames, with their true ages; the alarms come from the log, not from
    // these frames judged again.
    QList<LiveFrame> newest;
    for (const LiveFrame &frame : start.newest) {
        auto known = m_newestOf.find(frame.stored.station);
        if (known == m_newestOf.end())
            m_newestOf.insert(frame.stored.station, frame);
        else if (frame.stored.raw.receptionMs >= known->stored.raw.receptionMs)
            *known = frame;
        newest.append(frame);
    }
    for (const LiveFrame &frame : newest)
        m_judgedMs = qMax(m_judgedMs, frame.stored.raw.receptionMs);
    refollow();
    for (const AlarmEvent &event : start.events)
        m_alarms->apply(event);
    if (target.isEmpty())
        return;
    m_journal = new AlarmJournal(this);
    connect(m_journal, &AlarmJournal::eventsRead, this, [this](const QList<AlarmEvent> &events) {
        for (const AlarmEvent &event : events)
            m_alarms->apply(event);
    });
    m_journal->start(target, start.events.isEmpty() ? 0 : start.events.constLast().id);
}

void PassConsole::startPasses(const QList<ArchiveActivity> &stations, const ArchiveActivity &all)
{
    for (const ArchiveActivity &pass : stations) {
        m_passOf.insert(pass.station, pass);
        m_minuteOf[pass.station] << pass.lastMinuteMs;
        m_state->addStation(pass.station);
    }
    m_passOfAll = all;
    refollow();
}

void PassConsole::refollow()
{
    const QString followed = m_state->followedStation();
    StationState &state = m_state->state();
    const qint64 gap = state.passGap();
    state = StationState();
    state.setPassGap(gap);
    QList<LiveFrame> frames;
    for (const LiveFrame &frame : std::as_const(m_newestOf)) {
        if (followed.isEmpty() || frame.stored.station == followed)
            frames.append(frame);
    }
    std::sort(frames.begin(), frames.end(), [](const LiveFrame &a, const LiveFrame &b) {
        return a.stored.raw.receptionMs < b.stored.raw.receptionMs;
    });
    m_state->addFrames(frames);
    const ArchiveActivity pass = followed.isEmpty() ? m_passOfAll : m_passOf.value(followed);
    const qint64 since = followed.isEmpty() ? m_sinceAll : m_since.value(followed);
    if (pass.receptions > 0)
        state.startPass(pass.receptions + since, pass.lastMs);
    QList<qint64> minute;
    for (auto times = m_minuteOf.cbegin(); times != m_minuteOf.cend(); ++times) {
        if (followed.isEmpty() || times.key() == followed)
            minute << times.value();
    }
    state.setLastMinute(std::move(minute));
    m_state->refresh();
}

QString PassConsole::operatorName() const
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (m_station.isEmpty())
        return user;
    return user.isEmpty() ? m_station : user + u'@' + m_station;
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
    menu->addAction(state);
    QAction *alarms = m_alarmDock->toggleViewAction();
    alarms->setText(tr("&Alarmes"));
    menu->addAction(alarms);
    // The shortcuts show their dock and put the focus in it, hidden or not.
    QAction *toState = menu->addAction(tr("Aller au panneau d'é&tat"));
    toState->setShortcut(QKeySequence(tr("Ctrl+Shift+T")));
    connect(toState, &QAction::triggered, this, [this] { DockFocus::showAndFocus(m_stateDock); });
    QAction *toAlarms = menu->addAction(tr("Aller aux ala&rmes"));
    toAlarms->setShortcut(QKeySequence(tr("Ctrl+Shift+A")));
    connect(toAlarms, &QAction::triggered, this, [this] { DockFocus::showAndFocus(m_alarmDock); });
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
