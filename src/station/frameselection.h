// SPDX-License-Identifier: GPL-3.0-or-later
// The frame selected in the table, shown in the frame view with the stations that heard
// it; from an archive those are read off the window's thread, on a connection of their
// own, and shown if the frame is still the one selected.
#pragma once

#include <QObject>

class FrameStore;
class FrameTableModel;
class FrameView;
class QAbstractProxyModel;
class QTableView;

class FrameSelection : public QObject
{
    Q_OBJECT

public:
    // `table` shows `model` through `proxy`; none is owned.
    FrameSelection(FrameTableModel *model, QAbstractProxyModel *proxy, QTableView *table,
                   FrameView *view, QObject *parent = nullptr);

    // The store the table shows (not owned).
    void setStore(FrameStore *store) { m_store = store; }

private:
    void changed();
    // A row of the model read or changed: the current frame shown if it was waiting for it.
    void rowsRead(int first, int last);

    FrameTableModel *m_model;
    QAbstractProxyModel *m_proxy;
    QTableView *m_table;
    FrameView *m_view;
    FrameStore *m_store = nullptr;
    // The current row's page is being read: the frame is shown once it is in.
    bool m_currentUnread = false;
};
