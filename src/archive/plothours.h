// SPDX-License-Identifier: GPL-3.0-or-later
// plot_hours, the charts' hourly summary of the measurements (layout 11): the hours of a
// transaction's new receptions, summed from the rows the writer binds, and the statement
// that merges one hour into the table.
#pragma once

#include "rowbuilder.h"

#include <QString>

#include <map>
#include <vector>

namespace PlotHours {

// SQLite: merges one hour's row into plot_hours, made where missing: its values bound in
// table order (hour, receptions, first_ms, last_ms, then each series column's least and
// greatest, NULL where no reception held one). Several transactions and several writers
// combine. (PostgreSQL's trigger does it: see v11.sql.)
QString addHourSql();

} // namespace PlotHours

// The plot_hours rows of one transaction's timed receptions, from the values their frames'
// rows were bound with: SQLite reading back the rows just written for its aggregates took
// most of an import's time.
class PlotHourSums
{
public:
    struct Extremes
    {
        bool held = false; // a reception's frame held a value (NULL ones do not count)
        qint64 lowInteger = 0, highInteger = 0;
        double low = 0, high = 0;
    };
    struct Hour
    {
        qint64 receptions = 0;
        qint64 firstMs = 0, lastMs = 0;
        std::vector<Extremes> columns; // those of ArchiveColumns::seriesColumns()
    };

    void clear();
    bool isEmpty() const { return m_hours.empty(); }
    // A reception written: a timed one counts in its hour, with its frame's values.
    void add(const Row &row);
    // By hour, earliest first.
    const std::map<qint64, Hour> &hours() const { return m_hours; }

    // One hour's row for addHourSql().
    template<typename Binder> static void bindHour(Binder &b, qint64 hour, const Hour &sums)
    {
        b.start();
        b.bind(hour);
        b.bind(sums.receptions);
        b.bind(sums.firstMs);
        b.bind(sums.lastMs);
        const std::vector<ArchiveColumn> &plan = seriesPlan();
        for (std::size_t c = 0; c < plan.size(); ++c) {
            const Extremes &e = sums.columns[c];
            if (!e.held) {
                b.bindNull();
                b.bindNull();
            } else if (plan[c].slot == ArchiveColumn::Slot::Integer) {
                b.bind(e.lowInteger);
                b.bind(e.highInteger);
            } else {
                b.bind(e.low);
                b.bind(e.high);
            }
        }
    }

private:
    // Where a Row keeps each series column's value.
    static const std::vector<ArchiveColumn> &seriesPlan();

    std::map<qint64, Hour> m_hours;
    // The hour of the last reception (most of a transaction's share one)
    std::map<qint64, Hour>::iterator m_last = m_hours.end();
};
