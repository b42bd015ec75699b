// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows held in memory: runs of rows read together, by their first row,
// the runs used least dropped past a bound. A row's texts are made once, when it is read.
#pragma once

#include "framestore.h"

#include <QMap>
#include <QString>

struct FrameTableRow
{
    static constexpr int columns = 8; // FrameTableModel::ColumnCount
    StoredFrame frame;
    QString cells[columns];
    quint32 status = 0; // the board's status words; 0 for a mission's frame
    // A mission's frame that did not parse: why, and where (its status cell's tooltip).
    bool parseError = false;
    QString reason;
    bool mission = false;
    int level = 0;
};

class FramePageCache
{
public:
    // At most about `keptRows` rows are kept (always the last run kept, however long).
    explicit FramePageCache(qint64 keptRows) : m_most(keptRows) { }

    // The row held at `row`, or null; marks its run used.
    const FrameTableRow *find(qint64 row) const;
    // Keeps rows from `first` on, in place of the runs they overlap, then drops the runs
    // used least past the bound.
    void keep(qint64 first, QList<FrameTableRow> rows);
    // Moves every run `count` rows down (rows came in above).
    void shift(qint64 count);
    void clear();
    // The rows held.
    qint64 size() const { return m_size; }
    // Whether a row held is reception `key`.
    bool holds(qint64 key) const;

private:
    struct Run
    {
        QList<FrameTableRow> rows;
        mutable quint64 used = 0;
    };
    QMap<qint64, Run> m_runs; // by first row
    qint64 m_size = 0;
    qint64 m_most;
    mutable quint64 m_clock = 0;
};
