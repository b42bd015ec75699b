// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's exports: the selected rows as CSV or JSON lines, the selected
// frame's XML journal and the chart as an image. Each asks through the dialogs it is given
// (the window's, which the tests answer) and says how it went in the status bar.
#pragma once

#include "framestore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSize>

#include <functional>

class FrameTableModel;
class PlotPanel;
class QAbstractProxyModel;
class QStatusBar;
class QTableView;

class StationExports
{
    Q_DECLARE_TR_FUNCTIONS(StationExports)

public:
    // What the exports ask the user, and the clock a frame without a reception time takes.
    struct Dialogs
    {
        std::function<QString(const QString &title, const QString &suggested,
                              const QString &filter)>
            askSaveFileName;
        // Invalid if the user cancels.
        std::function<QSize(const QString &title, const QSize &suggested)> askImageSize;
        std::function<void(const QString &title, const QString &text)> showWarning;
        std::function<QDateTime()> clock;
    };
    // What is exported: the rows selected in `table` (whose model is `proxy` over `model`)
    // and the chart of `plots`. None is owned.
    StationExports(FrameTableModel *model, QAbstractProxyModel *proxy, QTableView *table,
                   PlotPanel *plots, QStatusBar *status, Dialogs dialogs);

    // The rows selected, as stored frames, top to bottom.
    QList<StoredFrame> selectedFrames() const;

    // False (with a warning) on failure, when cancelled or when no row is selected.
    bool exportSelection(bool jsonLines);
    bool saveSelectedJournal();
    // True once the chart's export has started (false when cancelled); a file that cannot
    // be written is a warning when the writer is done.
    bool exportPlot(bool svg);

    // The name an exported chart is offered under: the chart's title in plain lower-case
    // letters and the time of the export in UTC ("temperatures-20251214-081320"), so that
    // one export does not overwrite the last and the file says what it shows.
    static QString chartBaseName(const QString &title, const QDateTime &clock);

private:
    FrameTableModel *m_model;
    QAbstractProxyModel *m_proxy;
    QTableView *m_table;
    PlotPanel *m_plots;
    QStatusBar *m_status;
    Dialogs m_dialogs;
};
