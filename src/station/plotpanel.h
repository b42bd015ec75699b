// SPDX-License-Identifier: GPL-3.0-or-later
// The plots: the two temperatures, and each component's currents and voltages per
// experiment block, over time in UTC. The points drawn are a min/max decimation of the
// points in view, done by the archive's query or on a reading thread, so that a million
// frames draw as fast as a thousand.
#pragma once

#include "framestore.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QIODevice;
class QLabel;
class QLineSeries;
class QTimer;
class QValueAxis;
class PlotLoader;

// The points to draw for the values between `from` and `to` (times in milliseconds,
// sorted): for each of `buckets` equal time slices, its smallest and largest value in
// time order; every point when there are no more than 2 * buckets. NaN values are left
// out.
QList<QPointF> decimateMinMax(const QList<qint64> &times, const QList<double> &values, qint64 from,
                              qint64 to, int buckets);

struct Field;

// One chart of the panel: its title, unit and fields (their columns, as the stores read
// them, and the catalogue's entries), each with its legend name.
struct PlotChoice
{
    QString title;
    QString unit;
    QByteArrayList columns;
    QStringList names;
    QList<const Field *> fields;
};

// A field's limits, drawn as dashed lines: warnings in amber, alarms in red.
struct LimitLines
{
    std::optional<double> warnLow;
    std::optional<double> warnHigh;
    std::optional<double> alarmLow;
    std::optional<double> alarmHigh;
};

class PlotPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlotPanel(QWidget *parent = nullptr);
    // Finishes an export being painted and waits for the files being written.
    ~PlotPanel() override;

    static QList<PlotChoice> choices();
    int choice() const;
    void setChoice(int index);
    const PlotChoice &currentChoice() const { return m_choices.at(choice()); }

    // Reads the chosen chart's points from `store` (the frames `filter` selects) on a
    // worker thread, and again from there when the chart or the zoom changes. A zoom
    // made while it reads is kept.
    void load(FrameStore *store, const FrameFilter &filter);
    bool isLoading() const;
    // The station named in exported images' titles.
    void setStation(const QString &station) { m_station = station; }

    // A read of the chosen chart's points has started: frames that arrive meanwhile are
    // kept aside, and added after the points read unless the read already held them.
    void beginLoad();
    // All the points of the chosen chart, oldest first (as read from the store), or the
    // store's decimation of them.
    void setData(const SeriesData &data);
    // Decimates the data read for the whole range, as setData() would draw it: for the
    // thread that reads them, so that the window's thread does not go over every point.
    static void prepare(SeriesData &data, int buckets);
    int buckets() const;
    const SeriesData &data() const { return m_data; }
    // A frame that has just arrived: its values are added, and drawn if the view shows
    // the latest time.
    void appendFrame(const DecodedFrame &frame);

    // The limits of a field (a column of the catalogue): drawn on every chart that plots
    // it; all empty removes them.
    void setLimitLines(const QString &column, std::optional<double> warnLow,
                       std::optional<double> warnHigh, std::optional<double> alarmLow,
                       std::optional<double> alarmHigh);
    void setLimitLines(const QString &column, const LimitLines &limits);

    // Back to the whole time range.
    void resetZoom();
    // The time range shown, in milliseconds since the epoch.
    qint64 viewFrom() const;
    qint64 viewTo() const;
    void setView(qint64 fromMs, qint64 toMs);
    // The series drawn (the measurements, not the limit lines), for the tests.
    QList<QLineSeries *> lineSeries() const;
    QList<QLineSeries *> limitSeries() const { return m_limitSeries; }
    QChartView *chartView() const { return m_view; }
    QChart *chart() const;
    QCategoryAxis *timeAxis() const { return m_timeAxis; }
    QValueAxis *valueAxis() const { return m_valueAxis; }
    // What the chart shows instead of points: "loading", "no data", or empty.
    QString stateText() const;

    // An exported image's title: the chart and its fields, the station, the range in UTC.
    QString exportTitle() const;
    enum class ImageFormat { Png, Svg };
    // Starts writing the chart at `size` pixels, titled, to `path`: laid out and painted a
    // part at a time between the window's events, compressed and written on a worker
    // thread; imageExported() tells how it went. Meanwhile the chart on screen stays as it
    // was and takes no zoom; an export still being painted is finished first.
    void exportImage(const QString &path, const QSize &size, ImageFormat format);
    // True while an export is being painted or written.
    bool isExporting() const;

signals:
    // The chosen chart changed: its data are to be read.
    void choiceChanged(int index);
    // A read failed: the reason, for the status bar.
    void loadFailed(const QString &error);
    // An image asked of exportImage() is written to `path`, or could not be (`error`).
    void imageExported(const QString &path, const QString &error);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildSeries();
    void rebuildLimitSeries();
    void redraw();
    void scheduleRedraw();
    void applyPalette();
    // The whole range of the data: from the first time to the last.
    static void wholeRange(const SeriesData &data, qint64 *from, qint64 *to);
    void showPoints(qint64 from, qint64 to, const QList<QList<QPointF>> &points);
    void setTimeRange(qint64 from, qint64 to);
    void updateTimeTicks();
    void updateValueTicks(double lo, double hi, bool setRange);
    void showState(const QString &text);
    void rangeLoaded(const SeriesData &data, qint64 fromMs, qint64 toMs);
    // An export's steps: one part of the chart painted per call, then the chart laid out
    // as it was and the file handed to a worker.
    struct ImageExport;
    struct ImageExportEnd
    {
        void operator()(ImageExport *done) const;
    };
    // `wait`: for the blank image too, if it is not made yet (finishing at once).
    void exportStep(bool wait);
    void nextExportStep(int delayMs);
    void finishExport();
    void writeExport(ImageExport &done);

    QList<PlotChoice> m_choices;
    QComboBox *m_combo;
    QChartView *m_view;
    QLabel *m_state;
    QCategoryAxis *m_timeAxis;
    QValueAxis *m_valueAxis;
    QList<QLineSeries *> m_series;
    QList<QLineSeries *> m_limitSeries;
    QHash<QString, LimitLines> m_limits;
    SeriesData m_data;
    // A zoomed range read again in detail (when the whole range came decimated).
    SeriesData m_detail;
    qint64 m_detailFrom = 0;
    qint64 m_detailTo = -1;
    QList<DecodedFrame> m_pending;
    bool m_loading = false;
    QTimer *m_redraw;
    PlotLoader *m_loader;
    QString m_station;
    bool m_following = true; // the view shows the whole range, latest time included
    bool m_settingRange = false;
    bool m_hasPoints = false;
    std::unique_ptr<ImageExport, ImageExportEnd> m_export;
    bool m_redrawAfterExport = false;
    QList<QFuture<QString>> m_writes; // exports being written by a worker
    double m_dataLo = 0; // the values drawn, limits included
    double m_dataHi = 1;
};
