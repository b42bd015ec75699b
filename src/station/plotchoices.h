// SPDX-License-Identifier: GPL-3.0-or-later
// The charts the plot panel offers: the nine made from the field catalogue (the
// temperatures, then each component's currents and voltages per experiment block), and
// one of fields the user picks, at most eight in at most two units.
#pragma once

#include <QByteArrayList>
#include <QCoreApplication>
#include <QList>
#include <QStringList>

struct Field;

// One chart of the panel: its title, units and fields (their columns, as the stores read
// them, and the catalogue's entries), each with its legend name and value axis.
struct PlotChoice
{
    QString title;
    QString unit; // the left axis'
    QByteArrayList columns;
    QStringList names;
    QList<const Field *> fields;
    QString rightUnit; // the right axis', empty for none
    QList<int> axes; // per field: 0 left, 1 right (empty: all on the left)

    int axisOf(qsizetype field) const { return axes.value(field, 0); }
};

class PlotChoices
{
    Q_DECLARE_TR_FUNCTIONS(PlotChoices)

public:
    static constexpr int maxFields = 8;
    static constexpr int maxUnits = 2;

    // The nine charts made from the catalogue, in its order.
    static const QList<PlotChoice> &presets();
    // Every field a chart can draw (the measurements), in the catalogue's order.
    static QList<const Field *> chartable();
    // The chart of `columns` (chartable ones, in the order given), the first unit on the
    // left axis and the second on the right; the columns unknown, past the eighth or in a
    // third unit are left out.
    static PlotChoice picked(const QByteArrayList &columns);
    // A field's name in a legend ("Capteur 1 température", "LM124 exp. 1 ICCP") and its
    // unit as a chart writes it ("°C").
    static QString legendName(const Field &field);
    static QString unitText(const Field &field);
};
