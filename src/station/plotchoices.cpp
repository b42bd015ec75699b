// SPDX-License-Identifier: GPL-3.0-or-later
// The charts the plot panel offers, from the field catalogue.
#include "plotpanel.h"

#include "fieldcatalogue.h"

QList<PlotChoice> PlotPanel::choices()
{
    // The catalogue's order: the temperatures, then per component and block the currents
    // and the voltages, each a chart.
    QList<PlotChoice> list;
    PlotChoice temperatures {tr("Températures"), QStringLiteral("°C"), {}, {}, {}};
    const auto startChart = [&list](const Field &field) {
        const QString name = QLatin1String(FrameLayout::componentName(field.component));
        PlotChoice c;
        c.title = (FrameLayout::quantity(field.key) == FrameLayout::Quantity::Current
                       ? tr("%1, expérience %2 : courants")
                       : tr("%1, expérience %2 : tensions"))
                      .arg(name)
                      .arg(field.block + 1);
        c.unit = QString::fromLatin1(field.unit);
        list.append(c);
    };
    const Field *previous = nullptr;
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Temperature) {
            const FrameLayout::TemperatureWord &word
                = FrameLayout::temperatureWords[field.temperature];
            if (word.statistic != FrameLayout::Statistic::Value)
                continue;
            temperatures.columns << field.name;
            temperatures.fields << &field;
            temperatures.names << (word.sensor == 1 ? tr("Capteur 1") : tr("Capteur 2"));
        } else if (field.group == FieldGroup::Component) {
            if (!previous || previous->component != field.component
                || previous->block != field.block
                || FrameLayout::quantity(previous->key) != FrameLayout::quantity(field.key))
                startChart(field);
            previous = &field;
            list.last().columns << field.name;
            list.last().fields << &field;
            list.last().names << QString::fromLatin1(FrameLayout::keyName(field.key)).toUpper();
        }
    }
    list.prepend(temperatures);
    return list;
}
