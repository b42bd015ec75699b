// SPDX-License-Identifier: GPL-3.0-or-later
// A chart view that zooms with the wheel, the + and - keys and a rubber band, and pans
// with the arrow keys or a drag with the middle button.
#pragma once

#include <QChartView>

class ZoomChartView : public QChartView
{
public:
    ZoomChartView(QChart *chart, QWidget *parent);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF m_panFrom;
    bool m_panning = false;
};
