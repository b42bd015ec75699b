// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard between a main window's parts: Ctrl+Tab and Ctrl+Shift+Tab go from the
// central widget to each visible dock and back, and a dock's shortcut shows it and puts
// the focus in it.
#pragma once

class QDockWidget;
class QMainWindow;
class QWidget;

namespace DockFocus {

// Puts the focus on the first control of `area` that Tab reaches; false if none.
bool focusFirstIn(QWidget *area);
// Shows the dock (raised among those tabbed with it) and puts the focus in it.
void showAndFocus(QDockWidget *dock);
// Ctrl+Tab and Ctrl+Shift+Tab on the window.
void installCycle(QMainWindow *window);
// The next (step 1) or previous (-1) part from the one that has the focus.
void cycle(QMainWindow *window, int step);

} // namespace DockFocus
