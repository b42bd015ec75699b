// SPDX-License-Identifier: GPL-3.0-or-later
// A batch run: the inputs read in chunks into a CaptureReader (or an archive read back),
// each frame decoded once and handed on.
#include "decoderun.h"

#include "capturereader.h"
#include "missionredecode.h"
#include "outputtarget.h"
#include "sharedfiles.h"
#include "systemio.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DecodeRunLimits;

void DecodeRun::fail(const QString &message)
{
    if (!m_failed)
        m_console.error(message);
    m_failed = true;
    if (m_loop)
        m_loop->quit();
}

void DecodeRun::frame(const RawFrame &frame)
{
    if (m_failed)
        return;
    const qint64 index = ++m_tally.decoded;
    ++m_position;
    if (m_countOnly)
        return;
    // Decoded once: the archive and every output take this frame.
    decodeFrame(frame, m_frame);
    // A mission's frame is parsed once too, for the archive and the outputs.
    const MissionFrame *mission
        = m_archive || m_liveArchive ? m_outputs.parseMission(m_frame) : nullptr;
    if (m_archive && !m_archive->add(m_frame, m_input, m_position, mission)) {
        fail(m_archive->errorString());
        return;
    }
    if (m_liveArchive)
        m_liveArchive->add(m_frame, m_input, m_position, mission);
    if (m_forwarder)
        m_forwarder->add(frame);
    if (m_liveForwarder)
        m_liveForwarder->add(frame);
    QString error;
    if (!m_outputs.write(index, m_frame, &error))
        fail(error);
    if (m_outputs.lastFlagged())
        ++m_tally.flagged;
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
bool DecodeRun::checkInputs()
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

bool DecodeRun::readInput(const QString &name)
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

// The mission frames kept in the archive (written or read) against the mission files
// loaded: those decoded by another version of a file are said, or with --redecode decoded
// again.
bool DecodeRun::checkMissionVersions()
{
    if (m_outputs.missions().all().empty())
        return true;
    QString error;
    if (m_archive && m_options.redecode) {
        qint64 frames = 0;
        if (!MissionRedecode::redecode(*m_archive, m_outputs.missions(), &frames, &error)) {
            fail(m_archive->errorString().isEmpty() ? error : m_archive->errorString());
            return false;
        }
        if (!m_options.quiet)
            printError(QStringLiteral("archive: %1 mission frames decoded again").arg(frames));
        return true;
    }
    Archive read;
    Archive *archive = m_archive.get();
    if (!archive && !m_options.fromArchive.isEmpty()) {
        if (!read.open(m_options.fromArchive, &error, Archive::Access::ReadOnly))
            return true; // said when the frames are read
        archive = &read;
    }
    QStringList notices;
    if (archive && !MissionRedecode::stale(*archive, m_outputs.missions(), &notices, &error)) {
        fail(error);
        return false;
    }
    for (const QString &notice : std::as_const(notices))
        m_console.warn(notice);
    return true;
}

// The frames of an archive, in reception order, as if read from their inputs again.
bool DecodeRun::readArchive()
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

bool DecodeRun::closeAndReport()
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

int DecodeRun::exec()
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
    for (const QString &warning : m_outputs.warnings())
        m_console.warn(warning);
    if (!checkMissionVersions())
        return 2;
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
    const bool forwarded = finishForwarding();
    if (!closeAndReport())
        return 2;
    if (m_archive && !m_options.quiet)
        printError(QStringLiteral("archive: %1 new frames, %2 new receptions")
                       .arg(m_archive->newFrames())
                       .arg(m_archive->newReceptions()));
    // Something was read, but not one frame in it: not a silent success.
    return (m_readBytes > 0 && m_tally.decoded == 0) || !forwarded ? 1 : 0;
}
