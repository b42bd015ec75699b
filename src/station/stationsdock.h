// SPDX-License-Identifier: GPL-3.0-or-later
// The "Stations" list as a dock of the window, its ages refreshed each second.
#pragma once

class QDockWidget;
class QWidget;
class StationActivityModel;

QDockWidget *makeStationsDock(StationActivityModel *model, QWidget *parent);
