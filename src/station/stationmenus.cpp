// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationmenus.h"

#include "filterbar.h"
#include "forwardstatus.h"
#include "passconsole.h"
#include "plotpanel.h"
#include "stationexports.h"
#include "stationforwarding.h"
#include "stationwindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace StationMenus {

void build(StationWindow *window)
{
    QMenu *file = window->menuBar()->addMenu(StationWindow::tr("&Fichier"));
    auto add = [window](QMenu *menu, const QString &text, const QKeySequence &keys, auto slot) {
        QAction *a = menu->addAction(text);
        a->setShortcut(keys);
        QObject::connect(a, &QAction::triggered, window, slot);
        return a;
    };
    add(file, StationWindow::tr("&Ouvrir une capture…"), QKeySequence::Open,
        [window] { window->askCapture(); });
    add(file, StationWindow::tr("Ouvrir une &archive…"),
        QKeySequence(StationWindow::tr("Ctrl+Shift+O")), [window] { window->askArchive(); });
    add(file, StationWindow::tr("&Revenir à l'archive de la station"),
        QKeySequence(StationWindow::tr("Ctrl+L")), [window] { window->showLiveStore(); });
    file->addSeparator();
    add(file, StationWindow::tr("Exporter la sélection en &CSV…"),
        QKeySequence(StationWindow::tr("Ctrl+E")),
        [window] { window->exports().exportSelection(false); });
    add(file, StationWindow::tr("Exporter la sélection en &JSON lines…"),
        QKeySequence(StationWindow::tr("Ctrl+Shift+E")),
        [window] { window->exports().exportSelection(true); });
    add(file, StationWindow::tr("Enregistrer le journal &XML…"),
        QKeySequence(StationWindow::tr("Ctrl+J")),
        [window] { window->exports().saveSelectedJournal(); });
    add(file, StationWindow::tr("Exporter le graphique en &PNG…"),
        QKeySequence(StationWindow::tr("Ctrl+P")),
        [window] { window->exports().exportPlot(false); });
    add(file, StationWindow::tr("Exporter le graphique en S&VG…"),
        QKeySequence(StationWindow::tr("Ctrl+Shift+P")),
        [window] { window->exports().exportPlot(true); });
    file->addSeparator();
    add(file, StationWindow::tr("&Quitter"), QKeySequence::Quit, [window] { window->close(); });

    QMenu *source = window->menuBar()->addMenu(StationWindow::tr("&Source"));
    add(source, StationWindow::tr("Se connecter au modem KISS &TCP"),
        QKeySequence(StationWindow::tr("Ctrl+K")), [window] { window->startLink(true); });
    add(source, StationWindow::tr("Se connecter au TNC &série"),
        QKeySequence(StationWindow::tr("Ctrl+Shift+K")), [window] { window->startLink(false); });
    add(source, StationWindow::tr("&Déconnecter"), QKeySequence(StationWindow::tr("Ctrl+D")),
        [window] { window->stopLink(); });
    source->addSeparator();
    add(source, StationWindow::tr("T&ransfert de télémétrie…"), QKeySequence(),
        [window] { window->forwarding()->configure(window); });

    QMenu *view = window->menuBar()->addMenu(StationWindow::tr("&Affichage"));
    add(view, StationWindow::tr("&Filtrer…"), QKeySequence::Find,
        [window] { window->filterBar()->focusCallsign(); });
    add(view, StationWindow::tr("Graphique : vue &entière"),
        QKeySequence(StationWindow::tr("Ctrl+0")), [window] { window->plotPanel()->resetZoom(); });
    view->addSeparator();
    window->console()->addActions(view);

    QMenu *help = window->menuBar()->addMenu(StationWindow::tr("A&ide"));
    add(help, StationWindow::tr("À &propos"), QKeySequence::HelpContents, [window] {
        QMessageBox::about(
            window, StationWindow::tr("Quendal Station"),
            StationWindow::tr("Réception, rapports et graphiques des trames de télémesure."));
    });
}

} // namespace StationMenus
