// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationsettings.h"

#include "archivetarget.h"
#include "frametablemodel.h"
#include "plotpanel.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

namespace StationSettings {

void restoreWindow(QMainWindow *window, QSplitter *split, QTableView *table, PlotPanel *plots)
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

void saveWindow(const QMainWindow *window, const QSplitter *split, const FrameTableModel *model,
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

LastSource lastSource()
{
    QSettings settings;
    LastSource last;
    last.kind = settings.value(QStringLiteral("source/last")).toString();
    if (last.kind == QLatin1String("capture"))
        last.where = settings.value(QStringLiteral("source/capture")).toString();
    else if (last.kind == QLatin1String("archive"))
        last.where = settings.value(QStringLiteral("source/archive")).toString();
    return last;
}

void rememberLink(bool tcp)
{
    QSettings().setValue(QStringLiteral("source/last"),
                         tcp ? QStringLiteral("tcp") : QStringLiteral("serial"));
}

void rememberCapture(const QString &path)
{
    QSettings settings;
    settings.setValue(QStringLiteral("source/capture"), path);
    settings.setValue(QStringLiteral("source/last"), QStringLiteral("capture"));
}

void rememberArchive(const QString &target)
{
    // Without its password, which PGPASSWORD or ~/.pgpass gives when reopened.
    QSettings settings;
    settings.setValue(QStringLiteral("source/archive"), archiveTargetWithoutPassword(target));
    settings.setValue(QStringLiteral("source/last"), QStringLiteral("archive"));
}

} // namespace StationSettings
