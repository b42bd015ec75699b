// SPDX-License-Identifier: GPL-3.0-or-later
// A LiveArchiveWriter on a thread of its own, fed from any thread: a wait for a lock, a
// full disk or a lost server never holds up the thread that receives the frames. Qt SQL
// connections stay on the thread that made them: the archive is opened, written and
// closed there only.
#pragma once

#include "livearchivewriter.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>

class LiveArchiveThread
{
public:
    // `report` gets the writer's lines on the thread that makes this object (which needs
    // an event loop for them); none come once this object is gone.
    LiveArchiveThread(const LiveArchiveWriter::Settings &settings,
                      LiveArchiveWriter::Reporter report);
    ~LiveArchiveThread(); // finish(0) if not called
    LiveArchiveThread(const LiveArchiveThread &) = delete;
    LiveArchiveThread &operator=(const LiveArchiveThread &) = delete;

    // Starts the thread and the writer (LiveArchiveWriter::start()). With `wait`, returns
    // once the archive's first opening was tried: false with `error` if it failed.
    bool start(bool wait, QString *error);

    // From any thread. The writer's thread is woken once wakeFrames are waiting, or
    // wakeMs after the first (on a thread with an event loop; at once on another): one
    // wake-up a frame cost more than the frame's own work. With Settings::waitForRoom,
    // returns once the frames held take less than Settings::memoryBytes, or the archive
    // takes no frames.
    // `mission`: the frame's parse by a mission, if one decoded it (kept with the frame).
    void add(const DecodedFrame &frame, const QString &input, qint64 position,
             const MissionFrame *mission = nullptr);
    static constexpr int wakeFrames = 256;
    static constexpr int wakeMs = 5;
    // The frames of add() in the archive and the reception id they are all up to, from any
    // thread (see LiveArchiveWriter::Progress).
    LiveArchiveWriter::Committed committed() const { return m_progress->committed(); }
    // The reception ids of add()'s frames, from before each commit ends.
    std::shared_ptr<OwnReceptions> ownReceptions() const { return m_own; }
    bool isOpen() const { return m_open; }
    // From any thread: whether the archive's first opening has been tried. Until then a new
    // file may be there without its layout.
    bool hasTriedOpening() const { return m_tried; }
    // Returns once what was added before is written (or tried), at most `timeoutMs` later.
    void flush(int timeoutMs);

    // Ends the writing (LiveArchiveWriter::finish()) and the thread, within `waitMs` or
    // the end of an attempt under way, whichever comes later.
    LiveArchiveWriter::Outcome finish(int waitMs);

private:
    bool post(std::function<void()> work);
    void drain(); // on the thread
    void wake(); // posts drain() once
    void noteProgress(); // on the thread

    LiveArchiveWriter::Settings m_settings;
    QThread m_thread;
    QMutex m_mutex; // guards m_context (work is posted to it until the end) and m_inbox
    QObject *m_context = nullptr;
    std::deque<SpooledFrame> m_inbox;
    MissionRecords m_records; // of add()'s missions
    qsizetype m_inboxBytes = 0; // LiveArchiveWriter::bytesOf() its frames
    bool m_drainPosted = false;
    QTimer *m_wakeTimer = nullptr; // on the writing thread, a child of m_context
    bool m_wakeStarted = false; // its start is posted
    std::unique_ptr<LiveArchiveWriter> m_writer; // used on the thread only
    std::unique_ptr<QObject> m_reports; // where reports are delivered
    LiveArchiveWriter::Reporter m_report;
    const std::shared_ptr<LiveArchiveWriter::Progress> m_progress
        = std::make_shared<LiveArchiveWriter::Progress>();
    const std::shared_ptr<OwnReceptions> m_own = std::make_shared<OwnReceptions>();
    std::atomic<bool> m_open {false};
    std::atomic<bool> m_tried {false};
    bool m_finished = false;
    std::atomic<bool> m_finishing {false}; // told to the thread's queued flushes
};
