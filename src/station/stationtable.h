// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table as the window shows it: newest on top and sorted by any header, rows
// selected whole, columns as wide as their texts, Tab leaving it; and the message shown in
// its place when no frame matches.
#pragma once

class QLabel;
class QTableView;

namespace StationTable {

// Its model set already.
void configure(QTableView *table);
// Hidden until there is something to say.
QLabel *addEmptyMessage(QTableView *table);

} // namespace StationTable
