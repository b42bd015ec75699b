// SPDX-License-Identifier: GPL-3.0-or-later
// Argument bytes, closed standard streams and interrupts.
#include "systemio.h"

#include <QFile>
#include <QHash>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

QHash<QString, QByteArray> &rawNames()
{
    static QHash<QString, QByteArray> names;
    return names;
}

bool closedStreams[3] = {false, false, false};
volatile sig_atomic_t receivedSignal = 0;

extern "C" void onInterrupt(int signal)
{
    receivedSignal = signal;
}

void remember(const QByteArray &raw)
{
    const QString decoded = QFile::decodeName(raw);
    if (QFile::encodeName(decoded) != raw)
        rawNames().insert(decoded, raw);
}

} // namespace

void prepareProcess(int argc, char **argv)
{
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            closedStreams[fd] = true;
            const int filler = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (filler >= 0 && filler != fd) {
                ::dup2(filler, fd);
                ::close(filler);
            }
        }
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        remember(raw);
        const qsizetype equals = raw.indexOf('=');
        if (raw.startsWith("--") && equals > 0)
            remember(raw.mid(equals + 1));
    }
}

QByteArray nativeFileName(const QString &name)
{
    const auto found = rawNames().constFind(name);
    return found != rawNames().constEnd() ? *found : QFile::encodeName(name);
}

bool standardStreamClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedStreams[fd];
}

void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal()
{
    return receivedSignal;
}
