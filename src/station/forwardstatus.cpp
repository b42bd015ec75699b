// SPDX-License-Identifier: GPL-3.0-or-later
#include "forwardstatus.h"

ForwardStatusWidget::ForwardStatusWidget(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("forwardStatus"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    hide();
}

void ForwardStatusWidget::showStatus(const ForwarderThread::Status &status)
{
    const Forwarder::Tally &t = status.tally;
    QString text = tr("Transfert : %1 en attente, %2 envoyée(s), %3 refusée(s)")
                       .arg(status.pending)
                       .arg(t.sent)
                       .arg(t.refused);
    // A server held by its answers is what the user must act on: said before anything else.
    if (!t.held.isEmpty())
        text += tr(" — serveur en attente : %1")
                    .arg(t.held.split(u'\n').join(QStringLiteral(" ; ")));
    else if (!t.lastError.isEmpty())
        text += tr(" — dernière erreur : %1").arg(t.lastError);
    setText(text);
    setToolTip(tr("File d'attente : %1").arg(status.place));
    show();
}

void ForwardStatusWidget::showStopped(const QString &why)
{
    setText(tr("Transfert arrêté : %1").arg(why));
    setToolTip(QString());
    show();
}

void ForwardStatusWidget::showOff()
{
    clear();
    hide();
}
