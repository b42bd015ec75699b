// SPDX-License-Identifier: GPL-3.0-or-later
// The handler only writes a byte on a pipe (and marks a second signal): everything else
// is done from the event loop.
#include "quitsignals.h"

#include "archive.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};
std::atomic<bool> s_closing {false};
std::atomic<bool> s_signalled {false};
struct sigaction s_previous[std::size(quitSignals)];

void handle(int)
{
    const int saved = errno;
    s_signalled.store(true);
    if (s_closing.exchange(true))
        Archive::stopWaiting();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = &handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &action, &s_previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void QuitSignals::closing()
{
    s_closing.store(true);
}

bool QuitSignals::signalled()
{
    return s_signalled.load();
}

void QuitSignals::readPipe()
{
    char bytes[16];
    bool any = false;
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        emit quitRequested();
}
