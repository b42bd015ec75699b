// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's layout, sources, exports and status bar.
#include "stationwindow.h"

#include "archivefeed.h"
#include "archivestart.h"
#include "archivestore.h"
#include "capturefile.h"
#include "dockfocus.h"
#include "fieldlimits.h"
#include "filterbar.h"
#include "followmode.h"
#include "forwardstatus.h"
#include "frametablemodel.h"
#include "frametableview.h"
#include "frameview.h"
#include "imagesizedialog.h"
#include "livefeed.h"
#include "passconsole.h"
#include "plotpanel.h"
#include "sourcepanel.h"
#include "stationactivity.h"
#include "stationexports.h"
#include "stationforwarding.h"
#include "stationsettings.h"
#include "stationstatus.h"
#include "tablerowsproxy.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

StationWindow::StationWindow(const StationOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setWindowTitle(tr("Quendal Station"));
    setObjectName(QStringLiteral("stationWindow"));

    m_model = new FrameTableModel(this);
    m_exports = std::make_unique<StationExports>(*this);
    m_feed = new LiveFeed(this);
    m_feed->setStation(m_options.station);
    connect(m_feed, &LiveFeed::framesArrived, this, &StationWindow::showFrames);
    connect(m_feed, &LiveFeed::storeFailed, this, [this](const QString &error) {
        statusBar()->showMessage(tr("Archive : %1").arg(error), 10000);
    });
    // The view's model: the table's order is the store's (sort() goes to the model).
    m_proxy = new TableRowsProxy(this);
    m_proxy->setSourceModel(m_model);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_source = new SourcePanel(this);
    connect(m_source, &SourcePanel::startRequested, this, &StationWindow::startLink);
    connect(m_source, &SourcePanel::stopRequested, this, &StationWindow::stopLink);
    connect(m_source, &SourcePanel::frameReceived, this, &StationWindow::receiveFrame);
    connect(m_source, &SourcePanel::frameDropped, this,
            [this](const QString &what) { statusBar()->showMessage(what, 10000); });
    connect(m_source, &SourcePanel::stateChanged, this, &StationWindow::setConnectionText);
    layout->addWidget(m_source);

    auto *split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("mainSplitter"));
    m_split = split;
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_filterBar = new FilterBar(left);
    connect(m_filterBar, &FilterBar::filterChanged, this, &StationWindow::setFilter);
    leftLayout->addWidget(m_filterBar);
    m_table = new FrameTableView(left);
    m_table->setObjectName(QStringLiteral("frameTable"));
    m_table->setAccessibleName(tr("Trames reçues"));
    m_table->setModel(m_proxy);
    // Newest on top, as the frames come; a click on any header sorts every frame.
    m_table->horizontalHeader()->setSortIndicator(FrameTableModel::Time, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    // Tab goes on to the next control: the arrows move within the table.
    m_table->setTabKeyNavigation(false);
    m_follow = new FollowMode(m_table);
    leftLayout->addWidget(m_table, 1);
    m_empty = new QLabel(m_table->viewport());
    m_empty->setObjectName(QStringLiteral("emptyMessage"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    auto *emptyLayout = new QVBoxLayout(m_table->viewport());
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    // Wide enough for the station's own receptions, in bold.
    QFont bold = m_table->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    m_table->setColumnWidth(FrameTableModel::Time,
                            metrics.horizontalAdvance(QStringLiteral("2026-12-14 09:41:27.000  ")));
    m_table->setColumnWidth(FrameTableModel::TmTime,
                            metrics.horizontalAdvance(QStringLiteral("2026-12-14 09:41:27  ")));
    for (int column : {FrameTableModel::Station, FrameTableModel::Source,
                       FrameTableModel::Destination, FrameTableModel::Type})
        m_table->setColumnWidth(column, metrics.horizontalAdvance(QStringLiteral("WWWWWW-15  ")));
    m_table->setColumnWidth(FrameTableModel::Type,
                            metrics.horizontalAdvance(QStringLiteral("Type  ")));

    auto *tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setAccessibleName(tr("Trame et graphiques"));
    m_view = new FrameView(tabs);
    m_view->setAccessibleName(tr("Trame sélectionnée"));
    m_plots = new PlotPanel(tabs);
    m_plots->setAccessibleName(tr("Graphiques"));
    m_plots->setStation(m_options.station);
    tabs->addTab(m_view, tr("Tra&me"));
    tabs->addTab(m_plots, tr("&Graphiques"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The report's lines are wide: the frame's side gets nearly half the window.
    split->setSizes({720, 560});
    layout->addWidget(split, 1);
    setCentralWidget(central);

    m_status = std::make_unique<StationStatus>(statusBar());

    // Other writers' frames, and the stations heard.
    m_archiveFeed = new ArchiveFeed(this);
    connect(m_archiveFeed, &ArchiveFeed::framesArrived, this, &StationWindow::showArchived);
    connect(m_archiveFeed, &ArchiveFeed::stateChanged, this,
            [this](const QString &text, bool problem) {
                m_status->setFollowText(text);
                if (problem)
                    statusBar()->showMessage(text, 10000);
            });
    m_model->setOwnStation(m_options.station);
    m_activity = new StationActivityModel(this);
    m_activity->setOwnStation(m_options.station);
    connect(this, &StationWindow::framesArrived, m_activity, &StationActivityModel::addFrames);
    addDockWidget(Qt::RightDockWidgetArea, makeStationsDock(m_activity, this));

    m_console = new PassConsole(this, m_model, Limits::defaultPath());
    m_console->setStation(m_options.station);
    m_console->drawLimitsOn(m_plots);
    buildMenus();

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &StationWindow::selectionChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!m_currentUnread)
                    return;
                const int row = m_proxy->mapToSource(m_table->currentIndex()).row();
                if (row >= topLeft.row() && row <= bottomRight.row() && m_model->isLoaded(row))
                    selectionChanged();
            });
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
        archive->openLive(m_options.archive, m_options.station, 1000, m_options.busyTimeoutMs,
                          [this](const QString &line, bool problem) {
                              QString text = line;
                              text.remove(QRegularExpression(QStringLiteral("^archive: ")));
                              statusBar()->showMessage(tr("Archive : %1").arg(text),
                                                       problem ? 0 : 10000);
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
    StationSettings::restoreWindow(this, m_split, m_table, m_plots);
    DockFocus::installCycle(this);
    showLiveStore();
}

StationWindow::~StationWindow()
{
    // The link goes before the stores it feeds: the panel, a child, outlives the members.
    disconnect(m_source, nullptr, this, nullptr);
    m_source->stopLink();
}

QString StationWindow::defaultArchivePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/archive.sqlite");
}

void StationWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&Fichier"));
    auto add = [this](QMenu *menu, const QString &text, const QKeySequence &keys, auto slot) {
        QAction *a = menu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(file, tr("&Ouvrir une capture…"), QKeySequence::Open, [this] {
        const QString path = askOpenFileName(tr("Ouvrir une capture"),
                                             tr("Captures (*.kiss *.txt *.hex *.log);;Tous (*)"));
        if (!path.isEmpty())
            openCapture(path);
    });
    add(file, tr("Ouvrir une &archive…"), QKeySequence(tr("Ctrl+Shift+O")), [this] {
        const QString path = askOpenFileName(tr("Ouvrir une archive"),
                                             tr("Archives SQLite (*.sqlite *.db);;Tous (*)"));
        if (!path.isEmpty())
            openArchive(path);
    });
    add(file, tr("&Revenir à l'archive de la station"), QKeySequence(tr("Ctrl+L")),
        [this] { showLiveStore(); });
    file->addSeparator();
    add(file, tr("Exporter la sélection en &CSV…"), QKeySequence(tr("Ctrl+E")),
        [this] { exportSelection(false); });
    add(file, tr("Exporter la sélection en &JSON lines…"), QKeySequence(tr("Ctrl+Shift+E")),
        [this] { exportSelection(true); });
    add(file, tr("Enregistrer le journal &XML…"), QKeySequence(tr("Ctrl+J")),
        [this] { saveSelectedJournal(); });
    add(file, tr("Exporter le graphique en &PNG…"), QKeySequence(tr("Ctrl+P")),
        [this] { exportPlot(false); });
    add(file, tr("Exporter le graphique en S&VG…"), QKeySequence(tr("Ctrl+Shift+P")),
        [this] { exportPlot(true); });
    file->addSeparator();
    add(file, tr("&Quitter"), QKeySequence::Quit, [this] { close(); });

    QMenu *source = menuBar()->addMenu(tr("&Source"));
    add(source, tr("Se connecter au modem KISS &TCP"), QKeySequence(tr("Ctrl+K")),
        [this] { startLink(true); });
    add(source, tr("Se connecter au TNC &série"), QKeySequence(tr("Ctrl+Shift+K")),
        [this] { startLink(false); });
    add(source, tr("&Déconnecter"), QKeySequence(tr("Ctrl+D")), [this] { stopLink(); });
    source->addSeparator();
    add(source, tr("T&ransfert de télémétrie…"), QKeySequence(),
        [this] { m_forwarding->configure(this); });

    QMenu *view = menuBar()->addMenu(tr("&Affichage"));
    add(view, tr("&Filtrer…"), QKeySequence::Find, [this] { m_filterBar->focusCallsign(); });
    add(view, tr("Graphique : vue &entière"), QKeySequence(tr("Ctrl+0")),
        [this] { m_plots->resetZoom(); });
    view->addSeparator();
    m_console->addActions(view);

    QMenu *help = menuBar()->addMenu(tr("A&ide"));
    add(help, tr("À &propos"), QKeySequence::HelpContents, [this] {
        QMessageBox::about(this, tr("Quendal Station"),
                           tr("Réception, rapports et graphiques des trames de télémesure."));
    });
}

void StationWindow::setShownStore(FrameStore *store, const QString &title)
{
    // The frames waiting to be shown go where they belong before the table reads again
    // (the new read has them).
    showIncoming();
    m_shown = store;
    const int generation = ++m_startGeneration;
    m_readingPasses = false;
    m_view->clear();
    setWindowTitle(title.isEmpty() ? tr("Quendal Station") : tr("%1 — Quendal Station").arg(title));
    loadPlot();
    auto *archive = dynamic_cast<ArchiveFrameStore *>(store);
    if (!archive) {
        m_starting = false;
        m_model->setStore(store);
        follow(store, -1);
        updateStatus();
        return;
    }
    // What the archive holds as it opens is read off the window's thread: however large it
    // is, the window is drawn at once. The table reads what the archive held up to the
    // highest id read there; what others write after it comes through the feed.
    m_starting = true;
    m_archiveFeed->stop();
    m_model->setStore(nullptr);
    updateStatus();
    const bool live = store == m_liveStore.get();
    auto *watcher = new QFutureWatcher<ArchiveStart>(this);
    connect(watcher, &QFutureWatcher<ArchiveStart>::finished, this,
            [this, watcher, archive, generation, live] {
                watcher->deleteLater();
                if (generation != m_startGeneration)
                    return; // another store shown meanwhile
                const ArchiveStart start = watcher->result();
                m_starting = false;
                m_model->setStore(archive);
                follow(archive, start.highest);
                if (live)
                    m_console->startFrom(start, archive->target());
                updateStatus();
                readPasses(archive->target(), start.highest, generation, live);
            });
    const QString target = archive->target();
    // From the event loop on: a window being opened is drawn first.
    QTimer::singleShot(0, watcher, [watcher, target] {
        watcher->setFuture(QtConcurrent::run(storeReaders(), [target] {
            yieldToWindow();
            return readArchiveStart(target);
        }));
    });
}

void StationWindow::readPasses(const QString &target, qint64 upToId, int generation, bool live)
{
    if (upToId < 0)
        return;
    m_readingPasses = true;
    auto *watcher = new QFutureWatcher<ArchivePasses>(this);
    connect(watcher, &QFutureWatcher<ArchivePasses>::finished, this,
            [this, watcher, generation, live] {
                watcher->deleteLater();
                if (generation != m_startGeneration)
                    return;
                m_readingPasses = false;
                const ArchivePasses passes = watcher->result();
                QList<std::tuple<QString, qint64, qint64>> rows;
                for (const ArchiveActivity &a : passes.stations)
                    rows.append({a.station, a.receptions, a.lastMs});
                m_activity->addPasses(rows);
                if (live)
                    m_console->startPasses(passes.stations, passes.all);
            });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [target, upToId] {
        yieldToWindow();
        return readArchivePasses(target, upToId, StationActivityModel::passGapMs);
    }));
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
    const StoredFrame &frame = m_feed->receive(raw, input);
    if (m_shown == m_liveStore.get())
        m_archiveFeed->expectOwn(frame); // shown now, not again once written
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
    m_archiveFeed->start(archive->target(), after, m_options.watch);
}

void StationWindow::showArchived(const QList<LiveFrame> &frames)
{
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

void StationWindow::selectionChanged()
{
    const QModelIndex current = m_proxy->mapToSource(m_table->currentIndex());
    m_currentUnread = false;
    if (!current.isValid()) {
        m_view->clear();
        return;
    }
    // Not read here, on the window's thread (a page deep in ten million rows takes tens
    // of milliseconds): asked of the table's reader, shown when it comes.
    if (!m_model->isLoaded(current.row()) && m_model->totalRows() > current.row()) {
        m_currentUnread = true;
        m_view->clear();
        m_model->data(current, Qt::DisplayRole);
        return;
    }
    const StoredFrame &frame = m_model->frameAt(current.row());
    m_view->showFrame(frame);
    auto *archive = dynamic_cast<ArchiveFrameStore *>(m_shown);
    if (!archive) {
        if (m_shown)
            m_view->showHearings(m_shown->hearings(frame));
        return;
    }
    // Read off the window's thread, on a connection of its own; shown if the frame is
    // still the one selected.
    if (frame.key <= 0)
        return;
    const qint64 key = frame.key;
    const QString target = archive->target();
    auto *watcher = new QFutureWatcher<QList<FrameHearing>>(this);
    connect(watcher, &QFutureWatcher<QList<FrameHearing>>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QModelIndex now = m_proxy->mapToSource(m_table->currentIndex());
        if (now.isValid() && m_model->frameAt(now.row()).key == key)
            m_view->showHearings(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [target, key] {
        QList<FrameHearing> out;
        Archive reader;
        QString error;
        if (!reader.open(target, &error, Archive::Access::ReadOnly))
            return out;
        for (const ArchiveHearing &h : reader.hearings(key, &error))
            out.append(FrameHearing {h.station, h.firstMs, h.receptions});
        return out;
    }));
}

void StationWindow::loadPlot()
{
    if (m_shown)
        m_plots->load(m_shown, m_model->filter());
}

void StationWindow::waitForPlot()
{
    showIncoming();
    while (m_starting || m_readingPasses || m_plots->isLoading() || !m_model->isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QList<StoredFrame> StationWindow::selectedFrames() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<StoredFrame> frames;
    for (int row : rows)
        frames.append(m_model->frameAt(m_proxy->mapToSource(m_proxy->index(row, 0)).row()));
    return frames;
}

bool StationWindow::exportSelection(bool jsonLines)
{
    return m_exports->exportSelection(jsonLines);
}

bool StationWindow::saveSelectedJournal()
{
    return m_exports->saveSelectedJournal();
}

bool StationWindow::exportPlot(bool svg)
{
    return m_exports->exportPlot(svg);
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
    m_empty->setVisible(shown == 0 && m_shown && !m_starting);
    m_status->setCounts(m_feed->received(), shown);
}

void StationWindow::saveSettings() const
{
    m_source->saveSettings();
    StationSettings::saveWindow(this, m_split, m_model, m_plots, m_docksRestored);
}

void StationWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_docksRestored)
        return;
    m_docksRestored = true;
    if (!StationSettings::restoreDocks(this))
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
        if (!archive->finishWriting(&error, &unwritten))
            showWarning(tr("Archive"),
                        tr("%n trame(s) reçue(s) n'ont pas pu être écrites dans l'archive %1 : %2",
                           nullptr, int(unwritten))
                            .arg(archive->description(), error));
    }
    event->accept();
}

// ---- the live link

bool StationWindow::hasLiveLink()
{
    return SourcePanel::hasLiveLink();
}

void StationWindow::startTcp(const QString &host, quint16 port)
{
    if (!hasLiveLink()) {
        showWarning(tr("Connexion"), tr("Cette version ne sait pas lire une liaison KISS."));
        return;
    }
    stopLink();
    m_source->startTcp(host, port);
}

void StationWindow::startSerial(const QString &device, qint32 baud)
{
    if (!hasLiveLink()) {
        showWarning(tr("Connexion"), tr("Cette version ne sait pas lire une liaison KISS."));
        return;
    }
    stopLink();
    m_source->startSerial(device, baud);
}

void StationWindow::stopLink()
{
    if (m_source->stopLink())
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
