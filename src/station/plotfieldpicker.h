// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel's field picker: a button whose menu lists every field a chart can draw,
// grouped as the preset charts are, those charted checked; no ninth field nor a third
// unit is offered.
#pragma once

#include "plotchoices.h"

#include <QToolButton>

class PlotFieldPicker : public QToolButton
{
    Q_OBJECT

public:
    explicit PlotFieldPicker(QWidget *parent = nullptr);

    // The fields charted, as the menu shows them.
    void setPicked(const PlotChoice &choice);

signals:
    // The fields the user asks for: those charted, with one checked or unchecked.
    void picked(const QByteArrayList &columns);

private:
    void toggle(const QByteArray &column, bool on);

    QByteArrayList m_columns;
};
