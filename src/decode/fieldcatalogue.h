// SPDX-License-Identifier: GPL-3.0-or-later
// The field catalogue: every field that the table outputs write for a decoded frame, in
// their order, each one declarative record (Field): its column name, unit, display name,
// kind, group and chart group, where it is (a temperature word, a component's block word)
// and how to read it (its codec) from a DecodedFrame. A mission's fields (src/mission)
// fill the same record, so the CSV and JSON writers, the archive, the station's table and
// plots read one kind of field list whatever the mission.
#pragma once

#include "decodedframe.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>

// What a column holds, whatever the output.
enum class FieldKind : quint8 {
    Text,
    Integer,
    Real,
    Bytes, // the frame text
};

// Where a field belongs; the JSON lines nest the header, temperature and component
// groups in objects of their own.
enum class FieldGroup : quint8 {
    Reception, // the output's index, the input and the reception time
    Header, // AX.25 addresses, frame type and the times of the information field
    Temperature,
    Component, // a component's measurement in one experiment block
    Frame, // the status and the frame text
    Mission, // a mission's field, read from its frame's tree rather than a DecodedFrame
};

// Where a field's value comes from: the frame, or the output writing it.
enum class FieldOrigin : quint8 {
    Frame,
    OutputIndex, // the index of the frame in the output, from 1
    InputName, // the name of the input the frame came from
    // A mission's frame, from its parse rather than the DecodedFrame:
    MissionName, // the mission's name
    MissionValue, // one of its fields, by its place in the mission's list
    MissionStatus, // the reader's status words, and parse-error if the parse failed
    ParseError, // where the parse failed
};

// Receives the value of one field read from a frame: exactly one call per read. Texts
// are the frame's bytes (Latin-1; callsigns are 7-bit), valid during the call. The
// outputs are sinks of their own, so a value goes from the frame to the output with no
// copy between.
class FieldSink
{
public:
    virtual void null() = 0;
    virtual void integer(qint64 value) = 0;
    virtual void real(double value) = 0;
    virtual void text(QByteArrayView latin1) = 0;
    // UNIX milliseconds.
    virtual void time(qint64 ms) = 0;
    // Written joined by the field's separator, or as an array.
    virtual void list(const QByteArrayView *items, qsizetype count) = 0;
    // The frame text; `plain`: only hexadecimal digits (nothing to quote, escape or
    // convert).
    virtual void bytes(QByteArrayView latin1, bool plain) = 0;

protected:
    ~FieldSink() = default;
};

// One value read from a frame, held: what a sink receives, kept.
struct FieldValue
{
    enum class Type : quint8 { Null, Integer, Real, Text, Time, List, Bytes };

    Type type = Type::Null;
    bool plain = false; // Bytes: as FieldSink::bytes()
    qint64 integer = 0; // Integer; Time: UNIX milliseconds
    double real = 0;
    QByteArray text; // Text, Bytes
    QByteArrayList list; // List
};

struct Field
{
    QByteArray name; // the column name: "lm124_exp1_iccp_A"
    QByteArray unit; // "A", "V", "degC", "s"; empty for a field without a unit
    // The name a window shows; empty where it is the name itself (see label()).
    QString displayName;
    // The chart a window draws the field in with others of its kind ("temperatures");
    // empty where the field has a chart of its own.
    QByteArray chartGroup;
    FieldKind kind = FieldKind::Text;
    FieldGroup group = FieldGroup::Header;
    FieldOrigin origin = FieldOrigin::Frame;
    // Integers: the bits the largest value needs (an SSID 4, a UNIX time 32).
    int integerBits = 0;
    // Lists (the repeater path, the status words): the separator that joins them in one
    // text column.
    char separator = 0;
    // A list without entries is no value (NULL in the archive) rather than an empty text.
    bool emptyIsNull = false;
    // The JSON lines' keys from the top object down to the value:
    // {"components", "LM124", "exp1", "iccp_A"}.
    QByteArrayList jsonPath;

    // A temperature word (index into Measurements::temperatures) ...
    int temperature = -1;
    // ... or a component's block word.
    int block = -1;
    FrameLayout::Component component = FrameLayout::Component::LM124;
    FrameLayout::Key key = FrameLayout::Key::Iccp;

    // Reads the field from a frame into a sink; null for the fields that the output gives.
    void (*read)(const Field &field, const DecodedFrame &frame, FieldSink &sink) = nullptr;

    // The field's value, held (null for the fields that the output gives). The outputs
    // take it through read() instead, with no copy.
    FieldValue value(const DecodedFrame &frame) const;
    // The display name, else the name.
    QString label() const { return displayName.isEmpty() ? QString::fromUtf8(name) : displayName; }
    // A measured value (a temperature or a component's word).
    bool isMeasurement() const { return temperature >= 0 || block >= 0; }
    // The measured value, without building a FieldValue.
    double measurement(const Measurements &m) const
    {
        return temperature >= 0 ? m.temperatures[temperature] : m.value(block, component, key);
    }
};

// Every field, in the CSV's column order.
const QList<Field> &fieldCatalogue();
// The field of a column name, or null.
const Field *findField(QByteArrayView name);
// The column names, in order.
QByteArrayList fieldNames();
