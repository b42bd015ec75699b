// SPDX-License-Identifier: GPL-3.0-or-later
// The charts' images, painted a part at a time and written on a worker.
#include "plotexport.h"

#include "framestore.h"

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

struct PlotExporter::Job
{
    QString path;
    QSize size;
    Format format = Format::Png;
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

void PlotExporter::JobEnd::operator()(Job *done) const
{
    delete done;
}

PlotExporter::PlotExporter(QChartView *view, std::function<void()> relayOut)
    : m_view(view), m_relayOut(std::move(relayOut))
{
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
}

void PlotExporter::start(const QString &path, const QSize &size, Format format,
                         const QString &title, const QColor &background)
{
    finish();
    std::unique_ptr<Job, JobEnd> job(new Job);
    job->path = path;
    job->size = size;
    job->format = format;
    job->title = title;
    QChart *c = m_view->chart();
    job->shownTitle = c->title();
    job->shownSize = c->size();
    if (format == Format::Png) {
        job->blank = QtConcurrent::run([size, background] {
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
    m_relayOut();
    for (QGraphicsItem *item : c->childItems()) {
        if (item->isVisible()) {
            job->parts.append(item);
            job->opacities.append(item->opacity());
        }
    }
    m_job = std::move(job);
    nextStep(0);
}

void PlotExporter::nextStep(int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, serial = m_job->serial] {
        // Not for an export finished at once meanwhile, nor for the one after it.
        if (m_job && m_job->serial == serial)
            step(false);
    });
}

void PlotExporter::step(bool wait)
{
    Job *job = m_job.get();
    QChart *c = m_view->chart();
    switch (job->stage) {
    case Job::Begin:
        if (job->format == Format::Png) {
            if (!job->blank.isFinished() && !wait) {
                nextStep(5);
                return;
            }
            // Taken, not copied: a copy still shared with the future would be detached
            // (copied whole) by the painter.
            job->image = job->blank.takeResult();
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
        job->stage = job->parts.isEmpty() ? Job::End : Job::Paint;
        break;
    case Job::Paint:
        // One part, with the others transparent: the scene paints it as it would have
        // among them, at the same place on the same painter.
        for (qsizetype i = 0; i < job->parts.size(); ++i)
            job->parts.at(i)->setOpacity(i == job->next ? job->opacities.at(i) : 0.0);
        c->scene()->render(&job->painter, QRectF(QPointF(0, 0), QSizeF(job->size)),
                           QRectF(c->scenePos(), QSizeF(job->size)));
        if (++job->next == job->parts.size())
            job->stage = Job::End;
        break;
    case Job::End:
        // An SVG document is put together here.
        job->painter.end();
        for (qsizetype i = 0; i < job->parts.size(); ++i)
            job->parts.at(i)->setOpacity(job->opacities.at(i));
        job->stage = Job::LayOutBack;
        break;
    case Job::LayOutBack:
        c->setTitle(job->shownTitle);
        c->resize(job->shownSize);
        if (c->layout())
            c->layout()->activate();
        m_relayOut();
        job->stage = Job::Show;
        break;
    case Job::Show: {
        // The chart on screen is repainted on a later turn.
        const std::unique_ptr<Job, JobEnd> done = std::move(m_job);
        m_view->viewport()->unsetCursor();
        m_view->setUpdatesEnabled(true);
        write(*done);
        emit painted();
        return;
    }
    }
    nextStep(0);
}

void PlotExporter::finish()
{
    while (m_job)
        step(true);
}

void PlotExporter::write(Job &done)
{
    QFuture<QString> write;
    if (done.format == Format::Png) {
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
        emit exported(path, watcher->result());
    });
    watcher->setFuture(write);
}

PlotExporter::~PlotExporter()
{
    // Closed while exporting: the image is still written, as asked.
    finish();
    for (QFuture<QString> &write : m_writes)
        write.waitForFinished();
}

bool PlotExporter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_job) {
        switch (event->type()) {
        case QEvent::Resize:
            // The view lays the chart out at its new size: the export is done first.
            finish();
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
    return QObject::eventFilter(watched, event);
}
