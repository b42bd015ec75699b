// SPDX-License-Identifier: GPL-3.0-or-later
// A label that gives way to its neighbours: a text too long for its room ends in "…",
// and the whole text is in its tooltip and in what a screen reader reads.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    void setText(const QString &text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
