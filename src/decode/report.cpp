// SPDX-License-Identifier: GPL-3.0-or-later
// The experiment report.
#include "report.h"

#include "framelayout.h"

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

const QString separatorLine(80, u'*');

QString rowLabel(Key key)
{
    QString label = QString::fromLatin1(FrameLayout::keyName(key));
    label[0] = label[0].toUpper();
    return label + QLatin1String(" :\t");
}

QString row(const Measurements &m, Component component, Key key, QLatin1String firstUnit,
            QLatin1String separator, QLatin1String secondUnit)
{
    return rowLabel(key) + texteMesure(m.value(0, component, key)) + firstUnit + separator
        + texteMesure(m.value(1, component, key)) + secondUnit;
}

// One component's section: heading, current rows, then the two runs of voltages.
// The columns differ between the two sections only by the padding after the first
// voltage and, on LM124's low-side rows, by a second tab.
void appendSection(QStringList &lines, const Measurements &m, Component component,
                   QLatin1String heading, QLatin1String firstVoltageUnit,
                   QLatin1String lowSideSeparator)
{
    const QLatin1String amperes(" A");
    const QLatin1String tab("\t");
    const QLatin1String secondVoltageUnit(" V    ");

    lines << heading << QString() << QStringLiteral("      \tExperience 1   \tExperience 2");
    for (Key key : {Key::Iccp, Key::Iccm, Key::Iinp, Key::Iinm})
        lines << row(m, component, key, amperes, tab, amperes);
    lines << QString();
    for (Key key : {Key::Vsh1, Key::Vsh2, Key::Vsh3, Key::Vsh4})
        lines << row(m, component, key, firstVoltageUnit, tab, secondVoltageUnit);
    lines << QString();
    for (Key key : {Key::Vsl1, Key::Vsl2, Key::Vsl3, Key::Vsl4})
        lines << row(m, component, key, firstVoltageUnit, lowSideSeparator, secondVoltageUnit);
    lines << QString() << QString();
}

QString sensorLine(QLatin1String label, const double *t)
{
    const QLatin1String between(" deg \t\t");
    return label + texteMesure(t[0]) + between + texteMesure(t[1]) + between + texteMesure(t[2])
        + QLatin1String(" deg");
}

} // namespace

QString texteMesure(double value)
{
    return QString::number(value, 'g', 6);
}

QStringList rapportExperience(QByteArrayView trame)
{
    const Measurements m = readMeasurements(trame);
    const QString date = dateTM(trame, FrameLayout::experimentDate.offset)
                             .toString(QStringLiteral("d MMM yyyy h:m:s"));

    QStringList lines;
    lines.reserve(46);
    lines << separatorLine << QLatin1String("Date de l'experience : \t") + date << QString()
          << QStringLiteral("   \tTemperature \tMoyenne \t\tEcart-type")
          << sensorLine(QLatin1String("Capteur 1 : \t"), m.temperatures)
          << sensorLine(QLatin1String("Capteur 2 : \t"), m.temperatures + 3) << QString()
          << QString();
    // LM139 comes first although its words follow LM124's in each block.
    appendSection(lines, m, Component::LM139,
                  QLatin1String("LM 139 "
                                "_____________________________________________________________"
                                "____________"),
                  QLatin1String(" V     "), QLatin1String("\t"));
    appendSection(lines, m, Component::LM124,
                  QLatin1String("LM 124 "
                                "_____________________________________________________________"
                                "____________"),
                  QLatin1String(" V          "), QLatin1String("\t\t"));
    return lines;
}
