// SPDX-License-Identifier: GPL-3.0-or-later
// The plots: the two temperatures, each component's currents and voltages per experiment
// block, or up to eight fields the user picks, over time in UTC. The points drawn are a
// min/max decimation of the points in view, done by the archive's query or on a reading
// thread, so that a million frames draw as fast as a thousand.
#pragma once

#include "framestore.h"
#include "plotchoices.h"
#include "plotexport.h"
#include "plotlines.h"
#include "plotpoints.h"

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
class QToolButton;
class QIODevice;
class QLabel;
class QLineSeries;
class QTimer;
class QValueAxis;
class PlotChartAxes;
class PlotFieldPicker;
class PlotLoader;

class PlotPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlotPanel(QWidget *parent = nullptr);
    // Finishes an export being painted and waits for the files being written.
    ~PlotPanel() override;

    // The nine charts made from the catalogue; the panel offers them and, after them,
    // the chart of the fields picked.
    static const QList<PlotChoice> &choices() { return PlotChoices::presets(); }
    int choiceCount() const { return int(m_choices.size()); }
    int pickedChoice() const { return choiceCount() - 1; }
    int choice() const;
    void setChoice(int index);
    // The fields of the picked chart (remembered in the settings), and a new set of them
    // (chartable columns; those past the eighth or in a third unit are left out). Picking
    // shows that chart.
    QByteArrayList pickedFields() const { return m_choices.constLast().columns; }
    void setPickedFields(const QByteArrayList &columns);
    // Y fits the points shown after a zoom (remembered); otherwise it stays as it was.
    bool autoScale() const;
    void setAutoScale(bool on);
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
    int buckets() const;
    const SeriesData &data() const { return m_points.whole(); }
    // A frame that has just arrived: its values are added if the filter of the chart
    // selects it (its time range only, for a frame without its reception), and drawn if
    // the view shows the latest time.
    void appendFrame(const DecodedFrame &frame);
    void appendFrame(const LiveFrame &frame);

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
    // The series drawn (the measurements, not the limit lines), one per field with its
    // legend entry: its points up to the first gap; runs(field) gives every run.
    QList<QLineSeries *> lineSeries() const;
    QList<QLineSeries *> runs(int field) const;
    QList<QLineSeries *> limitSeries() const;
    QChartView *chartView() const { return m_view; }
    QChart *chart() const;
    QCategoryAxis *timeAxis() const;
    QValueAxis *valueAxis() const;
    // The second unit's axis, on the right (hidden when the chart has one unit).
    QValueAxis *rightAxis() const;
    // What the chart shows instead of points: "loading", "no data", or empty.
    QString stateText() const;

    // An exported image's title: the chart and its fields, the station, the range in UTC.
    QString exportTitle() const;
    using ImageFormat = PlotExporter::Format;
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

private:
    void rebuildSeries();
    void redraw();
    void scheduleRedraw();
    void applyPalette();
    // Reads the chosen chart's points over the filter's range.
    void loadWhole();
    void chartChosen(int index);
    void showPoints(qint64 from, qint64 to, const QList<QList<QPointF>> &points);
    void setTimeRange(qint64 from, qint64 to);
    void updateTimeTicks();
    void showState(const QString &text);
    void rangeLoaded(const SeriesData &data, qint64 fromMs, qint64 toMs);

    QList<PlotChoice> m_choices;
    QComboBox *m_combo;
    QChartView *m_view;
    QLabel *m_state;
    std::unique_ptr<PlotChartAxes> m_axes;
    PlotFieldPicker *m_pick;
    QToolButton *m_autoScale;
    std::unique_ptr<PlotLines> m_lines;
    QHash<QString, LimitLines> m_limits;
    PlotPoints m_points;
    QTimer *m_redraw;
    PlotLoader *m_loader;
    QString m_station;
    bool m_following = true; // the view shows the whole range, latest time included
    bool m_hasPoints = false;
    std::unique_ptr<PlotExporter> m_exporter;
    bool m_redrawAfterExport = false;
    double m_dataLo[2] = {0, 0}; // per axis, the values drawn
    double m_dataHi[2] = {1, 1};
};
