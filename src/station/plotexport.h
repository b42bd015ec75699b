// SPDX-License-Identifier: GPL-3.0-or-later
// A chart's images: the chart laid out at the size asked, titled, as PNG or SVG. Painting
// a chart of thousands of points at a large size takes longer than the window may stop
// answering, so it is painted a part at a time (each top item of the chart with its
// children, in the order the scene paints them, the others made transparent meanwhile),
// one part per turn of the event loop; the image is compressed and written on a worker
// thread.
#pragma once

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>

class QChartView;

class PlotExporter : public QObject
{
    Q_OBJECT

public:
    enum class Format { Png, Svg };

    // `relayOut`: lays the chart's axes out again for its size (before and after the
    // export's).
    PlotExporter(QChartView *view, std::function<void()> relayOut);
    // Finishes an export being painted and waits for the files being written.
    ~PlotExporter() override;

    // Starts writing the chart at `size` pixels, titled, to `path` on `background`;
    // exported() tells how it went. Meanwhile the chart on screen stays as it was and takes
    // no zoom; an export still being painted is finished first.
    void start(const QString &path, const QSize &size, Format format, const QString &title,
               const QColor &background);
    // Paints the rest of an export at once (the chart is to change).
    void finish();
    bool isPainting() const { return m_job != nullptr; }
    // Being painted or written.
    bool isBusy() const { return m_job != nullptr || !m_writes.isEmpty(); }

signals:
    // The chart on screen is as it was again.
    void painted();
    void exported(const QString &path, const QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job;
    struct JobEnd
    {
        void operator()(Job *done) const;
    };
    // `wait`: for the blank image too, if it is not made yet (finishing at once).
    void step(bool wait);
    void nextStep(int delayMs);
    void write(Job &done);

    QChartView *m_view;
    std::function<void()> m_relayOut;
    std::unique_ptr<Job, JobEnd> m_job;
    QList<QFuture<QString>> m_writes;
};
