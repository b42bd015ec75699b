// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the focus between the window's parts.
#include "dockfocus.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>

namespace {

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

// The parts in order: the central widget, then the visible docks as they were added.
QList<QWidget *> parts(QMainWindow *window)
{
    QList<QWidget *> list {window->centralWidget()};
    for (QDockWidget *dock : window->findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
        if (dock->isVisible() && !dock->isFloating())
            list.append(dock);
    }
    return list;
}

} // namespace

bool DockFocus::focusFirstIn(QWidget *area)
{
    // The focus chain's order, which Tab follows.
    QWidget *w = area;
    do {
        if (w != area && area->isAncestorOf(w) && takesTab(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    } while (w && w != area);
    return false;
}

void DockFocus::showAndFocus(QDockWidget *dock)
{
    dock->show();
    dock->raise();
    focusFirstIn(dock);
}

void DockFocus::cycle(QMainWindow *window, int step)
{
    const QList<QWidget *> list = parts(window);
    const QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (focus && (list.at(i) == focus || list.at(i)->isAncestorOf(focus)))
            at = i;
    }
    for (qsizetype n = 1; n <= list.size(); ++n) {
        const qsizetype next = ((at < 0 ? 0 : at) + step * n + list.size() * n) % list.size();
        if (focusFirstIn(list.at(next)))
            return;
    }
}

void DockFocus::installCycle(QMainWindow *window)
{
    auto *next = new QAction(window);
    next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    next->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(next, &QAction::triggered, window, [window] { cycle(window, 1); });
    auto *previous = new QAction(window);
    previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    previous->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(previous, &QAction::triggered, window, [window] { cycle(window, -1); });
    window->addAction(next);
    window->addAction(previous);
}
