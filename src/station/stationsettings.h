// SPDX-License-Identifier: GPL-3.0-or-later
// What the station remembers between sessions: the window's layout, the table's order,
// the chart shown and the source opened last. The source panel keeps its own fields.
#pragma once

#include <QString>

class PlotPanel;
class QMainWindow;
class QSplitter;
class QTableView;
class FrameTableModel;

namespace StationSettings {

void restoreWindow(QMainWindow *window, QSplitter *split, QTableView *table, PlotPanel *plots);
// The docks as saved, once the window is shown at its size (before, Qt fits them to the
// size the window has then, and they shrink at each start); false if none were saved.
bool restoreDocks(QMainWindow *window);
// `docks`: the docks too (a window never shown has no sizes worth keeping).
void saveWindow(const QMainWindow *window, const QSplitter *split, const FrameTableModel *model,
                const PlotPanel *plots, bool docks = true);

// The source opened last: "tcp", "serial", "capture" (with its path) or "archive" (with
// its target, without a password).
struct LastSource
{
    QString kind;
    QString where;
};
LastSource lastSource();
void rememberLink(bool tcp);
void rememberCapture(const QString &path);
void rememberArchive(const QString &target);

} // namespace StationSettings
