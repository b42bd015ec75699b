// SPDX-License-Identifier: GPL-3.0-or-later
// The run's archive (batch, or live on a thread of its own) and its forwarding to
// telemetry servers: opened before the frames, closed after them.
#include "decoderun.h"

#include "systemio.h"

#include <QCoreApplication>
#include <QSysInfo>

using namespace DecodeRunLimits;

bool DecodeRun::openArchive()
{
    if (m_options.archive.isEmpty())
        return true;
    m_archive = std::make_unique<Archive>();
    QString error;
    if (!m_archive->open(m_options.archive, &error)) {
        fail(error);
        return false;
    }
    if (!m_archive->migrationNotice().isEmpty())
        m_console.info(m_archive->migrationNotice());
    m_archive->setStation(stationName());
    m_archive->setBatchThread(&m_importThread);
    return true;
}

QString DecodeRun::stationName() const
{
    return m_options.station.isEmpty() ? QSysInfo::machineHostName() : m_options.station;
}

bool DecodeRun::openLiveArchive()
{
    if (m_options.archive.isEmpty())
        return true;
    LiveArchiveWriter::Settings settings;
    settings.target = m_options.archive;
    settings.station = stationName();
    // Each frame committed within 50 ms of its arrival.
    settings.commitMs = 50;
    // A burst the archive cannot keep up with is read from the link as fast as the
    // archive takes it: the spool only keeps what the archive cannot take at all.
    settings.waitForRoom = true;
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

bool DecodeRun::finishLiveArchive()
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

bool DecodeRun::openForwarder()
{
    if (m_options.forward.isEmpty())
        return true;
    Forwarder::Settings settings = Forwarder::Settings::forStation(
        m_options.forward,
        {m_options.noradId, m_options.callsign, m_options.latitude, m_options.longitude, {}},
        m_options.forwardRate);
    // With an archive written, the queue is its table: what the archive holds is sent.
    if (!m_options.archive.isEmpty()) {
        settings.archive = m_options.archive;
        settings.archiveStation = stationName();
    } else if (!m_options.fromArchive.isEmpty()) {
        // An archive's frames: what is sent is recorded there, so that the next run sends
        // only what is new (or, with --resend, everything again).
        settings.archive = m_options.fromArchive;
        settings.backlog.enabled = true;
        settings.backlog.station = m_options.station;
        if (m_options.hasSince)
            settings.backlog.sinceMs = m_options.sinceMs;
        if (m_options.hasUntil)
            settings.backlog.untilMs = m_options.untilMs;
        settings.backlog.resend = m_options.resend;
    }
    QString error;
    if (m_options.live()) {
        // A frame written to the outputs is in the queue file too, whenever the run is killed.
        settings.queueAtOnce = true;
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
    if (settings.backlog.enabled && !m_forwarder->open(&error)) {
        // A read-only archive, or a role that may not write: sent all the same, unrecorded.
        m_console.warn(QStringLiteral("forward: %1; what is sent is not recorded in the archive, "
                                      "and a later run sends it again")
                           .arg(error));
        settings.archive.clear();
        settings.backlog = ArchiveBacklog();
        m_forwarder = std::make_unique<Forwarder>(settings);
        QObject::connect(m_forwarder.get(), &Forwarder::message,
                         [this](const QString &line) { m_console.warn(line); });
    } else if (settings.backlog.enabled) {
        return true;
    }
    if (!m_forwarder->open(&error)) {
        m_forwarder.reset();
        fail(error);
        return false;
    }
    return true;
}

bool DecodeRun::finishForwarding()
{
    if (!m_forwarder && !m_liveForwarder)
        return true;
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
    for (auto it = tally.skippedWhy.cbegin(); it != tally.skippedWhy.cend(); ++it) {
        // Each reason with its count: a time out of range names the first frame's.
        const QString why = it.key().startsWith(QLatin1String("reception time"))
            ? QStringLiteral("reception time not a date of the years 1970 to 9999")
            : it.key();
        m_console.warn(QStringLiteral("forward: %1 frames not sent: %2").arg(it.value()).arg(why));
    }
    // Frames, and not one of them could be forwarded: not a silent success.
    const bool nothingForwardable = tally.queued == 0 && tally.skipped > 0;
    if (nothingForwardable)
        m_console.error(QStringLiteral("forward: no frame could be forwarded (the servers "
                                       "take frames with a reception time only)"));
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
    return !nothingForwardable;
}
