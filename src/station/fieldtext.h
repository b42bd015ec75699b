// SPDX-License-Identifier: GPL-3.0-or-later
// How a measured field and its values read in the panels: its name from the catalogue's
// JSON keys, its unit's symbol ("°C"), and a value with an SI prefix ("236.8 nA").
#pragma once

#include <QString>

#include <utility>

struct Field;

namespace FieldText {

// The group the field belongs to: "Température sensor1", "LM124 exp1".
QString group(const Field &field);
// The field within its group, without its unit: "temperature", "iccp".
QString leaf(const Field &field);
// Both: "LM124 exp1 iccp".
QString name(const Field &field);
// The unit as written for a reader: "°C" for degC, others as they are.
QString unit(const Field &field);
// The value with its unit, scaled by an SI prefix for currents and voltages (four
// significant digits): "236.8 nA", "5.012 V", "32.5 °C".
QString value(const Field &field, double value);
// Only the number and the unit, apart ({"236.8", "nA"}).
std::pair<QString, QString> valueParts(const Field &field, double value);

} // namespace FieldText
