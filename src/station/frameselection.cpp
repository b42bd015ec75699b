// SPDX-License-Identifier: GPL-3.0-or-later
#include "frameselection.h"

#include "archive.h"
#include "archivestore.h"
#include "frametablemodel.h"
#include "frameview.h"

#include <QAbstractProxyModel>
#include <QFutureWatcher>
#include <QTableView>
#include <QtConcurrent/QtConcurrentRun>

FrameSelection::FrameSelection(FrameTableModel *model, QAbstractProxyModel *proxy,
                               QTableView *table, FrameView *view, QObject *parent)
    : QObject(parent), m_model(model), m_proxy(proxy), m_table(table), m_view(view)
{
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FrameSelection::changed);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                rowsRead(topLeft.row(), bottomRight.row());
            });
}

void FrameSelection::rowsRead(int first, int last)
{
    if (!m_currentUnread)
        return;
    const int row = m_proxy->mapToSource(m_table->currentIndex()).row();
    if (row >= first && row <= last && m_model->isLoaded(row))
        changed();
}

void FrameSelection::changed()
{
    const QModelIndex current = m_proxy->mapToSource(m_table->currentIndex());
    m_currentUnread = false;
    if (!current.isValid()) {
        m_view->clear();
        return;
    }
    // Not read here, on the window's thread (a page deep in ten million rows takes tens
    // of milliseconds): asked of the table's reader, shown when it comes.
    if (!m_model->isLoaded(current.row()) && m_model->totalRows() > current.row()) {
        m_currentUnread = true;
        m_view->clear();
        m_model->data(current, Qt::DisplayRole);
        return;
    }
    const StoredFrame &frame = m_model->frameAt(current.row());
    m_view->showFrame(frame);
    auto *archive = dynamic_cast<ArchiveFrameStore *>(m_store);
    if (!archive) {
        if (m_store)
            m_view->showHearings(m_store->hearings(frame));
        return;
    }
    // Read off the window's thread, on a connection of its own; shown if the frame is
    // still the one selected.
    if (frame.key <= 0)
        return;
    const qint64 key = frame.key;
    const QString target = archive->target();
    auto *watcher = new QFutureWatcher<QList<FrameHearing>>(this);
    connect(watcher, &QFutureWatcher<QList<FrameHearing>>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // Only a row held is looked at: frameAt() would read a row not held here, on the
        // window's thread (the current row moved to one not read yet). That row is shown,
        // with its own hearings, once its page comes.
        const QModelIndex now = m_proxy->mapToSource(m_table->currentIndex());
        if (now.isValid() && m_model->isLoaded(now.row()) && m_model->frameAt(now.row()).key == key)
            m_view->showHearings(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(storeReaders(), [target, key] {
        QList<FrameHearing> out;
        Archive reader;
        QString error;
        if (!reader.open(target, &error, Archive::Access::ReadOnly))
            return out;
        for (const ArchiveHearing &h : reader.hearings(key, &error))
            out.append(FrameHearing {h.station, h.firstMs, h.receptions});
        return out;
    }));
}
