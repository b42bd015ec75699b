// SPDX-License-Identifier: GPL-3.0-or-later
// A thread for an import's batches (Archive::BatchThread), for the caller to own: one
// batch at a time, joined before the next starts and at the end.
#pragma once

#include "archive.h"

#include <thread>

class ImportThread : public Archive::BatchThread
{
public:
    ImportThread() = default;
    ImportThread(const ImportThread &) = delete;
    ImportThread &operator=(const ImportThread &) = delete;
    ~ImportThread() override { wait(); }

    void start(std::function<void()> work) override
    {
        wait();
        m_thread = std::thread(std::move(work));
    }
    void wait() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
