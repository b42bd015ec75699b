// SPDX-License-Identifier: GPL-3.0-or-later
// One run of quendal-decode: its inputs (capture files, a KISS link or an archive) read,
// every frame decoded once and handed to the outputs, the archive and the forwarder.
#pragma once

#include "archive.h"
#include "console.h"
#include "decodedframe.h"
#include "forwarder.h"
#include "forwarderthread.h"
#include "framesink.h"
#include "importthread.h"
#include "kisslink.h"
#include "livearchivethread.h"
#include "options.h"
#include "outputs.h"

#include <QEventLoop>
#include <QString>

#include <cstring>
#include <memory>

namespace DecodeRunLimits {

constexpr qsizetype chunkBytes = 64 * 1024;
constexpr int syncDelayMs = 100;
// Live: how long the end of a run waits for an archive that cannot take the last frames
// (locked, full, server gone) before leaving them in the spool.
constexpr int archiveEndWaitMs = 5000;
// The end of a run waits for the telemetry servers while they take frames, up to this long
// without progress (and live, up to forwardLiveEndMs in all); what is left stays queued.
constexpr int forwardIdleMs = 5000;
constexpr int forwardLiveEndMs = 5000;

} // namespace DecodeRunLimits

inline QString inputLabel(const QString &name)
{
    return name == QLatin1String("-") ? QStringLiteral("standard input") : name;
}

inline QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The run loop: every input read in chunks into a CaptureReader, every frame it finds
// decoded once and handed to the outputs.
class DecodeRun : public FrameSink
{
public:
    explicit DecodeRun(const Options &options)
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
    // Sends what is left and tells how it went; false if frames came and none could be
    // forwarded.
    bool finishForwarding();
    QString stationName() const;
    bool readArchive();
    bool checkMissionVersions();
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
    // Batch imports write on it while the next frames are decoded; it outlives the archive.
    ImportThread m_importThread;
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
