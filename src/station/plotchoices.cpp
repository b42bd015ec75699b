// SPDX-License-Identifier: GPL-3.0-or-later
// The charts the plot panel offers, from the field catalogue.
#include "plotchoices.h"

#include "fieldcatalogue.h"
#include "stationmissions.h"

namespace {

QString componentName(const Field &field)
{
    return QLatin1String(FrameLayout::componentName(field.component));
}

QString keyName(const Field &field)
{
    return QString::fromLatin1(FrameLayout::keyName(field.key)).toUpper();
}

QList<PlotChoice> makePresets()
{
    // The catalogue's order: the temperatures, then per component and block the currents
    // and the voltages, each a chart.
    QList<PlotChoice> list;
    PlotChoice temperatures;
    temperatures.title = PlotChoices::tr("Températures");
    temperatures.unit = QStringLiteral("°C");
    const auto startChart = [&list](const Field &field) {
        PlotChoice c;
        c.title = (FrameLayout::quantity(field.key) == FrameLayout::Quantity::Current
                       ? PlotChoices::tr("%1, expérience %2 : courants")
                       : PlotChoices::tr("%1, expérience %2 : tensions"))
                      .arg(componentName(field))
                      .arg(field.block + 1);
        c.unit = PlotChoices::unitText(field);
        list.append(c);
    };
    const Field *previous = nullptr;
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Temperature) {
            if (field.chartGroup.isEmpty())
                continue;
            const FrameLayout::TemperatureWord &word
                = FrameLayout::temperatureWords[field.temperature];
            temperatures.columns << field.name;
            temperatures.fields << &field;
            temperatures.names << (word.sensor == 1 ? PlotChoices::tr("Capteur 1")
                                                    : PlotChoices::tr("Capteur 2"));
        } else if (field.group == FieldGroup::Component) {
            if (!previous || previous->chartGroup != field.chartGroup)
                startChart(field);
            previous = &field;
            list.last().columns << field.name;
            list.last().fields << &field;
            list.last().names << keyName(field);
        }
    }
    list.prepend(temperatures);
    return list;
}

} // namespace

const QList<PlotChoice> &PlotChoices::presets()
{
    static const QList<PlotChoice> list = makePresets();
    return list;
}

QList<const Field *> PlotChoices::chartable()
{
    QList<const Field *> fields;
    for (const Field &field : fieldCatalogue()) {
        if (field.isMeasurement())
            fields << &field;
    }
    fields << StationMissions::fields();
    return fields;
}

QString PlotChoices::unitText(const Field &field)
{
    if (field.unit == "degC")
        return QStringLiteral("°C");
    return QString::fromLatin1(field.unit);
}

QString PlotChoices::legendName(const Field &field)
{
    if (StationMissions::isMissionField(&field))
        return StationMissions::legendName(field);
    if (field.temperature >= 0) {
        const FrameLayout::TemperatureWord &word = FrameLayout::temperatureWords[field.temperature];
        QString name = word.sensor == 1 ? tr("Capteur 1") : tr("Capteur 2");
        switch (word.statistic) {
        case FrameLayout::Statistic::Value:
            return name;
        case FrameLayout::Statistic::Mean:
            return tr("%1 moyenne").arg(name);
        case FrameLayout::Statistic::StandardDeviation:
            return tr("%1 écart type").arg(name);
        }
        return QString::fromLatin1(field.name);
    }
    return tr("%1 exp. %2 %3").arg(componentName(field)).arg(field.block + 1).arg(keyName(field));
}

PlotChoice PlotChoices::picked(const QByteArrayList &columns)
{
    PlotChoice c;
    c.title = tr("Champs choisis");
    QStringList units;
    for (const QByteArray &column : columns) {
        const Field *field = findField(column);
        if (!field)
            field = StationMissions::findField(column);
        if (!field || !(field->isMeasurement() || StationMissions::isMissionField(field))
            || c.columns.contains(field->name) || c.columns.size() >= maxFields)
            continue;
        const QString unit = unitText(*field);
        qsizetype axis = units.indexOf(unit);
        if (axis < 0) {
            if (units.size() >= maxUnits)
                continue;
            axis = units.size();
            units << unit;
        }
        c.columns << field->name;
        c.fields << field;
        c.names << legendName(*field);
        c.axes << int(axis);
    }
    c.unit = units.value(0);
    c.rightUnit = units.value(1);
    return c;
}
