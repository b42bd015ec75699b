// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationsdock.h"

#include "stationactivity.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

QDockWidget *makeStationsDock(StationActivityModel *model, QWidget *parent)
{
    auto *dock = new QDockWidget(StationActivityModel::tr("Stations"), parent);
    dock->setObjectName(QStringLiteral("stationsDock"));
    auto *table = new QTableView(dock);
    table->setObjectName(QStringLiteral("stationsTable"));
    table->setAccessibleName(StationActivityModel::tr("Stations"));
    table->setModel(model);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // The counts' headers are read whole, however narrow the dock.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab goes on to the next control: the arrows move within the list.
    table->setTabKeyNavigation(false);
    // A few stations: the list leaves the right side's height to the board's state.
    table->setMinimumHeight(table->fontMetrics().height() * 5);
    dock->setWidget(table);
    auto *timer = new QTimer(dock);
    timer->start(1000);
    QObject::connect(timer, &QTimer::timeout, model, &StationActivityModel::refreshAges);
    return dock;
}
