// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationstatus.h"

#include "elidedlabel.h"
#include "frametablemodel.h"

#include <QLabel>
#include <QStatusBar>

StationStatus::StationStatus(QStatusBar *bar)
{
    // A screen reader reads these values by their text; what each is goes in its
    // description, since a name would be read instead of the value.
    m_connection = new ElidedLabel(bar);
    m_connection->setAccessibleDescription(tr("État de la connexion"));
    m_counts = new QLabel(bar);
    m_counts->setAccessibleDescription(tr("Trames reçues"));
    m_lastFrame = new QLabel(bar);
    m_lastFrame->setAccessibleDescription(tr("Dernière trame"));
    m_archiveFollow = new ElidedLabel(bar);
    m_archiveFollow->setObjectName(QStringLiteral("archiveFollow"));
    m_archiveFollow->setAccessibleDescription(tr("Suivi de l'archive"));
    bar->addWidget(m_connection, 1);
    bar->addPermanentWidget(m_archiveFollow);
    bar->addPermanentWidget(m_counts);
    bar->addPermanentWidget(m_lastFrame);
}

void StationStatus::setConnectionText(const QString &text)
{
    m_connection->setText(text);
}

void StationStatus::setFollowText(const QString &text)
{
    m_archiveFollow->setText(text);
}

QString StationStatus::followText() const
{
    return m_archiveFollow->text();
}

void StationStatus::setLastFrame(const LiveFrame &last, bool withStation)
{
    const RawFrame &raw = last.stored.raw;
    const QString time
        = raw.hasReception ? FrameTableModel::timeText(raw.receptionMs) : tr("heure inconnue");
    m_lastFrame->setText(
        withStation ? tr("Dernière trame : %1 de %2 (%3)")
                          .arg(time, last.decoded.source.label(), last.stored.station)
                    : tr("Dernière trame : %1 de %2").arg(time, last.decoded.source.label()));
}

void StationStatus::setCounts(qint64 received, qint64 shown)
{
    m_counts->setText(
        tr("%n trame(s) reçue(s)", nullptr, int(received)) + QStringLiteral(" · ")
        + (shown < 0 ? tr("décompte en cours…") : tr("%n affichée(s)", nullptr, int(shown))));
}
