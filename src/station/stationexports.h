// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's exports: the selected rows as CSV or JSON lines, the selected
// frame's XML journal and the chart as an image. Each asks through the window's dialogs
// (which the tests answer) and says how it went in its status bar.
#pragma once

#include <QCoreApplication>

class StationWindow;

class StationExports
{
    Q_DECLARE_TR_FUNCTIONS(StationExports)

public:
    explicit StationExports(StationWindow &window) : m_window(window) { }

    // False (with a warning) on failure, when cancelled or when no row is selected.
    bool exportSelection(bool jsonLines);
    bool saveSelectedJournal();
    // True once the chart's export has started (false when cancelled); a file that cannot
    // be written is a warning when the writer is done.
    bool exportPlot(bool svg);

private:
    StationWindow &m_window;
};
