// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationcentral.h"

#include "filterbar.h"
#include "followmode.h"
#include "frametablemodel.h"
#include "frametableview.h"
#include "frameview.h"
#include "plotpanel.h"
#include "sourcepanel.h"
#include "stationmissions.h"
#include "stationtable.h"
#include "stationwindow.h"

#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

StationCentral StationCentral::build(QWidget *parent, QAbstractItemModel *rows)
{
    StationCentral c;
    c.widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(c.widget);
    c.source = new SourcePanel(c.widget);
    layout->addWidget(c.source);

    c.split = new QSplitter(Qt::Horizontal, c.widget);
    c.split->setObjectName(QStringLiteral("mainSplitter"));
    auto *left = new QWidget(c.split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    c.filterBar = new FilterBar(left);
    leftLayout->addWidget(c.filterBar);
    c.table = new FrameTableView(left);
    c.table->setObjectName(QStringLiteral("frameTable"));
    c.table->setAccessibleName(StationWindow::tr("Trames reçues"));
    c.table->setModel(rows);
    StationTable::configure(c.table);
    // The mission column only where a mission is loaded: the board alone looks as it did.
    c.table->setColumnHidden(FrameTableModel::ColumnCount, StationMissions::missions().empty());
    c.follow = new FollowMode(c.table);
    leftLayout->addWidget(c.table, 1);
    c.empty = StationTable::addEmptyMessage(c.table);

    auto *tabs = new QTabWidget(c.split);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setAccessibleName(StationWindow::tr("Trame et graphiques"));
    c.view = new FrameView(tabs);
    c.view->setAccessibleName(StationWindow::tr("Trame sélectionnée"));
    c.plots = new PlotPanel(tabs);
    c.plots->setAccessibleName(StationWindow::tr("Graphiques"));
    tabs->addTab(c.view, StationWindow::tr("Tra&me"));
    tabs->addTab(c.plots, StationWindow::tr("&Graphiques"));
    c.split->setStretchFactor(0, 1);
    c.split->setStretchFactor(1, 1);
    // The table's columns, the mission's too, in view at 1600 pixels beside the docks;
    // the frame's side keeps room for its fields and the report's lines.
    c.split->setSizes({890, 390});
    layout->addWidget(c.split, 1);
    return c;
}
