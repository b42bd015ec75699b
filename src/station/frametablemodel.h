// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table: one row per frame the filter selects in a FrameStore, in the order of
// any of its columns, the whole store at once: the scrollbar stands for every row, and
// only the pages around the rows shown are read (FramePageReader) and kept (FramePageCache,
// the pages used last). A row not read yet shows a placeholder until its page comes. Live frames
// come in on top (newest first) or at the bottom (oldest first).
#pragma once

#include "framepagecache.h"
#include "framepagereader.h"
#include "framestore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QTimer>

#include <functional>

class FrameTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Station, Source, Destination, Path, Type, TmTime, Status, ColumnCount };
    // What sort() takes for the mission's order: the column MissionColumnProxy adds.
    static constexpr int Mission = ColumnCount;
    static constexpr int pageRows = 256;
    // The rows kept in memory: the pages used last.
    static constexpr int keptRows = 64 * pageRows;
    // The frame of a row, for the views and the exports.
    static constexpr int FrameRole = Qt::UserRole + 1;
    // A value to sort by: times as numbers, text as shown.
    static constexpr int SortRole = Qt::UserRole + 2;
    // False while the row's page is being read.
    static constexpr int LoadedRole = Qt::UserRole + 3;
    // The row's level against the operator's limits, as an int (0: within them).
    static constexpr int LevelRole = Qt::UserRole + 4;

    explicit FrameTableModel(QObject *parent = nullptr);

    // The store read from (not owned); the table starts again from its first row.
    void setStore(FrameStore *store);
    FrameStore *store() const { return m_store; }
    void setFilter(const FrameFilter &filter);
    const FrameFilter &filter() const { return m_filter; }
    // Reads the store again: the count, then the pages as they are shown.
    void reload();

    // Frames just appended to the store, in the order they came, with their decoding: on
    // top (the last one first) newest first, at the bottom oldest first, if the filter
    // lets them through; in one insertion, so that the view repaints once for them.
    void framesAppended(const QList<LiveFrame> &frames);
    // Frames another writer committed to the store, as its watcher reads them: those past
    // the reception id the count was read up to are appended, once the reads under way
    // end (the count's always, the pages' a second at most), so that they take their
    // place among the rows read.
    void framesCommitted(const QList<LiveFrame> &frames);

    // Frames the filter selects in the store; -1 while the count runs on a worker thread
    // (totalChanged() tells when it is known).
    qint64 totalRows() const { return m_total; }
    bool counting() const { return m_counting; }
    // The frame of a row; read at once, on this thread, if its page is not there yet
    // (the exports, the tests).
    StoredFrame frameAt(int row);
    bool isLoaded(int row) const { return findRow(row) != nullptr; }
    // The frames of `rows`, in their order, for `done` on this thread: at once for rows
    // held (true then), else once their pages are read on a worker thread. `error` says
    // why there are none (a failed read; the table read again meanwhile).
    using FramesRead = std::function<void(const QList<StoredFrame> &frames, const QString &error)>;
    bool readFrames(QList<int> rows, FramesRead done);
    // The rows held in memory (at most about keptRows).
    qint64 keptRowCount() const { return m_cache.size(); }
    // True while no page is being read.
    bool isIdle() const { return !m_counting && m_reader->isIdle(); }
    // Whether a row read or handed on since the last reload is reception `key`.
    bool holds(qint64 key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Any column, over every frame of the store, not the rows read; Mission where the
    // store can (sortsBy()), else nothing is done.
    void sort(int column, Qt::SortOrder order) override;
    bool sortsBy(int column) const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const
    {
        return m_order.descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    static ArchiveSort sortOf(int column);

    // The station this window is: its receptions in bold, the others' in the usual font.
    void setOwnStation(const QString &station);
    // How a row's frame stands against the limits (0 within; higher is worse), read once
    // when the row is made; the row is painted with `colour(level)`. Rows read before
    // are not judged again: reload() after a change.
    void setRowLevel(std::function<int(const DecodedFrame &)> level,
                     std::function<QColor(int)> colour);

    // The time a row shows, as the table writes it (for the tests and the status bar).
    static QString timeText(qint64 ms);

signals:
    void totalChanged();
    // The order went back to newest on top (a store that cannot keep the one asked).
    void orderReset();
    // A read of the store failed: the reason, for the status bar.
    void readFailed(const QString &reason);

private:
    using Row = FrameTableRow;
    static_assert(int(ColumnCount) == FrameTableRow::columns);
    // A row's texts: safe on any thread.
    static Row makeCells(const StoredFrame &frame, const DecodedFrame &decoded);
    // With its level against the limits: on the model's thread, where the limits live.
    Row makeRow(const StoredFrame &frame, const DecodedFrame &decoded) const;
    Row makeRow(const StoredFrame &frame) const { return makeRow(frame, decodeFrame(frame.raw)); }
    std::function<int(const DecodedFrame &)> m_rowLevel;
    std::function<QColor(int)> m_levelColour;

    const Row *findRow(qint64 row) const { return m_cache.find(row); }
    // Moves what is kept and asked for `count` rows down (rows came in above).
    void shift(qint64 count);
    // Asks for the page holding `row`.
    void request(qint64 row) const;
    void pageRead(const FramePageReader::Page &loaded);
    void takeCommitted();

    FrameStore *m_store = nullptr;
    FrameFilter m_filter;
    FrameOrder m_order;
    int m_sortColumn = Time;
    FramePageCache m_cache {keptRows};
    FramePageReader *m_reader;
    qint64 m_total = 0;
    bool m_counting = false;
    qint64 m_countUpTo = -1; // the reception id the count was read up to; -1: not known
    QSet<qint64> m_countMissing; // ids below it the count did not find
    qint64 m_appended = 0; // rows that came in on top since the reload
    quint64 m_layouts = 0; // rows read again in another place (a reload, a sort)
    qint64 m_live = 0; // rows that came in live, ever
    QString m_ownStation;
    QList<LiveFrame> m_committed; // waiting for the reads under way
    QTimer *m_committedWait;
};
