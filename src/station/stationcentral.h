// SPDX-License-Identifier: GPL-3.0-or-later
// The station window's central area: the source panel above, the filter bar and the
// frames table on the left, the selected frame and the plots in tabs on the right.
#pragma once

class FilterBar;
class FollowMode;
class FrameTableView;
class FrameView;
class PlotPanel;
class QAbstractItemModel;
class QLabel;
class QSplitter;
class QWidget;
class SourcePanel;

struct StationCentral
{
    QWidget *widget = nullptr; // the window's central widget
    SourcePanel *source = nullptr;
    QSplitter *split = nullptr;
    FilterBar *filterBar = nullptr;
    FrameTableView *table = nullptr;
    FollowMode *follow = nullptr;
    QLabel *empty = nullptr; // said in the table's place when it shows nothing
    FrameView *view = nullptr;
    PlotPanel *plots = nullptr;

    // The widgets, laid out in `parent`, the table showing `rows`; the caller connects them.
    static StationCentral build(QWidget *parent, QAbstractItemModel *rows);
};
