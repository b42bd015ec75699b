// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationforwarding.h"

#include "forwarddialog.h"
#include "forwarderthread.h"
#include "forwardstatus.h"

#include "livearchivewriter.h"

#include <QTimer>
#include <QUrl>

namespace {

// On stop, what is left is sent for a moment; the rest waits in the queue for the next run.
constexpr int stopIdleMs = 500;
constexpr int stopMaxMs = 2000;
// How often a start waiting for the archive is tried again.
constexpr int startRetryMs = 500;

} // namespace

StationForwarding::StationForwarding(const QString &archive, const QString &station,
                                     QObject *parent)
    : QObject(parent), m_archive(archive), m_station(station), m_startLater(new QTimer(this)),
      m_status(new ForwardStatusWidget)
{
    m_startLater->setSingleShot(true);
    m_startLater->setInterval(startRetryMs);
    connect(m_startLater, &QTimer::timeout, this, [this] {
        QString ignored;
        start(&ignored);
    });
}

StationForwarding::~StationForwarding()
{
    stop();
    if (m_status && !m_status->parent())
        delete m_status;
}

void StationForwarding::stop()
{
    m_startLater->stop();
    if (m_thread)
        m_thread->finish(stopIdleMs, stopMaxMs);
    m_thread.reset();
}

bool StationForwarding::apply(const ForwardSettings &settings, QString *error)
{
    stop();
    m_settings = settings;
    if (!settings.enabled) {
        m_status->showOff();
        return true;
    }
    const QStringList problems = settings.problems();
    if (!problems.isEmpty()) {
        *error = problems.join(QStringLiteral(" ; "));
        m_status->showStopped(*error);
        return false;
    }
    return start(error);
}

bool StationForwarding::start(QString *error)
{
    // The station's writer makes a new archive on its own thread: not opened beside it.
    if (!m_archive.isEmpty() && m_archiveReady && !m_archiveReady()) {
        m_status->showStopped(tr("en attente de l'archive"));
        m_startLater->start();
        return true;
    }
    const ForwardSettings &settings = m_settings;
    Forwarder::Settings s = Forwarder::Settings::forStation(
        settings.servers,
        {settings.noradId, settings.callsign, settings.latitude, settings.longitude, {}},
        settings.maxPerSecond);
    s.archive = m_archive;
    s.archiveStation = m_station;
    m_thread = std::make_unique<ForwarderThread>(s);
    connect(m_thread.get(), &ForwarderThread::changed, this, [this] {
        if (m_thread && m_status)
            m_status->showStatus(m_thread->status());
    });
    if (!m_thread->start(error)) {
        m_thread.reset();
        m_status->showStopped(*error);
        // A lock or a server out of reach mends: tried again.
        if (!m_archive.isEmpty() && LiveArchiveWriter::mayMend(*error))
            m_startLater->start();
        return false;
    }
    m_status->showStatus(m_thread->status());
    return true;
}

void StationForwarding::configure(QWidget *parent)
{
    ForwardDialog dialog(parent);
    dialog.setSettings(m_settings);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ForwardSettings chosen = dialog.settings();
    QSettings remembered;
    chosen.save(remembered);
    QString error;
    apply(chosen, &error);
}

void StationForwarding::add(const RawFrame &frame)
{
    if (m_thread)
        m_thread->add(frame);
}
