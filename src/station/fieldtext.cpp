// SPDX-License-Identifier: GPL-3.0-or-later
// The fields' names, units and values as the panels write them.
#include "fieldtext.h"

#include "fieldcatalogue.h"

#include <QCoreApplication>

#include <cmath>

QString FieldText::group(const Field &field)
{
    const QByteArrayList inner = field.jsonPath.mid(1, field.jsonPath.size() - 2);
    const QString path = QString::fromLatin1(inner.join(' '));
    if (field.group == FieldGroup::Temperature)
        return QCoreApplication::translate("StatePanelModel", "Température %1").arg(path);
    return path;
}

QString FieldText::leaf(const Field &field)
{
    QByteArray leaf = field.jsonPath.constLast();
    if (!field.unit.isEmpty() && leaf.endsWith('_' + field.unit))
        leaf.chop(field.unit.size() + 1);
    return QString::fromLatin1(leaf);
}

QString FieldText::name(const Field &field)
{
    return (group(field) + u' ' + leaf(field)).trimmed();
}

QString FieldText::unit(const Field &field)
{
    if (field.unit == "degC")
        return QStringLiteral("°C");
    return QString::fromLatin1(field.unit);
}

std::pair<QString, QString> FieldText::valueParts(const Field &field, double value)
{
    if (std::isnan(value))
        return {QStringLiteral("—"), unit(field)};
    if (field.unit != "A" && field.unit != "V")
        return {QString::number(value, 'g', 4), unit(field)};
    // The prefix that leaves one to three digits before the point.
    static const struct
    {
        double factor;
        const char16_t *prefix;
    } prefixes[] = {{1e3, u"k"}, {1, u""}, {1e-3, u"m"}, {1e-6, u"µ"}, {1e-9, u"n"}, {1e-12, u"p"}};
    const double magnitude = std::abs(value);
    auto chosen = &prefixes[1];
    if (magnitude > 0) {
        for (const auto &p : prefixes) {
            chosen = &p;
            if (magnitude >= p.factor * 0.9995)
                break;
        }
    }
    const double scaled = value / chosen->factor;
    return {QString::number(scaled, 'g', 4), QString::fromUtf16(chosen->prefix) + unit(field)};
}

QString FieldText::value(const Field &field, double value)
{
    const auto [number, symbol] = valueParts(field, value);
    return (number + u' ' + symbol).trimmed();
}
