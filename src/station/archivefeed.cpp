// SPDX-License-Identifier: GPL-3.0-or-later
// Other writers' frames for the window, and the watcher's state in its words.
#include "archivefeed.h"

#include "archivetarget.h"

#include <QFileInfo>

ArchiveFeed::ArchiveFeed(QObject *parent) : QObject(parent), m_watcher(new ArchiveWatcher(this))
{
    connect(m_watcher, &ArchiveWatcher::receptionsAdded, this, &ArchiveFeed::received);
    connect(m_watcher, &ArchiveWatcher::modeChanged, this, &ArchiveFeed::modeChanged);
    connect(m_watcher, &ArchiveWatcher::archiveReplaced, this, &ArchiveFeed::archiveReplaced);
}

void ArchiveFeed::start(const QString &target, qint64 after, const ArchiveWatchSettings &settings)
{
    m_settings = settings;
    m_watcher->start(target, after, settings);
}

void ArchiveFeed::stop()
{
    m_watcher->stop();
}

void ArchiveFeed::setUnreadable(const QString &target, const QString &reason)
{
    m_watcher->stop();
    ArchiveTarget parsed;
    QString ignored;
    const bool unmade = ArchiveTarget::parse(target, &parsed, &ignored) && !parsed.postgres
        && QFileInfo(parsed.file).size() == 0;
    modeChanged(ArchiveWatcher::Mode::Opening, unmade ? QString() : reason);
}

void ArchiveFeed::received(const QList<ArchivedFrame> &frames)
{
    QList<LiveFrame> out;
    out.reserve(frames.size());
    for (const ArchivedFrame &f : frames) {
        if (m_own && m_own->take(f.receptionId))
            continue;
        StoredFrame stored {f.raw, f.station, f.input, f.position, f.receptionId};
        // Decoded here once: the table, the plots and the panels read it.
        out.append(LiveFrame {stored, decodeFrame(f.raw)});
    }
    if (!out.isEmpty())
        emit framesArrived(out);
}

void ArchiveFeed::modeChanged(ArchiveWatcher::Mode mode, const QString &reason)
{
    bool problem = false;
    switch (mode) {
    case ArchiveWatcher::Mode::Stopped:
        m_state.clear();
        break;
    case ArchiveWatcher::Mode::Opening:
        m_state = reason.isEmpty() ? tr("Archive : ouverture…")
                                   : tr("Archive hors d'atteinte (%1) ; nouvel essai").arg(reason);
        problem = !reason.isEmpty();
        break;
    case ArchiveWatcher::Mode::Listening:
        m_state = tr("En direct : notifications de l'archive");
        break;
    case ArchiveWatcher::Mode::Polling:
        if (reason.isEmpty()) {
            m_state = tr("En direct : archive relue toutes les %1 ms").arg(m_settings.pollMs);
        } else {
            m_state = tr("Notifications perdues (%1) : archive relue toutes les %2 ms")
                          .arg(reason)
                          .arg(m_settings.pollMs);
            problem = true;
        }
        break;
    }
    emit stateChanged(m_state, problem);
}
