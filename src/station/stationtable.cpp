// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationtable.h"

#include "frametablemodel.h"
#include "stationmissions.h"

#include <QHeaderView>
#include <QLabel>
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
    table->horizontalHeader()->setStretchLastSection(true);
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
    for (int column : {FrameTableModel::Station, FrameTableModel::Source,
                       FrameTableModel::Destination, FrameTableModel::Type})
        table->setColumnWidth(column, metrics.horizontalAdvance(QStringLiteral("WWWWWW-15  ")));
    // A mission's frame gives its satellite as its type.
    int typeWidth = metrics.horizontalAdvance(QStringLiteral("Type  "));
    for (const auto &mission : StationMissions::missions())
        typeWidth = qMax(typeWidth,
                         metrics.horizontalAdvance(StationMissions::nameOf(mission.get())
                                                   + QLatin1String("  ")));
    table->setColumnWidth(FrameTableModel::Type, typeWidth);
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
