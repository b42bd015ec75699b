// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's page reads: the pages asked for wait in a short queue (the last asked
// read first, the oldest forgotten: rows scrolled past), one is read at a time on a worker
// thread, where its rows' texts are made too, and handed back with what the table was
// when it was asked. A restart forgets the queue and the read under way.
#pragma once

#include "framepagecache.h"
#include "framestore.h"

#include <QList>
#include <QObject>

#include <functional>

class FramePageReader : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        qint64 offset;
        bool withCount;
    };
    // What the table was when a read started: rows that came in on top since its last
    // reload, rows that came in live ever.
    struct Marks
    {
        qint64 appended = 0;
        qint64 live = 0;
    };
    struct Page
    {
        Request request {0, false};
        Marks marks;
        FramePage page;
        QList<FrameTableRow> rows; // one per frame of the page
        QList<DecodedFrame> decoded; // their frames, for their levels
    };
    // The read of a request, made as it starts; the table's marks then.
    using JobFor = std::function<PageJob(const Request &)>;
    using MarksNow = std::function<Marks()>;
    // A row's texts, on the worker thread.
    using RowMaker = std::function<FrameTableRow(const StoredFrame &, const DecodedFrame &)>;

    FramePageReader(JobFor job, MarksNow marks, RowMaker rows, QObject *parent = nullptr);

    // Asks for the page of `pageRows` rows that holds `row`; the last asked is read first.
    void ask(qint64 row, int pageRows);
    // Asks for the rows from `offset` on, with the count if `withCount`, and reads them.
    void askNow(qint64 offset, bool withCount);
    // What is asked and not read yet moves `count` rows down (rows came in above).
    void shift(qint64 count);
    // Forgets what is asked (not the read under way).
    void forget() { m_queue.clear(); }
    // Forgets what is asked and the read under way (its page is not handed on).
    void restart();
    // True while no page is being read or waits to be.
    bool isIdle() const { return !m_running && m_queue.isEmpty(); }

signals:
    // A page read for what was asked since the last restart.
    void pageRead(const FramePageReader::Page &page);
    // A read ended and the next started, if any.
    void readEnded();

private:
    void startNext();

    JobFor m_job;
    MarksNow m_marks;
    RowMaker m_rows;
    QList<Request> m_queue; // pages asked for, not read yet
    bool m_running = false;
    Request m_runningRequest {0, false};
    int m_runningGeneration = 0;
    int m_generation = 0; // a read of an earlier restart is not handed on
    int m_pageRows = 256;
};
