// SPDX-License-Identifier: GPL-3.0-or-later
// The station window: a source (a live KISS link, a capture file, an archive), the frame
// table, the selected frame's view and the plots, with the exports. The dialogs are
// virtual so that the tests answer them.
#pragma once

#include "archivewatcher.h"
#include "forwardsettings.h"
#include "framestore.h"

#include <QDateTime>
#include <QMainWindow>

#include <memory>

class ArchiveFeed;
class ArchiveOpening;
struct ArchivePasses;
struct ArchiveStart;
class ArchiveFrameStore;
class FilterBar;
class FrameSelection;
class StationActivityModel;
class FrameTableModel;
class FollowMode;
class FrameView;
class LiveFeed;
class LiveSource;
class PassConsole;
class PlotPanel;
class QLabel;
class QAbstractProxyModel;
class QSplitter;
class QTableView;
class QPushButton;
class QTimer;
class SourcePanel;
class StationExports;
class StationForwarding;
class StationStatus;

struct StationOptions
{
    // Where every frame received is kept: an SQLite file or a PostgreSQL URL; empty: in
    // memory only.
    QString archive;
    QString station; // the receiving station's name written with each frame
    // How long a write to an SQLite archive waits for another writer.
    int busyTimeoutMs = 5000;
    // How the archive shown is followed for other writers' frames.
    ArchiveWatchSettings watch;
    ForwardSettings forward; // forwarding to telemetry servers, as the station starts
};

class StationWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit StationWindow(const StationOptions &options, QWidget *parent = nullptr);
    ~StationWindow() override;

    // The archive's default place: the user's data folder.
    static QString defaultArchivePath();

    // Reads a capture file (dump, hex lines or binary KISS) on a worker thread and shows
    // its frames; false with a warning if it cannot be read. `wait`: returns once shown.
    bool openCapture(const QString &path, bool wait = false);
    // Shows an archive (an SQLite file or a PostgreSQL URL) to browse.
    bool openArchive(const QString &target);
    // Opens the source used last (link, capture or archive), as the settings remember it.
    void restoreLastSource();
    // Back to the frames of the station's own archive (or memory), where live frames go.
    void showLiveStore();
    // Frames received that, at the close, could be kept neither in the archive nor in its
    // spool (said on standard error too): the station then ends with a failure.
    qsizetype framesLost() const { return m_framesLost; }
    // Ask for a capture (an archive) to open, then open it.
    void askCapture();
    void askArchive();

    // A frame from a live source: kept at once, then shown on top and plotted with the
    // others of the same tenth of a second (the live feed's batches).
    void receiveFrame(const RawFrame &raw, const QString &input);
    // Shows the frames received and not shown yet.
    void showIncoming();

    // Exports of the rows selected in the table and of the chart.
    StationExports &exports() const { return *m_exports; }

    // Starts the live KISS link from the source panel's fields: TCP or serial.
    void startLink(bool tcp);
    void startTcp(const QString &host, quint16 port);
    void startSerial(const QString &device, qint32 baud);
    void stopLink();
    // True when the capture library has the live link (built in).
    static bool hasLiveLink();

    void setFilter(const FrameFilter &filter);
    // Shows the frames received, then waits until the plot shows the data of the chosen
    // chart and the table has its count (tests, benchmarks).
    void waitForPlot();
    // The store shown is being opened: what it holds is still read.
    bool isOpening() const;

    FrameTableModel *model() const { return m_model; }
    QAbstractProxyModel *proxy() const { return m_proxy; }
    FilterBar *filterBar() const { return m_filterBar; }
    // The message shown in the table's place when no frame matches.
    QLabel *emptyMessage() const { return m_empty; }
    QTableView *table() const { return m_table; }
    FrameView *frameView() const { return m_view; }
    PlotPanel *plotPanel() const { return m_plots; }
    StationForwarding *forwarding() const { return m_forwarding; }
    FrameStore *shownStore() const { return m_shown; }
    qint64 framesReceived() const;
    LiveFeed *liveFeed() const { return m_feed; }
    // The state panel, the limits and the alarms.
    PassConsole *console() const { return m_console; }
    FollowMode *followMode() const { return m_follow; }
    QString connectionText() const;
    // Following the archive shown for other writers' frames.
    ArchiveFeed *archiveFeed() const { return m_archiveFeed; }
    // Its state, as the status bar shows it.
    QString followText() const;
    StationActivityModel *stationActivity() const { return m_activity; }

signals:
    // New frames, decoded: those this station receives and those other writers add to the
    // archive shown, as they come.
    void framesArrived(const QList<LiveFrame> &frames);

protected:
    // Dialogs, replaced by the tests (the exports ask through them).
    virtual QString askSaveFileName(const QString &title, const QString &suggested,
                                    const QString &filter);
    virtual QString askOpenFileName(const QString &title, const QString &filter);
    // An exported image's size; invalid if the user cancels.
    virtual QSize askImageSize(const QString &title, const QSize &suggested);
    virtual void showWarning(const QString &title, const QString &text);
    virtual QDateTime readClock() const { return QDateTime::currentDateTime(); }

    // The live link's state, as the source panel and the status bar show it.
    void setConnectionText(const QString &text);
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setShownStore(FrameStore *store, const QString &title);
    // Stops the link in use before another starts; false (and said) without live links.
    bool replaceLink();
    // A start read again this often while the archive cannot be read.
    static constexpr int startRetryMs = 1000;
    // A batch of the live feed: to the table, the plots and the status bar.
    void showFrames(const QList<LiveFrame> &frames);
    void loadPlot();
    void updateStatus();
    void saveSettings() const;
    // The archive shown is followed for what others write to it (read from `after` on).
    void follow(FrameStore *store, qint64 after);
    // What the archive being shown held as it opened; then the passes under way up to its
    // highest id, for the Stations list and the console.
    void archiveStarted(const ArchiveStart &start);
    void passesRead(const ArchivePasses &passes);
    void showArchived(const QList<LiveFrame> &frames);

    StationOptions m_options;
    std::unique_ptr<FrameStore> m_liveStore; // the archive, or memory without one
    std::unique_ptr<FrameStore> m_browseStore; // a capture or another archive being browsed
    FrameStore *m_shown = nullptr;
    FrameTableModel *m_model;
    QAbstractProxyModel *m_proxy;
    QTableView *m_table;
    FrameView *m_view;
    FrameSelection *m_selection;
    PlotPanel *m_plots;
    LiveSource *m_link;
    SourcePanel *m_source;
    FilterBar *m_filterBar;
    QLabel *m_empty;
    ArchiveFeed *m_archiveFeed;
    StationActivityModel *m_activity;
    LiveFeed *m_feed;
    PassConsole *m_console;
    FollowMode *m_follow;
    QSplitter *m_split;
    QString m_connectionText;
    std::unique_ptr<StationExports> m_exports;
    std::unique_ptr<StationStatus> m_status;
    StationForwarding *m_forwarding = nullptr;
    // The store shown is being opened: what it holds is read off the window's thread.
    ArchiveOpening *m_opening;
    bool m_docksRestored = false; // on the first show
    qsizetype m_framesLost = 0;
};
