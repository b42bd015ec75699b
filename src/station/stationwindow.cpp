// SPDX-License-Identifier: GPL-3.0-or-later
// The station window: its sources, stores, exports and status bar, wired together.
#include "stationwindow.h"

#include "archivefeed.h"
#include "archiveopening.h"
#include "archivestore.h"
#include "capturefile.h"
#include "dockfocus.h"
#include "fieldlimits.h"
#include "filterbar.h"
#include "followmode.h"
#include "forwardstatus.h"
#include "frameselection.h"
#include "frametablemodel.h"
#include "frametableview.h"
#include "frameview.h"
#include "imagesizedialog.h"
#include "livefeed.h"
#include "livesource.h"
#include "missioncolumnproxy.h"
#include "passconsole.h"
#include "plotpanel.h"
#include "quitsignals.h"
#include "sourcepanel.h"
#include "stationactivity.h"
#include "stationcentral.h"
#include "stationexports.h"
#include "stationforwarding.h"
#include "stationmenus.h"
#include "stationmissions.h"
#include "stationsdock.h"
#include "stationsettings.h"
#include "stationstatus.h"
#include "stationtable.h"
#include "windowlayout.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

StationWindow::StationWindow(const StationOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setWindowTitle(tr("Quendal Station"));
    setObjectName(QStringLiteral("stationWindow"));

    m_model = new FrameTableModel(this);
    m_feed = new LiveFeed(this);
    m_feed->setStation(m_options.station);
    connect(m_feed, &LiveFeed::framesArrived, this, &StationWindow::showFrames);
    connect(m_feed, &LiveFeed::storeFailed, this, [this](const QString &error) {
        statusBar()->showMessage(tr("Archive : %1").arg(error), 10000);
    });
    // The view's model: the table's order is the store's (sort() goes to the model).
    m_proxy = new MissionColumnProxy(this);
    m_proxy->setSourceModel(m_model);

    const StationCentral central = StationCentral::build(this, m_proxy);
    m_source = central.source;
    m_split = central.split;
    m_filterBar = central.filterBar;
    m_table = central.table;
    m_follow = central.follow;
    m_empty = central.empty;
    m_view = central.view;
    m_plots = central.plots;
    setCentralWidget(central.widget);
    m_link = new LiveSource(this);
    connect(m_link, &LiveSource::frameReceived, this, &StationWindow::receiveFrame);
    connect(m_link, &LiveSource::frameDropped, this,
            [this](const QString &what) { statusBar()->showMessage(what, 10000); });
    connect(m_link, &LiveSource::stateChanged, this, &StationWindow::setConnectionText);
    connect(m_source, &SourcePanel::startRequested, this, &StationWindow::startLink);
    connect(m_source, &SourcePanel::stopRequested, this, &StationWindow::stopLink);
    connect(m_filterBar, &FilterBar::filterChanged, this, &StationWindow::setFilter);
    m_plots->setStation(m_options.station);
    // An order the store cannot keep (the mission's on an archive) leaves the table as it
    // was: the header's indicator goes back to the order the rows have.
    QHeaderView *header = m_table->horizontalHeader();
    const auto showOrder = [this, header] {
        if (header->sortIndicatorSection() != m_model->sortColumn()
            || header->sortIndicatorOrder() != m_model->sortOrder())
            header->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    };
    connect(header, &QHeaderView::sortIndicatorChanged, this, showOrder);
    connect(m_model, &FrameTableModel::orderReset, this, showOrder);

    m_status = std::make_unique<StationStatus>(statusBar());
    // The exports ask through the dialogs below, which the tests replace.
    StationExports::Dialogs dialogs;
    dialogs.askSaveFileName
        = [this](const QString &title, const QString &suggested, const QString &filter) {
              return askSaveFileName(title, suggested, filter);
          };
    dialogs.askImageSize = [this](const QString &title, const QSize &suggested) {
        return askImageSize(title, suggested);
    };
    dialogs.showWarning = [this](const QString &title, const QString &text) {
        showWarning(title, text);
    };
    dialogs.clock = [this] {
        return readClock();
    };
    m_exports = std::make_unique<StationExports>(m_model, m_proxy, m_table, m_plots, statusBar(),
                                                 std::move(dialogs));

    // Other writers' frames, and the stations heard.
    m_archiveFeed = new ArchiveFeed(this);
    m_opening = new ArchiveOpening(this);
    connect(m_opening, &ArchiveOpening::started, this, &StationWindow::archiveStarted);
    connect(m_opening, &ArchiveOpening::passesRead, this, &StationWindow::passesRead);
    connect(m_archiveFeed, &ArchiveFeed::framesArrived, this, &StationWindow::showArchived);
    connect(m_archiveFeed, &ArchiveFeed::stateChanged, this,
            [this](const QString &text, bool problem) {
                m_status->setFollowText(text);
                if (problem)
                    statusBar()->showMessage(text, 10000);
            });
    // Another file at the archive's path: shown from its start, as if opened anew.
    connect(m_archiveFeed, &ArchiveFeed::archiveReplaced, this, [this](const QString &reason) {
        statusBar()->showMessage(tr("Archive rouverte : %1").arg(reason), 10000);
        if (m_shown)
            setShownStore(m_shown, m_shown->description());
    });
    m_model->setOwnStation(m_options.station);
    m_activity = new StationActivityModel(this);
    m_activity->setOwnStation(m_options.station);
    connect(this, &StationWindow::framesArrived, m_activity, &StationActivityModel::addFrames);
    addDockWidget(Qt::RightDockWidgetArea, makeStationsDock(m_activity, this));

    m_console = new PassConsole(this, m_model, Limits::defaultPath());
    m_console->setStation(m_options.station);
    m_console->drawLimitsOn(m_plots);
    StationMenus::build(this);

    m_selection = new FrameSelection(m_model, m_proxy, m_table, m_view, this);
    connect(m_plots, &PlotPanel::loadFailed, this, [this](const QString &error) {
        statusBar()->showMessage(tr("Graphique : %1").arg(error), 10000);
    });
    connect(m_model, &FrameTableModel::totalChanged, this, &StationWindow::updateStatus);
    connect(m_model, &FrameTableModel::readFailed, this, [this](const QString &reason) {
        // The archive's own state (a write problem) goes first.
        if (statusBar()->currentMessage().isEmpty())
            statusBar()->showMessage(reason, 10000);
    });

    // The station's own store: the archive, or memory when there is none.
    if (!m_options.archive.isEmpty()) {
        auto archive = std::make_unique<ArchiveFrameStore>();
        // Live frames are written within a second, on the archive's own thread, which also
        // opens it (and tries again while it cannot): the link starts at once. Its state
        // shows in the status bar (a problem until the next message).
        // The writer may end after the window (it finishes its last commit): its reports
        // are then dropped.
        archive->openLive(
            m_options.archive, m_options.station, 1000, m_options.busyTimeoutMs,
            [window = QPointer<StationWindow>(this)](const QString &line, bool problem) {
                if (!window)
                    return;
                QString text = line;
                text.remove(QRegularExpression(QStringLiteral("^archive: ")));
                window->statusBar()->showMessage(tr("Archive : %1").arg(text), problem ? 0 : 10000);
            });
        m_liveStore = std::move(archive);
    }
    if (!m_liveStore)
        m_liveStore = std::make_unique<MemoryFrameStore>();
    // Each live frame is also forwarded when the settings say so; a child, so that it ends
    // after the live store has committed its last frames.
    m_forwarding = new StationForwarding(m_options.archive, m_options.station, this);
    if (auto *archive = dynamic_cast<ArchiveFrameStore *>(m_liveStore.get()))
        m_forwarding->setArchiveReady([archive] { return archive->isWriterOpen(); });
    statusBar()->addPermanentWidget(m_forwarding->statusWidget());
    QString forwardError;
    m_forwarding->apply(m_options.forward, &forwardError); // the status bar says why not
    m_feed->setStore(m_liveStore.get());
    setConnectionText(tr("Non connecté"));
    WindowLayout::restore(this, m_split, m_table, m_plots);
    DockFocus::installCycle(this);
    showLiveStore();
}

StationWindow::~StationWindow()
{
    // The link goes before the stores it feeds: the source, a child, outlives the members.
    disconnect(m_link, nullptr, this, nullptr);
    m_link->stop();
}

QString StationWindow::defaultArchivePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/archive.sqlite");
}

void StationWindow::askCapture()
{
    const QString path = askOpenFileName(tr("Ouvrir une capture"),
                                         tr("Captures (*.kiss *.txt *.hex *.log);;Tous (*)"));
    if (!path.isEmpty())
        openCapture(path);
}

void StationWindow::askArchive()
{
    const QString path = askOpenFileName(tr("Ouvrir une archive"),
                                         tr("Archives SQLite (*.sqlite *.db);;Tous (*)"));
    if (!path.isEmpty())
        openArchive(path);
}

void StationWindow::setShownStore(FrameStore *store, const QString &title)
{
    // The frames waiting to be shown go where they belong before the table reads again
    // (the new read has them).
    showIncoming();
    m_shown = store;
    m_selection->setStore(store);
    m_opening->cancel();
    m_view->clear();
    setWindowTitle(title.isEmpty() ? tr("Quendal Station") : tr("%1 — Quendal Station").arg(title));
    loadPlot();
    auto *archive = dynamic_cast<ArchiveFrameStore *>(store);
    if (!archive) {
        m_model->setStore(store);
        follow(store, -1);
        updateStatus();
        return;
    }
    // What the archive holds as it opens is read off the window's thread: however large it
    // is, the window is drawn at once. The table reads what the archive held up to the
    // highest id read there; what others write after it comes through the feed.
    m_opening->open(archive->target(),
                    store == m_liveStore.get() ? archive->writerOpening()
                                               : std::function<bool()>());
    m_archiveFeed->stop();
    m_model->setStore(nullptr);
    updateStatus();
}

void StationWindow::archiveStarted(const ArchiveStart &start)
{
    auto *archive = static_cast<ArchiveFrameStore *>(m_shown); // the one being opened
    if (start.highest < 0) {
        // Not readable yet (not made yet, the server out of reach): the table shows what is
        // received meanwhile, and the feed waits for an id the table's read agrees on.
        // Started from whatever is highest once the watcher can read, it would step over
        // what was committed in between.
        if (m_model->store() != archive)
            m_model->setStore(archive);
        m_archiveFeed->setUnreadable(archive->target(), start.error);
        updateStatus();
        m_opening->retry(archive->target(), startRetryMs);
        return;
    }
    m_model->setStore(archive);
    follow(archive, start.highest);
    if (m_shown == m_liveStore.get())
        m_console->startFrom(start, archive->target());
    updateStatus();
    m_opening->readPasses(archive->target(), start.highest, StationActivityModel::passGapMs);
}

void StationWindow::passesRead(const ArchivePasses &passes)
{
    QList<std::tuple<QString, qint64, qint64>> rows;
    for (const ArchiveActivity &a : passes.stations)
        rows.append({a.station, a.receptions, a.lastMs});
    m_activity->addPasses(rows);
    if (m_shown == m_liveStore.get())
        m_console->startPasses(passes.stations, passes.all);
}

void StationWindow::restoreLastSource()
{
    const StationSettings::LastSource last = StationSettings::lastSource();
    if (last.kind == QLatin1String("tcp") || last.kind == QLatin1String("serial"))
        startLink(last.kind == QLatin1String("tcp"));
    else if (last.kind == QLatin1String("capture"))
        openCapture(last.where);
    else if (last.kind == QLatin1String("archive"))
        openArchive(last.where);
}

void StationWindow::showLiveStore()
{
    m_browseStore.reset();
    setShownStore(m_liveStore.get(), m_liveStore->description());
}

bool StationWindow::openCapture(const QString &path, bool wait)
{
    auto *watcher = new QFutureWatcher<CaptureResult>(this);
    connect(watcher, &QFutureWatcher<CaptureResult>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const CaptureResult result = watcher->result();
        if (!result.error.isEmpty()) {
            showWarning(tr("Ouvrir une capture"),
                        tr("%1 n'a pas pu être lu : %2").arg(path, result.error));
            return;
        }
        const QString input = QFileInfo(path).fileName();
        auto store = captureStore(result.frames, m_options.station, input);
        FrameStore *shown = store.get();
        m_browseStore = std::move(store);
        setShownStore(shown, QDir::toNativeSeparators(path));
        statusBar()->showMessage(
            tr("%1 : %n trame(s)", nullptr, int(result.frames.size())).arg(input), 10000);
    });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [path] {
        yieldToWindow();
        return readCapture(path);
    }));
    StationSettings::rememberCapture(path);
    if (wait) {
        watcher->waitForFinished();
        QCoreApplication::sendPostedEvents(watcher);
        QCoreApplication::processEvents();
    }
    return true;
}

bool StationWindow::openArchive(const QString &target)
{
    auto store = std::make_unique<ArchiveFrameStore>();
    QString error;
    if (!store->open(target, &error)) {
        showWarning(tr("Ouvrir une archive"),
                    tr("L'archive %1 n'a pas pu être ouverte : %2")
                        .arg(maskedArchiveTarget(target), error));
        return false;
    }
    FrameStore *shown = store.get();
    m_browseStore = std::move(store);
    setShownStore(shown, maskedArchiveTarget(target));
    StationSettings::rememberArchive(target);
    return true;
}

void StationWindow::receiveFrame(const RawFrame &raw, const QString &input)
{
    m_feed->receive(raw, input);
    m_forwarding->add(raw);
}

void StationWindow::showIncoming()
{
    m_feed->flush();
}

qint64 StationWindow::framesReceived() const
{
    return m_feed->received();
}

void StationWindow::showFrames(const QList<LiveFrame> &frames)
{
    StationMissions::decodeAll(frames);
    m_console->addFrames(frames);
    if (m_shown == m_liveStore.get()) {
        const qint64 before = m_model->totalRows();
        m_model->framesAppended(frames);
        const qint64 after = m_model->totalRows();
        m_follow->framesArrived(before >= 0 && after >= 0 ? int(after - before)
                                                          : int(frames.size()));
        for (const LiveFrame &frame : frames)
            m_plots->appendFrame(frame);
    }
    emit framesArrived(frames);
    m_status->setLastFrame(frames.constLast(), false);
    updateStatus();
}

void StationWindow::follow(FrameStore *store, qint64 after)
{
    auto *archive = dynamic_cast<ArchiveFrameStore *>(store);
    m_activity->reset({});
    if (!archive) {
        m_archiveFeed->stop();
        return;
    }
    // The passes up to `after` are read next (readPasses()); each frame after it comes once
    // through the feed.
    // The frames this window writes are shown as received, not again once read back:
    // known by the ids the writer gave them, in the live archive only.
    m_archiveFeed->setOwnReceptions(store == m_liveStore.get() ? archive->ownReceptions()
                                                               : nullptr);
    m_archiveFeed->start(archive->target(), after, m_options.watch);
}

void StationWindow::showArchived(const QList<LiveFrame> &frames)
{
    StationMissions::decodeAll(frames);
    // Each reception comes once from the feed: all of them count for the plots, the
    // Stations list and the status bar; the table takes those its reads do not hold.
    m_model->framesCommitted(frames);
    for (const LiveFrame &frame : frames)
        m_plots->appendFrame(frame);
    // The board's state and the alarms follow the station's own archive, whoever heard it.
    if (m_shown == m_liveStore.get())
        m_console->addFrames(frames);
    m_status->setLastFrame(frames.constLast(), true);
    updateStatus();
    emit framesArrived(frames);
}

bool StationWindow::isOpening() const
{
    return m_opening->isStarting();
}

QString StationWindow::followText() const
{
    return m_status->followText();
}

void StationWindow::setFilter(const FrameFilter &filter)
{
    showIncoming();
    m_model->setFilter(filter);
    m_view->clear();
    loadPlot();
    updateStatus();
}

void StationWindow::loadPlot()
{
    if (m_shown)
        m_plots->load(m_shown, m_model->filter());
}

void StationWindow::waitForPlot()
{
    showIncoming();
    while (m_opening->isStarting() || m_opening->isReadingPasses() || m_plots->isLoading()
           || !m_model->isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QString StationWindow::askSaveFileName(const QString &title, const QString &suggested,
                                       const QString &filter)
{
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
}

QSize StationWindow::askImageSize(const QString &title, const QSize &suggested)
{
    return ::askImageSize(this, title, suggested);
}

QString StationWindow::askOpenFileName(const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(this, title, QString(), filter);
}

void StationWindow::showWarning(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text);
}

QString StationWindow::connectionText() const
{
    return m_connectionText;
}

void StationWindow::setConnectionText(const QString &text)
{
    m_connectionText = text;
    m_source->setStateText(text);
    m_status->setConnectionText(text);
    m_console->setLinkState(text);
}

void StationWindow::updateStatus()
{
    const qint64 shown = m_model->totalRows();
    // An empty result says so in the table's place, and what was asked.
    const QString asked = FilterBar::describe(m_model->filter());
    m_empty->setText(asked.isEmpty() ? tr("Aucune trame.")
                                     : tr("Aucune trame ne correspond à %1.").arg(asked));
    m_empty->setVisible(shown == 0 && m_shown && !m_opening->isStarting());
    m_status->setCounts(m_feed->received(), shown);
}

void StationWindow::saveSettings() const
{
    m_source->saveSettings();
    WindowLayout::save(this, m_split, m_model, m_plots, m_docksRestored);
}

void StationWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_docksRestored)
        return;
    m_docksRestored = true;
    if (!WindowLayout::restoreDocks(this))
        m_console->defaultDockSizes();
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    // The window goes at once; what is left (the link, the archive's last writes) is
    // done out of sight.
    hide();
    stopLink();
    m_archiveFeed->stop();
    // What is queued for the archive is written before the window goes; frames that
    // cannot be are not lost silently.
    if (auto *archive = dynamic_cast<ArchiveFrameStore *>(m_liveStore.get())) {
        QString error;
        qsizetype unwritten = 0;
        LiveArchiveWriter::Outcome outcome;
        const bool kept = archive->finishWriting(&error, &unwritten, 3000, &outcome);
        archive->sayEnd(outcome);
        if (!kept) {
            m_framesLost += unwritten;
            // Nobody may be there to answer a dialog when a signal ends the station.
            if (!QuitSignals::signalled())
                showWarning(
                    tr("Archive"),
                    tr("%n trame(s) reçue(s) n'ont pas pu être écrites dans l'archive %1 : %2",
                       nullptr, int(unwritten))
                        .arg(archive->description(), error));
        }
    }
    event->accept();
}

// ---- the live link

bool StationWindow::hasLiveLink()
{
    return LiveSource::hasLiveLink();
}

bool StationWindow::replaceLink()
{
    if (!hasLiveLink()) {
        showWarning(tr("Connexion"), tr("Cette version ne sait pas lire une liaison KISS."));
        return false;
    }
    stopLink();
    return true;
}

void StationWindow::startTcp(const QString &host, quint16 port)
{
    if (!replaceLink())
        return;
    m_source->showTcp(host, port);
    m_link->startTcp(host, port);
}

void StationWindow::startSerial(const QString &device, qint32 baud)
{
    if (!replaceLink())
        return;
    m_source->showSerial(device, baud);
    m_link->startSerial(device, baud);
}

void StationWindow::stopLink()
{
    if (m_link->stop())
        setConnectionText(tr("Non connecté"));
}

void StationWindow::startLink(bool tcp)
{
    saveSettings();
    StationSettings::rememberLink(tcp);
    if (tcp)
        startTcp(m_source->host(), m_source->port());
    else
        startSerial(m_source->device(), m_source->baud());
}
