// SPDX-License-Identifier: GPL-3.0-or-later
#include "framepagereader.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The pages asked for and not read yet: those asked for last are the rows shown, the
// others were scrolled past.
constexpr int queuedPages = 6;

} // namespace

FramePageReader::FramePageReader(JobFor job, MarksNow marks, RowMaker rows, QObject *parent)
    : QObject(parent), m_job(std::move(job)), m_marks(std::move(marks)), m_rows(std::move(rows))
{
}

void FramePageReader::ask(qint64 row, int pageRows)
{
    m_pageRows = pageRows;
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        const Request r = m_queue.at(i);
        if (row >= r.offset && row < r.offset + pageRows) {
            m_queue.move(i, m_queue.size() - 1); // asked again: read sooner
            return;
        }
    }
    if (m_running && m_runningGeneration == m_generation && row >= m_runningRequest.offset
        && row < m_runningRequest.offset + pageRows)
        return;
    m_queue.append({row - row % pageRows, false});
    if (m_queue.size() > queuedPages)
        m_queue.removeFirst();
    // Not from the view's painting: once it is done.
    if (!m_running)
        QTimer::singleShot(0, this, &FramePageReader::startNext);
}

void FramePageReader::askNow(qint64 offset, bool withCount)
{
    m_queue.append({offset, withCount});
    startNext();
}

void FramePageReader::shift(qint64 count)
{
    for (Request &r : m_queue)
        r.offset += count;
}

void FramePageReader::restart()
{
    ++m_generation;
    m_queue.clear();
}

void FramePageReader::startNext()
{
    if (m_running || m_queue.isEmpty())
        return;
    const Request request = m_queue.takeLast();
    const PageJob job = m_job(request);
    if (!job) {
        m_queue.clear();
        return;
    }
    m_running = true;
    m_runningRequest = request;
    m_runningGeneration = m_generation;
    const int generation = m_generation;
    const Marks marks = m_marks();
    auto *watcher = new QFutureWatcher<Page>(this);
    connect(watcher, &QFutureWatcher<Page>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        m_running = false;
        if (generation == m_generation)
            emit pageRead(watcher->result());
        startNext();
        emit readEnded();
    });
    // The rows' texts are made there too: the window's thread only takes them.
    watcher->setFuture(QtConcurrent::run(storeReaders(), [job, request, marks, rows = m_rows] {
        yieldToWindow();
        Page loaded;
        loaded.request = request;
        loaded.marks = marks;
        loaded.page = job();
        loaded.rows.reserve(loaded.page.frames.size());
        loaded.decoded.reserve(loaded.page.frames.size());
        for (const StoredFrame &frame : std::as_const(loaded.page.frames)) {
            loaded.decoded.append(decodeFrame(frame.raw));
            loaded.rows.append(rows(frame, loaded.decoded.constLast()));
        }
        return loaded;
    }));
}
