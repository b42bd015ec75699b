// SPDX-License-Identifier: GPL-3.0-or-later
// quendal-decode: reads captures, decodes every frame once and writes the chosen format.
#include "decodetool.h"

#include "archive.h"
#include "capturereader.h"
#include "console.h"
#include "decodedframe.h"
#include "forwarder.h"
#include "forwarderthread.h"
#include "kisslink.h"
#include "livearchivethread.h"
#include "options.h"
#include "outputs.h"
#include "outputtarget.h"
#include "sharedfiles.h"
#include "systemio.h"
#include "version.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSysInfo>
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
constexpr int syncDelayMs = 100;
// Live: how long the end of a run waits for an archive that cannot take the last frames
// (locked, full, server gone) before leaving them in the spool.
constexpr int archiveEndWaitMs = 5000;
// The end of a run waits for the telemetry servers while they take frames, up to this long
// without progress (and live, up to forwardLiveEndMs in all); what is left stays queued.
constexpr int forwardIdleMs = 5000;
constexpr int forwardLiveEndMs = 5000;

QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    // Closes the outputs and prints the summary; false if anything failed (exit 2).
    bool closeAndReport();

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
    bool openArchive();
    bool openLiveArchive();
    bool finishLiveArchive();
    bool openForwarder();
    void finishForwarding();
    QString stationName() const;
    bool readArchive();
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
    qint64 m_position = 0; // of the frame in its input
    std::unique_ptr<Archive> m_archive;
    // Live: the archive written on a thread of its own.
    std::unique_ptr<LiveArchiveThread> m_liveArchive;
    std::unique_ptr<Forwarder> m_forwarder;
    // Live: the forwarder on a thread of its own, so that reading never waits on it.
    std::unique_ptr<ForwarderThread> m_liveForwarder;
    bool m_failed = false;
    bool m_countOnly = false;
    bool m_interrupted = false;
    qint64 m_readBytes = 0;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    // Live only.
    KissLink *m_link = nullptr;
    QEventLoop *m_loop = nullptr;
    bool m_syncPending = false;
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
    ++m_position;
    if (m_archive && !m_archive->add(frame, m_input, m_position)) {
        fail(m_archive->errorString());
        return;
    }
    if (m_liveArchive)
        m_liveArchive->add(frame, m_input, m_position);
    if (m_forwarder)
        m_forwarder->add(frame);
    if (m_liveForwarder)
        m_liveForwarder->add(frame);
    if (m_countOnly)
        return;
    decodeFrame(frame, m_frame);
    if (m_frame.status)
        ++m_tally.flagged;
    QString error;
    if (!m_outputs.write(index, m_frame, &error))
        fail(error);
    if (m_link) {
        // Each row reaches the system at once (a crashed run loses at most the frame being
        // written); a data sync within syncDelayMs makes it durable (a power cut loses at
        // most that window), without a disk wait for every frame.
        if (!m_syncPending) {
            m_syncPending = true;
            QTimer::singleShot(syncDelayMs, m_loop, [this] {
                m_syncPending = false;
                QString error;
                if (!m_failed && !m_outputs.sync(&error)) {
                    fail(error);
                    m_loop->quit();
                }
            });
        }
        m_lastReceptionMs = m_frame.hasReception ? m_frame.receptionMs : -1;
        showStatus(false);
    }
    // Let go of the reader's buffer, so that it can be reused for the next frame.
    m_frame.frameText.clear();
    m_frame.trame.clear();
}

// Every input is looked at without being opened (a FIFO gives its data to one open
// only): it must exist, be readable and not be the output file itself.
bool Run::checkInputs()
{
    FileId output;
    const bool outputExists = !m_options.output.isEmpty() && m_options.output != QLatin1String("-")
        && OutputTarget::identify(nativeFileName(m_options.output), &output);
    for (const QString &name : m_options.inputs) {
        struct stat st;
        if (name == QLatin1String("-")) {
            if (standardStreamClosed(STDIN_FILENO)) {
                fail(QStringLiteral("standard input: closed"));
                return false;
            }
            if (fstat(STDIN_FILENO, &st) != 0)
                continue;
        } else {
            const QByteArray native = nativeFileName(name);
            if (::stat(native.constData(), &st) != 0) {
                fail(errno == ENOENT
                         ? name + QLatin1String(": no such file")
                         : name + QLatin1String(": cannot read: ") + systemError(errno));
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                fail(name + QLatin1String(": is a folder, not a file"));
                return false;
            }
            if (::access(native.constData(), R_OK) != 0) {
                fail(name + QLatin1String(": cannot read: ") + systemError(errno));
                return false;
            }
        }
        if (outputExists && FileId {st.st_dev, st.st_ino} == output) {
            fail(QStringLiteral("%1: is also an input; not overwritten").arg(m_options.output));
            return false;
        }
        if (S_ISREG(st.st_mode))
            m_totalBytes += st.st_size;
    }
    return true;
}

bool Run::readInput(const QString &name)
{
    m_input = name;
    m_position = 0;
    const bool isStdin = name == QLatin1String("-");
    const int fd = isStdin
        ? STDIN_FILENO
        : ::open(nativeFileName(name).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(inputLabel(name) + QLatin1String(": cannot read: ") + systemError(errno));
        return false;
    }
    struct FdCloser
    {
        int fd;
        bool owned;
        ~FdCloser()
        {
            if (owned)
                ::close(fd);
        }
    } closer {fd, !isStdin};

    CaptureReader reader(*this, m_options.kind, m_options.keepBadEscapes, m_countOnly);
    m_outputs.beginInput(name);
    const qint64 decodedBefore = m_tally.decoded;
    const qint64 droppedBefore = m_tally.dropped;
    qint64 inputBytes = 0;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        if (interruptSignal()) {
            m_interrupted = true;
            return false;
        }
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunkBytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(inputLabel(name) + QLatin1String(": read error: ") + systemError(errno));
            return false;
        }
        if (n == 0)
            break;
        inputBytes += n;
        reader.feed(QByteArrayView(chunk.constData(), n));
        m_doneBytes += n;
        if (m_failed)
            return false;
        if (m_outputs.hasError()) {
            // The real error, without the reader's view of a frame cut short.
            fail(m_outputs.errorText());
            return false;
        }
        m_console.progress(m_tally, m_doneBytes);
    }
    reader.finish();
    if (m_outputs.hasError())
        fail(m_outputs.errorText());
    m_readBytes += inputBytes;
    if (!m_failed && inputBytes > 0 && m_tally.decoded == decodedBefore
        && m_tally.dropped == droppedBefore)
        m_console.warn(inputLabel(name) + QLatin1String(": no frame found"));
    return !m_failed;
}

bool Run::openArchive()
{
    if (m_options.archive.isEmpty())
        return true;
    m_archive = std::make_unique<Archive>();
    QString error;
    if (!m_archive->open(m_options.archive, &error)) {
        fail(error);
        return false;
    }
    m_archive->setStation(stationName());
    return true;
}

QString Run::stationName() const
{
    return m_options.station.isEmpty() ? QSysInfo::machineHostName() : m_options.station;
}

bool Run::openLiveArchive()
{
    if (m_options.archive.isEmpty())
        return true;
    LiveArchiveWriter::Settings settings;
    settings.target = m_options.archive;
    settings.station = stationName();
    // Each frame committed within 50 ms of its arrival.
    settings.commitMs = 50;
    m_liveArchive = std::make_unique<LiveArchiveThread>(
        settings, [this](const QString &line, bool) { m_console.info(line); });
    QString error;
    // A target that cannot be an archive ends the run at once; a lock or a server out
    // of reach is waited for, with the frames kept meanwhile.
    if (!m_liveArchive->start(true, &error)) {
        if (!LiveArchiveWriter::mayMend(error)) {
            m_liveArchive.reset();
            fail(error);
            return false;
        }
    }
    return true;
}

bool Run::finishLiveArchive()
{
    if (!m_liveArchive)
        return true;
    const LiveArchiveWriter::Outcome outcome = m_liveArchive->finish(archiveEndWaitMs);
    m_liveArchive.reset();
    if (outcome.lost > 0) {
        fail(QStringLiteral("archive: %1 frames could not be kept: %2")
                 .arg(outcome.lost)
                 .arg(outcome.error));
        return false;
    }
    if (outcome.spooled > 0)
        m_console.error(
            QStringLiteral("archive: %1 frames not written yet (%2); kept in %3, "
                           "written by the next run to this archive")
                .arg(outcome.spooled)
                .arg(outcome.error.isEmpty() ? QStringLiteral("earlier run") : outcome.error,
                     outcome.spoolPath));
    return true;
}

bool Run::openForwarder()
{
    if (m_options.forward.isEmpty())
        return true;
    Forwarder::Settings settings;
    for (const QString &url : m_options.forward)
        settings.servers << QUrl(url);
    settings.station.noradId = m_options.noradId;
    settings.station.callsign = m_options.callsign;
    settings.station.latitude = m_options.latitude;
    settings.station.longitude = m_options.longitude;
    settings.station.version = QStringLiteral(QUENDAL_VERSION);
    settings.maxPerSecond = m_options.forwardRate;
    // With an archive written, the queue is its table: what the archive holds is sent.
    if (!m_options.archive.isEmpty()) {
        settings.archive = m_options.archive;
        settings.archiveStation = stationName();
    }
    QString error;
    if (m_options.live()) {
        m_liveForwarder = std::make_unique<ForwarderThread>(settings);
        QObject::connect(m_liveForwarder.get(), &ForwarderThread::message,
                         [this](const QString &line) { m_console.warn(line); });
        if (!m_liveForwarder->start(&error)) {
            m_liveForwarder.reset();
            fail(error);
            return false;
        }
        return true;
    }
    m_forwarder = std::make_unique<Forwarder>(settings);
    QObject::connect(m_forwarder.get(), &Forwarder::message,
                     [this](const QString &line) { m_console.warn(line); });
    if (!m_forwarder->open(&error)) {
        m_forwarder.reset();
        fail(error);
        return false;
    }
    return true;
}

void Run::finishForwarding()
{
    if (!m_forwarder && !m_liveForwarder)
        return;
    qint64 left = 0;
    Forwarder::Tally tally;
    QString place;
    if (m_liveForwarder) {
        const ForwarderThread::Status status
            = m_liveForwarder->finish(forwardIdleMs, forwardLiveEndMs);
        // The lines said on the forwarder's thread while it drained.
        QCoreApplication::sendPostedEvents();
        left = status.pending;
        tally = status.tally;
        place = status.place;
    } else {
        left = m_forwarder->drain(forwardIdleMs, 0);
        tally = m_forwarder->tally();
        place = m_forwarder->queuePath();
    }
    if (tally.skipped > 0)
        m_console.warn(QStringLiteral("forward: %1 frames not sent: no reception time, or not "
                                      "whole bytes")
                           .arg(tally.skipped));
    if (left > 0)
        m_console.error(
            QStringLiteral("forward: %1 frames not sent yet (%2); kept in %3, sent "
                           "by the next run that forwards")
                .arg(left)
                .arg(tally.lastError.isEmpty() ? QStringLiteral("servers slow") : tally.lastError,
                     place));
    else if (!m_options.quiet)
        printError(
            QStringLiteral("forward: %1 sent, %2 refused").arg(tally.sent).arg(tally.refused));
    m_forwarder.reset();
    m_liveForwarder.reset();
}

// The frames of an archive, in reception order, as if read from their inputs again.
bool Run::readArchive()
{
    Archive archive;
    QString error;
    if (!archive.open(m_options.fromArchive, &error, Archive::Access::ReadOnly)) {
        fail(error);
        return false;
    }
    ArchiveQuery query;
    if (m_options.hasSince)
        query.sinceMs = m_options.sinceMs;
    if (m_options.hasUntil)
        query.untilMs = m_options.untilMs;
    query.station = m_options.station;
    bool first = true;
    const bool ok = archive.read(
        query,
        [&](const ArchivedFrame &f) {
            if (first || f.input != m_input) {
                m_input = f.input;
                m_outputs.beginInput(f.input);
                first = false;
            }
            frame(f.raw);
            return !m_failed && !m_outputs.hasError();
        },
        &error);
    if (!ok)
        fail(error);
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
    if (!openLiveArchive() || !openForwarder() || !m_outputs.open(&error)) {
        if (!error.isEmpty())
            fail(error);
        return 2;
    }
    for (const QString &warning : m_outputs.warnings())
        m_console.warn(warning);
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
    // The archive first: the forwarding queue in it takes the frames it has committed.
    finishLiveArchive();
    finishForwarding();
    return closeAndReport() ? 0 : 2;
}

bool Run::closeAndReport()
{
    QString error;
    if (!m_outputs.close(m_failed, &error))
        fail(error);
    if (m_failed) {
        m_console.clearProgress();
        return false;
    }
    m_console.summary(m_tally);
    return true;
}

int Run::exec()
{
    // Before anything is opened: no file of the run may be written over another.
    const QString shared = sharedFileError(m_options);
    if (!shared.isEmpty()) {
        fail(shared);
        return 2;
    }
    if (m_options.live())
        return execLive();
    const bool fromArchive = !m_options.fromArchive.isEmpty();
    if (!fromArchive && !checkInputs())
        return 2;
    QString error;
    if (!openArchive() || !openForwarder() || !m_outputs.open(&error)) {
        if (!error.isEmpty())
            fail(error);
        return 2;
    }
    m_countOnly = m_options.format == OutputFormat::None && m_options.journalFolder.isEmpty()
        && !m_archive && !m_forwarder;
    m_console.enableProgress(m_totalBytes);
    catchInterrupts();

    if (fromArchive) {
        readArchive();
    } else {
        for (const QString &name : m_options.inputs) {
            if (!readInput(name))
                break;
        }
    }
    // Everything read so far is committed, even after a failure elsewhere.
    if (m_archive && !m_archive->commit())
        fail(m_archive->errorString());
    if (m_interrupted) {
        // Journals are whole or absent; a replaced output stays as it was.
        m_outputs.interrupt();
        m_console.clearProgress();
        const int signal = interruptSignal();
        m_console.error(signal == SIGTERM ? QStringLiteral("terminated")
                                          : QStringLiteral("interrupted"));
        return 128 + signal;
    }
    finishForwarding();
    if (!closeAndReport())
        return 2;
    if (m_archive && !m_options.quiet)
        printError(QStringLiteral("archive: %1 new frames, %2 new receptions")
                       .arg(m_archive->newFrames())
                       .arg(m_archive->newReceptions()));
    // Something was read, but not one frame in it: not a silent success.
    return m_readBytes > 0 && m_tally.decoded == 0 ? 1 : 0;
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
    routeQtMessages(parsed.options.quiet);
    Run run(parsed.options);
    return run.exec();
}
