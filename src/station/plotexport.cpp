// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel's images: the chart laid out at the size asked, titled, as PNG or SVG.
// Painting a chart of thousands of points at a large size takes longer than the window
// may stop answering, so it is painted a part at a time (each top item of the chart
// with its children, in the order the scene paints them, the others made transparent
// meanwhile), one part per turn of the event loop; the image is compressed and written
// on a worker thread.
#include "plotaxes.h"
#include "plotpanel.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFutureWatcher>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <QValueAxis>
#include <QtConcurrent>

struct PlotPanel::ImageExport
{
    QString path;
    QSize size;
    ImageFormat format = ImageFormat::Png;
    QString title; // the exported image's
    QString shownTitle; // the chart's own, put back after
    QSizeF shownSize;
    QImage image;
    QBuffer svgText;
    QSvgGenerator svg;
    QPainter painter;
    // The chart's top items in the order they are painted, with their opacity.
    QList<QGraphicsItem *> parts;
    QList<qreal> opacities;
    QFuture<QImage> blank; // made on a worker: a large image's memory is slow to get
    quint64 serial = 0;
    enum Stage { Begin, Paint, End, LayOutBack, Show } stage = Begin;
    qsizetype next = 0;
};

void PlotPanel::ImageExportEnd::operator()(ImageExport *done) const
{
    delete done;
}

QString PlotPanel::exportTitle() const
{
    const PlotChoice &c = currentChoice();
    QString title = QStringLiteral("%1 (%2)").arg(c.title, c.names.join(QLatin1String(", ")));
    if (!m_station.isEmpty())
        title += QStringLiteral(" — ") + m_station;
    return title + QStringLiteral(" — ") + timeRangeText(viewFrom(), viewTo());
}

bool PlotPanel::isExporting() const
{
    return m_export != nullptr || !m_writes.isEmpty();
}

void PlotPanel::exportImage(const QString &path, const QSize &size, ImageFormat format)
{
    finishExport();
    std::unique_ptr<ImageExport, ImageExportEnd> job(new ImageExport);
    job->path = path;
    job->size = size;
    job->format = format;
    job->title = exportTitle();
    QChart *c = chart();
    job->shownTitle = c->title();
    job->shownSize = c->size();
    if (format == ImageFormat::Png) {
        job->blank = QtConcurrent::run([size, background = palette().color(QPalette::Base)] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(background);
            return image;
        });
    }
    static quint64 serials = 0;
    job->serial = ++serials;
    // The chart on screen is not repainted at the export's size meanwhile, and takes
    // no zoom (see eventFilter()).
    m_view->setUpdatesEnabled(false);
    m_view->viewport()->setCursor(Qt::BusyCursor);
    c->setTitle(job->title);
    c->resize(QSizeF(size));
    if (c->layout())
        c->layout()->activate();
    updateTimeTicks();
    updateValueTicks();
    for (QGraphicsItem *item : c->childItems()) {
        if (item->isVisible()) {
            job->parts.append(item);
            job->opacities.append(item->opacity());
        }
    }
    m_export = std::move(job);
    nextExportStep(0);
}

void PlotPanel::nextExportStep(int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, serial = m_export->serial] {
        // Not for an export finished at once meanwhile, nor for the one after it.
        if (m_export && m_export->serial == serial)
            exportStep(false);
    });
}

void PlotPanel::exportStep(bool wait)
{
    ImageExport *job = m_export.get();
    QChart *c = chart();
    switch (job->stage) {
    case ImageExport::Begin:
        if (job->format == ImageFormat::Png) {
            if (!job->blank.isFinished() && !wait) {
                nextExportStep(5);
                return;
            }
            job->image = job->blank.result();
            job->painter.begin(&job->image);
        } else {
            job->svgText.open(QIODevice::WriteOnly);
            job->svg.setOutputDevice(&job->svgText);
            job->svg.setSize(job->size);
            job->svg.setViewBox(QRect(QPoint(0, 0), job->size));
            job->svg.setTitle(job->title);
            job->svg.setDescription(tr("Quendal Station"));
            job->painter.begin(&job->svg);
        }
        job->painter.setRenderHint(QPainter::Antialiasing);
        job->stage = job->parts.isEmpty() ? ImageExport::End : ImageExport::Paint;
        break;
    case ImageExport::Paint:
        // One part, with the others transparent: the scene paints it as it would have
        // among them, at the same place on the same painter.
        for (qsizetype i = 0; i < job->parts.size(); ++i)
            job->parts.at(i)->setOpacity(i == job->next ? job->opacities.at(i) : 0.0);
        c->scene()->render(&job->painter, QRectF(QPointF(0, 0), QSizeF(job->size)),
                           QRectF(c->scenePos(), QSizeF(job->size)));
        if (++job->next == job->parts.size())
            job->stage = ImageExport::End;
        break;
    case ImageExport::End:
        // An SVG document is put together here.
        job->painter.end();
        for (qsizetype i = 0; i < job->parts.size(); ++i)
            job->parts.at(i)->setOpacity(job->opacities.at(i));
        job->stage = ImageExport::LayOutBack;
        break;
    case ImageExport::LayOutBack:
        c->setTitle(job->shownTitle);
        c->resize(job->shownSize);
        if (c->layout())
            c->layout()->activate();
        updateTimeTicks();
        updateValueTicks();
        job->stage = ImageExport::Show;
        break;
    case ImageExport::Show: {
        // The chart on screen is repainted on a later turn.
        const std::unique_ptr<ImageExport, ImageExportEnd> done = std::move(m_export);
        m_view->viewport()->unsetCursor();
        m_view->setUpdatesEnabled(true);
        writeExport(*done);
        if (m_redrawAfterExport) {
            m_redrawAfterExport = false;
            scheduleRedraw();
        }
        return;
    }
    }
    nextExportStep(0);
}

void PlotPanel::finishExport()
{
    while (m_export)
        exportStep(true);
}

void PlotPanel::writeExport(ImageExport &done)
{
    QFuture<QString> write;
    if (done.format == ImageFormat::Png) {
        QImage image = std::move(done.image);
        image.setText(QStringLiteral("Title"), done.title);
        write = QtConcurrent::run(storeReaders(), [image, path = done.path]() -> QString {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
                return file.errorString().isEmpty() ? tr("l'image n'a pas pu être écrite")
                                                    : file.errorString();
            }
            return QString();
        });
    } else {
        write = QtConcurrent::run(storeReaders(),
                                  [text = done.svgText.data(), path = done.path]() -> QString {
                                      QSaveFile file(path);
                                      if (!file.open(QIODevice::WriteOnly)
                                          || file.write(text) != text.size() || !file.commit())
                                          return file.errorString();
                                      return QString();
                                  });
    }
    m_writes.append(write);
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, path = done.path] {
        watcher->deleteLater();
        m_writes.removeIf([](const QFuture<QString> &f) { return f.isFinished(); });
        emit imageExported(path, watcher->result());
    });
    watcher->setFuture(write);
}

PlotPanel::~PlotPanel()
{
    // Closed while exporting: the image is still written, as asked.
    finishExport();
    for (QFuture<QString> &write : m_writes)
        write.waitForFinished();
}

bool PlotPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_export) {
        switch (event->type()) {
        case QEvent::Resize:
            // The view lays the chart out at its new size: the export is done first.
            finishExport();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true; // no zoom of the chart being painted
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
