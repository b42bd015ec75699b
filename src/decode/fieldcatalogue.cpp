// SPDX-License-Identifier: GPL-3.0-or-later
// The field catalogue.
#include "fieldcatalogue.h"

#include <QHash>

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

FieldValue integer(qint64 value)
{
    FieldValue v;
    v.type = FieldValue::Type::Integer;
    v.integer = value;
    return v;
}

FieldValue real(double value)
{
    FieldValue v;
    v.type = FieldValue::Type::Real;
    v.real = value;
    return v;
}

FieldValue text(const QByteArray &bytes)
{
    FieldValue v;
    v.type = FieldValue::Type::Text;
    v.text = bytes;
    return v;
}

FieldValue time(bool present, qint64 ms)
{
    FieldValue v;
    if (present) {
        v.type = FieldValue::Type::Time;
        v.integer = ms;
    }
    return v;
}

// The callsign's bytes stay in the frame: no copy for a column written for every frame.
FieldValue callsign(const Address &address)
{
    return text(QByteArray::fromRawData(address.callsign, address.callsignSize));
}

FieldValue readReception(const Field &, const DecodedFrame &f)
{
    return time(f.hasReception, f.receptionMs);
}

FieldValue readDestination(const Field &, const DecodedFrame &f)
{
    return callsign(f.destination);
}

FieldValue readDestinationSsid(const Field &, const DecodedFrame &f)
{
    return integer(f.destination.ssid);
}

FieldValue readSource(const Field &, const DecodedFrame &f)
{
    return callsign(f.source);
}

FieldValue readSourceSsid(const Field &, const DecodedFrame &f)
{
    return integer(f.source.ssid);
}

FieldValue readPath(const Field &, const DecodedFrame &f)
{
    FieldValue v;
    v.type = FieldValue::Type::List;
    for (const Address &address : f.path)
        v.list << address.pathText().toLatin1();
    return v;
}

FieldValue readType(const Field &, const DecodedFrame &f)
{
    const QByteArrayView letter = FrameLayout::typeLetter(f.type);
    return text(QByteArray::fromRawData(letter.data(), letter.size()));
}

FieldValue readTmUnix(const Field &, const DecodedFrame &f)
{
    return integer(f.tmTimestamp.seconds);
}

FieldValue readTmUtc(const Field &, const DecodedFrame &f)
{
    return time(f.tmTimestamp.present, qint64(f.tmTimestamp.seconds) * 1000);
}

FieldValue readExperimentUnix(const Field &, const DecodedFrame &f)
{
    return integer(f.experimentDate.seconds);
}

FieldValue readExperimentUtc(const Field &, const DecodedFrame &f)
{
    return time(f.experimentDate.present, qint64(f.experimentDate.seconds) * 1000);
}

FieldValue readMeasurement(const Field &field, const DecodedFrame &f)
{
    return real(field.measurement(f.measurements));
}

FieldValue readStatus(const Field &, const DecodedFrame &f)
{
    FieldValue v;
    v.type = FieldValue::Type::List;
    for (const QString &word : statusWords(f.status))
        v.list << word.toLatin1();
    return v;
}

FieldValue readFrameText(const Field &, const DecodedFrame &f)
{
    FieldValue v;
    v.type = FieldValue::Type::Bytes;
    v.plain = f.knownHex;
    v.text = f.frameText;
    return v;
}

Field field(const char *name, FieldKind kind, FieldGroup group, QByteArrayList jsonPath,
            FieldValue (*read)(const Field &, const DecodedFrame &))
{
    Field f;
    f.name = name;
    f.kind = kind;
    f.group = group;
    f.jsonPath = std::move(jsonPath);
    f.read = read;
    return f;
}

Field integerField(const char *name, int bits, FieldGroup group, QByteArrayList jsonPath,
                   FieldValue (*read)(const Field &, const DecodedFrame &))
{
    Field f = field(name, FieldKind::Integer, group, std::move(jsonPath), read);
    f.integerBits = bits;
    return f;
}

QList<Field> makeCatalogue()
{
    using G = FieldGroup;
    using K = FieldKind;
    QList<Field> list;

    Field index = integerField("index", 63, G::Reception, {"index"}, nullptr);
    index.origin = FieldOrigin::OutputIndex;
    list << index;
    Field input = field("input", K::Text, G::Reception, {"input"}, nullptr);
    input.origin = FieldOrigin::InputName;
    list << input;
    list << field("reception_utc", K::Text, G::Reception, {"reception_utc"}, readReception);

    list << field("destination_callsign", K::Text, G::Header, {"header", "destination", "callsign"},
                  readDestination);
    list << integerField("destination_ssid", 4, G::Header, {"header", "destination", "ssid"},
                         readDestinationSsid);
    list << field("source_callsign", K::Text, G::Header, {"header", "source", "callsign"},
                  readSource);
    list << integerField("source_ssid", 4, G::Header, {"header", "source", "ssid"}, readSourceSsid);
    Field path = field("repeater_path", K::Text, G::Header, {"header", "repeater_path"}, readPath);
    path.separator = ',';
    path.emptyIsNull = true;
    list << path;
    list << field("frame_type", K::Text, G::Header, {"header", "frame_type"}, readType);
    Field tmUnix = integerField("tm_timestamp_unix", 32, G::Header,
                                {"header", "tm_timestamp", "unix"}, readTmUnix);
    tmUnix.unit = "s";
    list << tmUnix;
    list << field("tm_timestamp_utc", K::Text, G::Header, {"header", "tm_timestamp", "utc"},
                  readTmUtc);
    Field experimentUnix = integerField("experiment_date_unix", 32, G::Header,
                                        {"header", "experiment_date", "unix"}, readExperimentUnix);
    experimentUnix.unit = "s";
    list << experimentUnix;
    list << field("experiment_date_utc", K::Text, G::Header, {"header", "experiment_date", "utc"},
                  readExperimentUtc);

    for (int t = 0; t < FrameLayout::temperatureCount; ++t) {
        const FrameLayout::TemperatureWord &word = FrameLayout::temperatureWords[t];
        const QByteArray sensor = "sensor" + QByteArray::number(word.sensor);
        const QByteArray leaf = FrameLayout::statisticName(word.statistic) + QByteArray("_degC");
        Field f
            = field("", K::Real, G::Temperature, {"temperatures", sensor, leaf}, readMeasurement);
        f.name = sensor + '_' + leaf;
        f.unit = "degC";
        f.temperature = t;
        list << f;
    }
    for (Component component : FrameLayout::components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            const QByteArray experiment = "exp" + QByteArray::number(block + 1);
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                const QByteArray unit = FrameLayout::unitSymbol(key);
                const QByteArray leaf = FrameLayout::keyName(key) + ('_' + unit);
                Field f
                    = field("", K::Real, G::Component,
                            {"components", FrameLayout::componentName(component), experiment, leaf},
                            readMeasurement);
                f.name
                    = FrameLayout::componentColumnName(component) + ('_' + experiment) + '_' + leaf;
                f.unit = unit;
                f.block = block;
                f.component = component;
                f.key = key;
                list << f;
            }
        }
    }

    Field status = field("status", K::Text, G::Frame, {"status"}, readStatus);
    status.separator = ';';
    list << status;
    list << field("frame_hex", K::Bytes, G::Frame, {"frame_hex"}, readFrameText);
    return list;
}

} // namespace

const QList<Field> &fieldCatalogue()
{
    static const QList<Field> catalogue = makeCatalogue();
    return catalogue;
}

const Field *findField(QByteArrayView name)
{
    static const QHash<QByteArray, qsizetype> positions = [] {
        QHash<QByteArray, qsizetype> h;
        const QList<Field> &fields = fieldCatalogue();
        for (qsizetype i = 0; i < fields.size(); ++i)
            h.insert(fields.at(i).name, i);
        return h;
    }();
    const auto it = positions.constFind(name.toByteArray());
    return it == positions.cend() ? nullptr : &fieldCatalogue().at(*it);
}

QByteArrayList fieldNames()
{
    QByteArrayList names;
    for (const Field &field : fieldCatalogue())
        names << field.name;
    return names;
}
