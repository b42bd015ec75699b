// SPDX-License-Identifier: GPL-3.0-or-later
// plot_hours, the charts' hourly summary of the measurements (layout 11): the statement
// that takes a range of new receptions into it.
#pragma once

#include <QString>

namespace PlotHours {

// SQLite: adds the timed receptions with an id from ?1 to ?2 (those of one transaction) to
// their hours' rows, made where missing. (PostgreSQL's trigger does it: see v11.sql.)
QString addReceptionsSql();

} // namespace PlotHours
