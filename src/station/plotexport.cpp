// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel's images: the chart laid out at the size asked, titled, as PNG or SVG.
#include "plotaxes.h"
#include "plotpanel.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QtConcurrent>

QString PlotPanel::exportTitle() const
{
    const PlotChoice &c = currentChoice();
    QString title = QStringLiteral("%1 (%2)").arg(c.title, c.names.join(QLatin1String(", ")));
    if (!m_station.isEmpty())
        title += QStringLiteral(" — ") + m_station;
    return title + QStringLiteral(" — ") + timeRangeText(viewFrom(), viewTo());
}

void PlotPanel::render(QPainter *painter, const QSize &size)
{
    // The chart laid out again at the size asked, titled, then back as it was.
    QChart *c = chart();
    const QString title = c->title();
    const QSizeF shown = c->size();
    const auto layOut = [this, c](const QSizeF &to) {
        c->resize(to);
        if (c->layout())
            c->layout()->activate();
        updateTimeTicks();
        updateValueTicks(m_valueAxis->min(), m_valueAxis->max(), false);
    };
    c->setTitle(exportTitle());
    layOut(QSizeF(size));
    painter->setRenderHint(QPainter::Antialiasing);
    c->scene()->render(painter, QRectF(QPointF(0, 0), QSizeF(size)),
                       QRectF(c->scenePos(), QSizeF(size)));
    c->setTitle(title);
    layOut(shown);
}

bool PlotPanel::savePng(const QString &path, const QSize &size, QString *error)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    {
        QPainter painter(&image);
        render(&painter, size);
    }
    image.setText(QStringLiteral("Title"), exportTitle());
    // Compressing a large image takes longer than drawing it: done on a reader's thread
    // while this one goes on handling events, so that the window never stops answering.
    const auto write = [image, path]() -> QString {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            return file.errorString().isEmpty() ? tr("l'image n'a pas pu être écrite")
                                                : file.errorString();
        }
        return QString();
    };
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(storeReaders(), write));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    *error = watcher.result();
    return error->isEmpty();
}

bool PlotPanel::writeSvg(QIODevice *device, const QSize &size)
{
    QSvgGenerator svg;
    svg.setOutputDevice(device);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(exportTitle());
    svg.setDescription(tr("Quendal Station"));
    QPainter painter(&svg);
    if (!painter.isActive())
        return false;
    render(&painter, size);
    return true;
}

bool PlotPanel::saveSvg(const QString &path, const QSize &size, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeSvg(&buffer, size);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size()
        || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
