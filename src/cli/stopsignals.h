// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM watched from an event loop.
#pragma once

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

// SIGINT and SIGTERM turned into a byte on a pipe, which the event loop watches: the
// handler itself does nothing else, so that outputs are closed from the loop.
class StopSignals
{
public:
    StopSignals()
    {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = &StopSignals::handle;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 2; ++i)
            ::sigaction(stopSignals[i], &action, &m_previous[i]);
        m_open = true;
    }
    ~StopSignals()
    {
        if (!m_open)
            return;
        for (int i = 0; i < 2; ++i)
            ::sigaction(stopSignals[i], &m_previous[i], nullptr);
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }
    bool isOpen() const { return m_open; }
    int readFd() const { return s_pipe[0]; }

private:
    static constexpr int stopSignals[2] = {SIGINT, SIGTERM};
    static void handle(int)
    {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
        errno = saved;
    }

    static inline int s_pipe[2] = {-1, -1};
    struct sigaction m_previous[2];
    bool m_open = false;
};
