// SPDX-License-Identifier: GPL-3.0-or-later
// The station window: a source (a live KISS link, a capture file, an archive), the frame
// table, the selected frame's view and the plots, with the exports. The dialogs are
// virtual so that the tests answer them.
#pragma once

#include "framestore.h"

#include <QDateTime>
#include <QMainWindow>

#include <memory>

class ArchiveFrameStore;
class FrameTableModel;
class FrameView;
class PlotPanel;
class QLabel;
class QLineEdit;
class QComboBox;
class QSpinBox;
class QSortFilterProxyModel;
class QTableView;
class QPushButton;
class QTimer;

struct StationOptions
{
    // Where every frame received is kept: an SQLite file or a PostgreSQL URL; empty: in
    // memory only.
    QString archive;
    QString station; // the receiving station's name written with each frame
    // How long a write to an SQLite archive waits for another writer.
    int busyTimeoutMs = 5000;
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

    // A frame from a live source: kept at once, then shown on top and plotted with the
    // others of the same tenth of a second (showIncoming()), so that a fast link
    // repaints the window ten times a second, not once per frame.
    void receiveFrame(const RawFrame &raw, const QString &input);
    // Shows the frames received and not shown yet.
    void showIncoming();

    // Exports of the rows selected in the table; false (with a warning) on failure or
    // when no row is selected.
    bool exportSelection(bool jsonLines);
    bool saveSelectedJournal();
    bool exportPlot(bool svg);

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

    FrameTableModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    QTableView *table() const { return m_table; }
    FrameView *frameView() const { return m_view; }
    PlotPanel *plotPanel() const { return m_plots; }
    FrameStore *shownStore() const { return m_shown; }
    qint64 framesReceived() const { return m_received; }
    QString connectionText() const;
    // The rows selected, as stored frames, top to bottom.
    QList<StoredFrame> selectedFrames() const;

protected:
    // Dialogs, replaced by the tests.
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

private:
    void buildMenus();
    QWidget *buildSourcePanel();
    QWidget *buildFilterBar();
    void setShownStore(FrameStore *store, const QString &title);
    void selectionChanged();
    void applyFilterBar();
    void loadPlot();
    void updateStatus();
    void saveSettings() const;

    StationOptions m_options;
    std::unique_ptr<FrameStore> m_liveStore; // the archive, or memory without one
    std::unique_ptr<FrameStore> m_browseStore; // a capture or another archive being browsed
    FrameStore *m_shown = nullptr;
    FrameTableModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_table;
    FrameView *m_view;
    PlotPanel *m_plots;
    QLabel *m_connection;
    QLabel *m_stateLabel;
    QLabel *m_counts;
    QLabel *m_lastFrame;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_device;
    QComboBox *m_baud;
    QLineEdit *m_callsign;
    QComboBox *m_status;
    QLineEdit *m_since;
    QLineEdit *m_until;
    qint64 m_received = 0;
    QList<LiveFrame> m_incoming; // received, to be shown
    QTimer *m_incomingTimer;
    qint64 m_position = 0;
    QString m_connectionText;
    struct Live;
    std::unique_ptr<Live> m_live;
};
