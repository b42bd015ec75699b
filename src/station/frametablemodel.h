// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table: one row per reception, newest on top, read from a FrameStore a page at
// a time as the view scrolls, so that an archive of a million frames is never loaded. Only
// a window of rows stays in memory while live frames come in on top: the older ones are
// dropped and read again from the store when scrolled to. Sorting is the store's order
// (by reception time, either way), so it covers every frame, not just the rows read.
#pragma once

#include "framestore.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>

class FrameTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Station, Source, Destination, Path, Type, TmTime, Status, ColumnCount };
    static constexpr int pageRows = 256;
    // The rows kept below the last one shown while live frames push them down.
    static constexpr int keptRows = 8 * pageRows;
    // The frame of a row, for the views and the exports.
    static constexpr int FrameRole = Qt::UserRole + 1;
    // A value to sort by: times as numbers, text as shown.
    static constexpr int SortRole = Qt::UserRole + 2;
    // The row's level against the operator's limits, as an int (0: within them).
    static constexpr int LevelRole = Qt::UserRole + 3;

    explicit FrameTableModel(QObject *parent = nullptr);

    // The store read from (not owned); the table starts again from its newest frame.
    void setStore(FrameStore *store);
    FrameStore *store() const { return m_store; }
    void setFilter(const FrameFilter &filter);
    const FrameFilter &filter() const { return m_filter; }
    // Reads the store again from the top.
    void reload();

    // Frames just appended to the store, in the order they came, with their decoding: on
    // top (the last one first) if the filter lets them through; in one insertion, so
    // that the view repaints once for them.
    void framesAppended(const QList<LiveFrame> &frames);

    // Frames the filter selects in the store (fetched or not); -1 while a count over an
    // archive runs on a worker thread (totalChanged() tells when it is known).
    qint64 totalRows() const { return m_total; }
    bool counting() const { return m_total < 0 && m_store; }
    const StoredFrame &frameAt(int row) const { return m_rows.at(row).frame; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // By reception time only: the store reads in that order from any row on. Another
    // column would have to be sorted over every frame of the archive at each read.
    void sort(int column, Qt::SortOrder order) override;
    static bool sortable(int column) { return column == Time; }
    Qt::SortOrder sortOrder() const { return m_order; }
    // How a row's frame stands against the limits (0 within; higher is worse), read once
    // when the row is made; the row is painted with `colour(level)`. Rows read before
    // are not judged again: reload() after a change.
    void setRowLevel(std::function<int(const DecodedFrame &)> level,
                     std::function<QColor(int)> colour);
    // The last row the view shows: the rows kept reach a window below it.
    void setLastShownRow(int row);

    // The time a row shows, as the table writes it (for the tests and the status bar).
    static QString timeText(qint64 ms);

signals:
    void totalChanged();

private:
    void startCount();
    void trim();

    struct Row
    {
        StoredFrame frame;
        QString cells[ColumnCount];
        quint32 status = 0;
        int level = 0;
    };
    Row makeRow(const StoredFrame &frame, const DecodedFrame &decoded) const;
    Row makeRow(const StoredFrame &frame) const { return makeRow(frame, decodeFrame(frame.raw)); }
    std::function<int(const DecodedFrame &)> m_rowLevel;
    std::function<QColor(int)> m_levelColour;

    FrameStore *m_store = nullptr;
    FrameFilter m_filter;
    QList<Row> m_rows;
    qint64 m_total = 0;
    bool m_atEnd = true; // every row the filter selects is fetched
    int m_countGeneration = 0;
    qint64 m_appendedWhileCounting = 0;
    Qt::SortOrder m_order = Qt::DescendingOrder; // newest on top
    int m_lastShown = 0;
};
