// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry frame: where each field lies in the frame text and which codec reads
// it. The window, the report, the journal and the command-line tool read every field
// through this file; no other place names a hex offset.
#pragma once

#include "codecs.h"

#include <QByteArray>
#include <QByteArrayView>

namespace FrameLayout {

// A field at a hex offset (two characters per frame byte) of `bytes` frame bytes.
struct Field
{
    qsizetype offset;
    int bytes;
};

// KISS prefix (3 bytes) and AX.25 header; the prefix, control and PID are never read.
inline constexpr Field kissPrefix {0, 3};
// The prefix's bytes as the window's dumps show them: FEND, FEND, data command 00; a
// FEND closes the frame.
inline constexpr quint8 kissPrefixBytes[kissPrefix.bytes] = {0xc0, 0xc0, 0x00};
inline constexpr quint8 kissClosingByte = 0xc0;
inline constexpr Field destination {6, 7};
inline constexpr Field source {20, 7};
inline constexpr Field control {34, 1};
inline constexpr Field pid {36, 1};
// First byte of the information field.
inline constexpr Field frameType {38, 1};
inline constexpr Field tmTimestamp {42, 4};
inline constexpr Field experimentDate {62, 4};

// Framing around the information field: KISS prefix, AX.25 header, closing byte.
inline constexpr int framingBytes = 3 + 16 + 1;

enum class Component { LM124, LM139 };
inline constexpr int componentCount = 2;
// In word order; the report shows LM139 first.
inline constexpr Component components[componentCount] = {Component::LM124, Component::LM139};

enum class Key { Iccp, Iccm, Iinp, Iinm, Vsh1, Vsh2, Vsh3, Vsh4, Vsl1, Vsl2, Vsl3, Vsl4 };
inline constexpr int keyCount = 12;

// The four supply and input currents come first, then the eight voltages.
enum class Quantity { Current, Voltage };
constexpr Quantity quantity(Key key)
{
    return key <= Key::Iinm ? Quantity::Current : Quantity::Voltage;
}
// "A" for a current, "V" for a voltage.
constexpr const char *unitSymbol(Key key)
{
    return quantity(key) == Quantity::Current ? "A" : "V";
}

using Conversion = double (*)(QByteArrayView, qsizetype);

// Two experiment blocks of 24 little-endian words with the same layout.
inline constexpr int blockCount = 2;
inline constexpr int wordsPerBlock = 24;
inline constexpr qsizetype blockStart[blockCount] = {70, 166};

struct BlockWord
{
    Component component;
    Key key;
    Conversion codec[blockCount]; // the input currents use another resistor per block
};

// Currents interleave the two components; voltages come in runs of four.
inline constexpr BlockWord blockWords[wordsPerBlock] = {
    {Component::LM124, Key::Iccp, {convCourant4200, convCourant4200}},
    {Component::LM139, Key::Iccp, {convCourant4200, convCourant4200}},
    {Component::LM124, Key::Iccm, {convCourant5640, convCourant5640}},
    {Component::LM139, Key::Iccm, {convCourant5640, convCourant5640}},
    {Component::LM124, Key::Iinp, {convCourant18040k, convCourant8200k}},
    {Component::LM139, Key::Iinp, {convCourant18040k, convCourant8200k}},
    {Component::LM124, Key::Iinm, {convCourant18040k, convCourant8200k}},
    {Component::LM139, Key::Iinm, {convCourant18040k, convCourant8200k}},
    {Component::LM124, Key::Vsh1, {convTension, convTension}},
    {Component::LM124, Key::Vsh2, {convTension, convTension}},
    {Component::LM124, Key::Vsh3, {convTension, convTension}},
    {Component::LM124, Key::Vsh4, {convTension, convTension}},
    {Component::LM139, Key::Vsh1, {convTension, convTension}},
    {Component::LM139, Key::Vsh2, {convTension, convTension}},
    {Component::LM139, Key::Vsh3, {convTension, convTension}},
    {Component::LM139, Key::Vsh4, {convTension, convTension}},
    {Component::LM124, Key::Vsl1, {convTension, convTension}},
    {Component::LM124, Key::Vsl2, {convTension, convTension}},
    {Component::LM124, Key::Vsl3, {convTension, convTension}},
    {Component::LM124, Key::Vsl4, {convTension, convTension}},
    {Component::LM139, Key::Vsl1, {convTension, convTension}},
    {Component::LM139, Key::Vsl2, {convTension, convTension}},
    {Component::LM139, Key::Vsl3, {convTension, convTension}},
    {Component::LM139, Key::Vsl4, {convTension, convTension}},
};

constexpr qsizetype blockWordOffset(int block, int word)
{
    return blockStart[block] + 4 * word;
}

// Six words through convTemperature, in degrees Celsius: sensor 1 value, mean, standard
// deviation, then the same for sensor 2.
inline constexpr int temperatureCount = 6;
inline constexpr qsizetype temperatureStart = 262;
inline constexpr int sensorCount = 2;

enum class Statistic { Value, Mean, StandardDeviation };
inline constexpr int statisticCount = 3;

struct TemperatureWord
{
    int sensor; // 1 or 2
    Statistic statistic;
};

inline constexpr TemperatureWord temperatureWords[temperatureCount] = {
    {1, Statistic::Value}, {1, Statistic::Mean}, {1, Statistic::StandardDeviation},
    {2, Statistic::Value}, {2, Statistic::Mean}, {2, Statistic::StandardDeviation},
};

// The temperature word of a sensor's statistic.
constexpr int temperatureIndex(int sensor, Statistic statistic)
{
    return statisticCount * (sensor - 1) + int(statistic);
}

constexpr qsizetype temperatureOffset(int word)
{
    return temperatureStart + 4 * word;
}

// "LM124", "LM139".
const char *componentName(Component component);
// "lm124", "lm139": the table outputs' column prefixes.
const char *componentColumnName(Component component);
// "iccp" ... "vsl4".
const char *keyName(Key key);
// "temperature", "mean", "stddev": the table outputs' names of a statistic.
const char *statisticName(Statistic statistic);
// "valeur", "moyenne", "ecartype": the journal's names of a statistic.
const char *statisticJournalName(Statistic statistic);
// "A", "B", "C", or "Erreur" for an unknown type: every output's letter of a frame type.
QByteArrayView typeLetter(FrameType type);
// The AX.25 frame in a frame text (hexadecimal): the KISS prefix and closing byte taken off.
QByteArray ax25Bytes(const QByteArray &frameText);

} // namespace FrameLayout

// Byte counts taken from the length of the frame text alone: whole pairs of digits,
// and those minus the framing (negative for a frame text under 40 digits).
qsizetype octetsTotal(QByteArrayView trame);
qsizetype octetsDonnees(QByteArrayView trame);

// Every measured value of a frame, each read once through its codec.
struct Measurements
{
    double temperatures[FrameLayout::temperatureCount];
    double values[FrameLayout::blockCount][FrameLayout::componentCount][FrameLayout::keyCount];

    double value(int block, FrameLayout::Component component, FrameLayout::Key key) const
    {
        return values[block][int(component)][int(key)];
    }
};

Measurements readMeasurements(QByteArrayView trame);
