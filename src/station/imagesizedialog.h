// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the size in pixels of an exported image.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

// The size chosen, starting from `suggested`; an invalid size if the user cancels.
QSize askImageSize(QWidget *parent, const QString &title, const QSize &suggested);
