// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: reads captures, decodes every frame once and writes the chosen format.
#include "decodetool.h"

#include "capturereader.h"
#include "console.h"
#include "decodedframe.h"
#include "kisslink.h"
#include "options.h"
#include "outputs.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype chunkBytes = 64 * 1024;

QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
}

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

// The run loop: every input read in chunks into a CaptureReader, every frame it finds
// decoded once and handed to the outputs.
class Run : public FrameSink
{
public:
    explicit Run(const Options &options)
        : m_options(options), m_console(options.quiet), m_outputs(options)
    {
    }
    int exec();
    // Live: frames from a KISS link until SIGINT or SIGTERM, each written at once.
    int execLive();

    void frame(const RawFrame &frame) override;
    void dropped(const QString &what) override
    {
        ++m_tally.dropped;
        warn(what);
    }
    void skipped() override { ++m_tally.skipped; }
    void notice(const QString &what) override { warn(what); }

private:
    bool checkInputs();
    bool readInput(const QString &name);
    void warn(const QString &what)
    {
        m_console.warn(inputLabel(m_input) + QLatin1String(": ") + what);
    }
    void fail(const QString &message);
    void showStatus(bool force);

    const Options &m_options;
    Console m_console;
    Outputs m_outputs;
    Tally m_tally;
    DecodedFrame m_frame;
    QString m_input;
    bool m_failed = false;
    bool m_countOnly = false;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    // Live only.
    KissLink *m_link = nullptr;
    QEventLoop *m_loop = nullptr;
    qint64 m_lastReceptionMs = -1;
};

void Run::fail(const QString &message)
{
    if (!m_failed)
        m_console.error(message);
    m_failed = true;
    if (m_loop)
        m_loop->quit();
}

void Run::frame(const RawFrame &frame)
{
    if (m_failed)
        return;
    const qint64 index = ++m_tally.decoded;
    if (m_countOnly)
        return;
    decodeFrame(frame, m_frame);
    if (m_frame.status)
        ++m_tally.flagged;
    QString error;
    if (!m_outputs.write(index, m_frame, &error))
        fail(error);
    if (m_link) {
        m_lastReceptionMs = m_frame.hasReception ? m_frame.receptionMs : -1;
        showStatus(false);
    }
    // Let go of the reader's buffer, so that it can be reused for the next frame.
    m_frame.frameText.clear();
    m_frame.trame.clear();
}

bool Run::checkInputs()
{
    for (const QString &name : m_options.inputs) {
        if (name == QLatin1String("-")) {
            struct stat st;
            if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
                m_totalBytes += st.st_size;
            continue;
        }
        const QFileInfo info(name);
        if (!info.exists()) {
            fail(name + QLatin1String(": no such file"));
            return false;
        }
        if (info.isDir()) {
            fail(name + QLatin1String(": is a folder, not a file"));
            return false;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(name + QLatin1String(": cannot read: ") + file.errorString());
            return false;
        }
        if (info.isFile())
            m_totalBytes += info.size();
    }
    return true;
}

bool Run::readInput(const QString &name)
{
    m_input = name;
    QFile file;
    const bool isStdin = name == QLatin1String("-");
    const bool opened = isStdin
        ? file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered)
        : (file.setFileName(name), file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    if (!opened) {
        fail(inputLabel(name) + QLatin1String(": cannot read: ") + file.errorString());
        return false;
    }

    CaptureReader reader(*this, m_options.kind, m_options.keepBadEscapes, m_countOnly);
    m_outputs.beginInput(name);
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunkBytes);
        if (n < 0) {
            fail(inputLabel(name) + QLatin1String(": read error: ") + file.errorString());
            return false;
        }
        if (n == 0)
            break;
        reader.feed(QByteArrayView(chunk.constData(), n));
        m_doneBytes += n;
        if (m_failed || m_outputs.hasError())
            break;
        m_console.progress(m_tally, m_doneBytes);
    }
    if (m_failed)
        return false;
    reader.finish();
    if (m_outputs.hasError())
        fail(m_outputs.errorText());
    return !m_failed;
}

void Run::showStatus(bool force)
{
    QString text = m_link->state() == KissLink::State::Waiting
        ? QStringLiteral("waiting for %1").arg(m_link->targetText())
        : m_link->stateText();
    text += QStringLiteral(", %1 frames").arg(m_tally.decoded);
    if (m_lastReceptionMs >= 0) {
        char utc[32];
        const int n = formatUtc(m_lastReceptionMs, utc);
        text += QStringLiteral(", last at ") + QString::fromLatin1(utc, n);
    }
    m_console.status(text, force);
}

int Run::execLive()
{
    QString error;
    if (!m_outputs.open(&error)) {
        fail(error);
        return 2;
    }
    KissLink link(*this);
    const bool tcp = !m_options.kissTcp.isEmpty();
    if (!(tcp ? link.setTcp(m_options.kissTcp, &error)
              : link.setSerial(m_options.kissSerial, &error))) {
        fail(error);
        return 2;
    }
    link.setKeepBadEscapes(m_options.keepBadEscapes);
    m_input = link.targetText();
    m_outputs.beginInput(tcp ? m_options.kissTcp : m_options.kissSerial);

    StopSignals stop;
    if (!stop.isOpen()) {
        fail(QStringLiteral("cannot watch for SIGINT and SIGTERM: ")
             + QString::fromLocal8Bit(std::strerror(errno)));
        return 2;
    }
    QEventLoop loop;
    m_loop = &loop;
    m_link = &link;
    QSocketNotifier notifier(stop.readFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    bool announced = false;
    QObject::connect(&link, &KissLink::stateChanged, &loop, [&](KissLink::State state) {
        switch (state) {
        case KissLink::State::Connecting:
            // Retries are said by the waiting line before them.
            if (!announced)
                m_console.info(link.stateText());
            announced = true;
            break;
        case KissLink::State::Connected:
        case KissLink::State::Waiting:
            m_console.info(link.stateText());
            break;
        case KissLink::State::Idle:
            return;
        }
        showStatus(true);
    });
    // The status line also follows a link that stays quiet.
    QTimer statusTimer;
    QObject::connect(&statusTimer, &QTimer::timeout, &loop, [this] { showStatus(true); });
    m_console.enableStatus();
    statusTimer.start(1000);

    link.start();
    if (!m_failed)
        loop.exec();
    statusTimer.stop();
    link.stop();
    m_link = nullptr;
    m_loop = nullptr;
    if (!m_outputs.close(m_failed, &error))
        fail(error);
    if (m_failed) {
        m_console.clearProgress();
        return 2;
    }
    m_console.summary(m_tally);
    return 0;
}

int Run::exec()
{
    if (m_options.live())
        return execLive();
    if (!checkInputs())
        return 2;
    QString error;
    if (!m_outputs.open(&error)) {
        fail(error);
        return 2;
    }
    m_countOnly = m_options.format == OutputFormat::None && m_options.journalFolder.isEmpty();
    m_console.enableProgress(m_totalBytes);

    for (const QString &name : m_options.inputs) {
        if (!readInput(name))
            break;
    }
    if (!m_outputs.close(m_failed, &error))
        fail(error);
    if (m_failed) {
        m_console.clearProgress();
        return 2;
    }
    m_console.summary(m_tally);
    return 0;
}

} // namespace

int runDecodeTool(const QStringList &arguments)
{
    const ParsedOptions parsed = parseOptions(arguments);
    switch (parsed.action) {
    case ParsedOptions::Print: {
        const QByteArray text = parsed.text.toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return parsed.exitCode;
    }
    case ParsedOptions::Fail:
        printError(parsed.text);
        return parsed.exitCode;
    case ParsedOptions::Run:
        break;
    }
    Run run(parsed.options);
    return run.exec();
}
