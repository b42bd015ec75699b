// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows as its view takes them: the model's own, row for row, told to the
// view so that no step costs it more as the archive grows. Qt's header keeps one entry per
// row: rows inserted on top of ten million would move them all (and the first such
// insertion copy them to a larger block), so rows that come in above others are told as
// rows added at the end, with every row from the first new one on changed (the selection
// and the current row moving with their frames); and a count of millions of rows, inserted
// or after a reset, is told `step` rows per event-loop turn, the window painted and
// answering in between.
#pragma once

#include <QIdentityProxyModel>
#include <QTimer>

class TableRowsProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    static constexpr int defaultStep = 500000;

    explicit TableRowsProxy(QObject *parent = nullptr, int step = defaultStep);
    void setSourceModel(QAbstractItemModel *source) override;
    // The model's rows but those not told to the view yet (the last ones).
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Rows of the model the view does not have yet.
    int pendingRows() const { return m_pending; }

private:
    void aboutToInsert(const QModelIndex &parent, int first, int last);
    void inserted(const QModelIndex &parent, int first, int last);
    void resetDone();
    void tellMore();

    int m_step;
    // The source's rows being inserted above others: [m_first, m_first + m_count).
    int m_first = -1;
    int m_count = 0;
    // Appended rows only counted here, told on later turns.
    bool m_deferred = false;
    int m_pending = 0;
    int m_shownBeforeReset = 0;
    QTimer m_more;
};
