// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationtable.h"

#include "frametablemodel.h"
#include "stationmissions.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace StationTable {

void configure(QTableView *table)
{
    // Newest on top, as the frames come; a click on any header sorts every frame.
    table->horizontalHeader()->setSortIndicator(FrameTableModel::Time, Qt::DescendingOrder);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // The path takes what the other columns leave, down to a few characters, elided:
    // the table fits the window as long as it can rather than scrolling sideways.
    table->horizontalHeader()->setSectionResizeMode(FrameTableModel::Path, QHeaderView::Stretch);
    table->setWordWrap(false);
    table->setAlternatingRowColors(true);
    // Tab goes on to the next control: the arrows move within the table.
    table->setTabKeyNavigation(false);
    // Wide enough for the station's own receptions, in bold.
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    table->setColumnWidth(FrameTableModel::Time,
                          metrics.horizontalAdvance(QStringLiteral("2026-12-14 09:41:27.000  ")));
    table->setColumnWidth(FrameTableModel::TmTime,
                          metrics.horizontalAdvance(QStringLiteral("2026-12-14 09:41:27  ")));
    // Every column in view at 1600 pixels, the mission's too: the callsigns as wide as a
    // usual one with its SSID, a status as "ok" and its title; what is longer is elided
    // (the frame view shows it whole).
    for (int column : {FrameTableModel::Station, FrameTableModel::Source,
                       FrameTableModel::Destination, FrameTableModel::Type})
        table->setColumnWidth(column, metrics.horizontalAdvance(QStringLiteral("KJ7SAT-11  ")));
    // The destination's title is longer than its callsigns.
    table->setColumnWidth(FrameTableModel::Destination,
                          qMax(table->columnWidth(FrameTableModel::Destination),
                               table->horizontalHeader()->fontMetrics().horizontalAdvance(
                                   QStringLiteral("Destination"))
                                   + 2 * table->style()->pixelMetric(QStyle::PM_HeaderMargin) + 2));
    table->setColumnWidth(FrameTableModel::Status,
                          metrics.horizontalAdvance(QStringLiteral("Status  ")));
    // A mission's frame gives its satellite as its type.
    int typeWidth = metrics.horizontalAdvance(QStringLiteral("Type  "));
    for (const auto &mission : StationMissions::missions())
        typeWidth = qMax(typeWidth,
                         metrics.horizontalAdvance(StationMissions::nameOf(mission.get())
                                                   + QLatin1String("  ")));
    table->setColumnWidth(FrameTableModel::Type, typeWidth);
    // The mission's column (the last, where the model has it) as wide as its names at least.
    if (table->model() && table->model()->columnCount() > FrameTableModel::ColumnCount)
        table->setColumnWidth(FrameTableModel::ColumnCount, typeWidth);
}

QLabel *addEmptyMessage(QTableView *table)
{
    auto *label = new QLabel(table->viewport());
    label->setObjectName(QStringLiteral("emptyMessage"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    auto *emptyLayout = new QVBoxLayout(table->viewport());
    emptyLayout->addWidget(label, 0, Qt::AlignCenter);
    return label;
}

} // namespace StationTable
