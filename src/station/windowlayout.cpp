// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlayout.h"

#include "frametablemodel.h"
#include "plotpanel.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

namespace WindowLayout {

void restore(QMainWindow *window, QSplitter *split, QTableView *table, PlotPanel *plots)
{
    QSettings settings;
    window->restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    split->restoreState(settings.value(QStringLiteral("window/splitter")).toByteArray());
    table->sortByColumn(
        FrameTableModel::Time,
        Qt::SortOrder(
            settings.value(QStringLiteral("table/order"), int(Qt::DescendingOrder)).toInt()));
    const int chart = settings.value(QStringLiteral("plots/choice"), 0).toInt();
    plots->setChoice(chart); // one it offers
}

bool restoreDocks(QMainWindow *window)
{
    const QByteArray state = QSettings().value(QStringLiteral("window/state")).toByteArray();
    return !state.isEmpty() && window->restoreState(state);
}

void save(const QMainWindow *window, const QSplitter *split, const FrameTableModel *model,
          const PlotPanel *plots, bool docks)
{
    QSettings settings;
    if (docks) {
        settings.setValue(QStringLiteral("window/geometry"), window->saveGeometry());
        settings.setValue(QStringLiteral("window/state"), window->saveState());
    }
    settings.setValue(QStringLiteral("window/splitter"), split->saveState());
    settings.setValue(QStringLiteral("table/order"), int(model->sortOrder()));
    settings.setValue(QStringLiteral("plots/choice"), plots->choice());
}

} // namespace WindowLayout
