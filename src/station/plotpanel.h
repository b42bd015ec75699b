// SPDX-License-Identifier: GPL-3.0-or-later
// The plots: the two temperatures, and each component's currents and voltages per
// experiment block, over time. The points drawn are a min/max decimation of the points
// in view, so that a million frames draw as fast as a thousand.
#pragma once

#include "framestore.h"

#include <QList>
#include <QPointF>
#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;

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

class PlotPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlotPanel(QWidget *parent = nullptr);

    static QList<PlotChoice> choices();
    int choice() const;
    void setChoice(int index);
    const PlotChoice &currentChoice() const { return m_choices.at(choice()); }

    // A read of the chosen chart's points has started: frames that arrive meanwhile are
    // kept aside, and added after the points read unless the read already held them.
    void beginLoad();
    // All the points of the chosen chart, oldest first (as read from the store).
    void setData(const SeriesData &data);
    // Decimates the data read for the whole range, as setData() would draw it: for the
    // thread that reads them, so that the window's thread does not go over every point.
    static void prepare(SeriesData &data, int buckets);
    int buckets() const;
    const SeriesData &data() const { return m_data; }
    // A frame that has just arrived: its values are added, and drawn if the view shows
    // the latest time.
    void appendFrame(const DecodedFrame &frame);

    // Back to the whole time range.
    void resetZoom();
    // The series drawn, for the tests.
    QList<QLineSeries *> lineSeries() const;
    QChartView *chartView() const { return m_view; }
    QChart *chart() const;

    // False with the reason if the file could not be written.
    bool savePng(const QString &path, QString *error) const;
    bool saveSvg(const QString &path, QString *error) const;

signals:
    // The chosen chart changed: its data are to be read.
    void choiceChanged(int index);

private:
    void rebuildSeries();
    void redraw();
    void scheduleRedraw();
    // The whole range when following: from the first time to the last.
    static void wholeRange(const QList<qint64> &times, qint64 *from, qint64 *to);
    void showPoints(qint64 from, qint64 to, const QList<QList<QPointF>> &points);

    QList<PlotChoice> m_choices;
    QComboBox *m_combo;
    QChartView *m_view;
    QDateTimeAxis *m_timeAxis;
    QValueAxis *m_valueAxis;
    QList<QLineSeries *> m_series;
    SeriesData m_data;
    QList<DecodedFrame> m_pending;
    bool m_loading = false;
    QTimer *m_redraw;
    bool m_following = true; // the view shows the whole range, latest time included
    bool m_settingRange = false;
};
