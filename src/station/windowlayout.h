// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout between sessions: its geometry and docks, the splitter, the table's
// order and the chart shown.
#pragma once

class PlotPanel;
class QMainWindow;
class QSplitter;
class QTableView;
class FrameTableModel;

namespace WindowLayout {

void restore(QMainWindow *window, QSplitter *split, QTableView *table, PlotPanel *plots);
// The docks as saved, once the window is shown at its size (before, Qt fits them to the
// size the window has then, and they shrink at each start); false if none were saved.
bool restoreDocks(QMainWindow *window);
// `docks`: the docks too (a window never shown has no sizes worth keeping).
void save(const QMainWindow *window, const QSplitter *split, const FrameTableModel *model,
          const PlotPanel *plots, bool docks = true);

} // namespace WindowLayout
