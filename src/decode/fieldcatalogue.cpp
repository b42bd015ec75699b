// SPDX-License-Identifier: GPL-3.0-or-later
// The field catalogue.
#include "fieldcatalogue.h"

#include <QHash>
#include <QVarLengthArray>

using FrameLayout::Component;
using FrameLayout::Key;

namespace {

// Describes every output column once, as a list of Field entries that pair a name, a kind and a
// JSON path with a function that reads the value from a DecodedFrame. Each reader makes one call
// on the FieldSink it is given, so an output can take values without building a FieldValue;
// Field::value uses a ValueSink to keep one instead. makeCatalogue fixes the order of the columns,
// fieldCatalogue holds the single list, and findField and fieldNames work from it.
void readReception(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    if (f.hasReception)
        sink.time(f.receptionMs);
    else
        sink.null();
}

// The view points into the frame, so a sink that needs the text after the call has to copy it, as
// ValueSink does.
void readDestination(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.text(f.destination.callsignBytes());
}

void readDestinationSsid(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.integer(f.destination.ssid);
}

void readSource(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.text(f.source.callsignBytes());
}

void readSourceSsid(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.integer(f.source.ssid);
}

void readPath(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    if (f.path.isEmpty()) {
        sink.list(nullptr, 0);
        return;
    }
    // Eight entries at most once decoded; more only in a frame built by hand.
    QVarLengthArray<char, 8 * Address::maxPathTextSize> texts(f.path.size()
                                                              * Address::maxPathTextSize);
    // Views into `texts`, which has its final size from the start (11 characters for each entry),
    // so filling it never moves it and the views hold. The entries lie end to end; their lengths
    // alone separate them.
    QVarLengthArray<QByteArrayView, 8> entries;
    char *out = texts.data();
    for (const Address &address : f.path) {
        const int size = address.writePathText(out);
        entries.append(QByteArrayView(out, size));
        out += size;
    }
    sink.list(entries.constData(), entries.size());
}

void readType(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.text(FrameLayout::typeLetter(f.type));
}

void time(const FrameTime &t, FieldSink &sink)
{
    // The product is taken in 64 bits: the largest field value, 4294967295 seconds, times 1000
    // does not fit in 32.
    if (t.present)
        sink.time(qint64(t.seconds) * 1000);
    else
        sink.null();
}

// A short field gives the integer 0 here, but null in readTmUtc, which looks at `present`. The
// experiment date's two columns differ in the same way.
void readTmUnix(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.integer(f.tmTimestamp.seconds);
}

void readTmUtc(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    time(f.tmTimestamp, sink);
}

void readExperimentUnix(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.integer(f.experimentDate.seconds);
}

void readExperimentUtc(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    time(f.experimentDate, sink);
}

// The one reader that uses its Field: the entry itself selects the measurement, so all temperature
// and component columns share this function.
void readMeasurement(const Field &field, const DecodedFrame &f, FieldSink &sink)
{
    sink.real(field.measurement(f.measurements));
}

void readStatus(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    QVarLengthArray<QByteArrayView, 8> words;
    // Goes from the lowest flag up and stops once no higher bit can be set. Status 9 tests 1, 2, 4
    // and 8 and lists "short-frame" and "unknown-type". Bits above lastStatusFlag are ignored, and
    // the test for 0 ends the loop should a flag ever be shifted out.
    for (quint32 flag = 1; flag && flag <= lastStatusFlag && flag <= f.status; flag <<= 1) {
        if (f.status & flag)
            words.append(statusWord(flag));
    }
    sink.list(words.constData(), words.size());
}

void readFrameText(const Field &, const DecodedFrame &f, FieldSink &sink)
{
    sink.bytes(f.frameText, f.knownHex);
}

// Keeps what it receives.
class ValueSink final : public FieldSink
{
public:
    FieldValue value;

    void null() override { value.type = FieldValue::Type::Null; }
    void integer(qint64 v) override
    {
        value.type = FieldValue::Type::Integer;
        value.integer = v;
    }
    void real(double v) override
    {
        value.type = FieldValue::Type::Real;
        value.real = v;
    }
    void text(QByteArrayView latin1) override
    {
        value.type = FieldValue::Type::Text;
        value.text = latin1.toByteArray();
    }
    void time(qint64 ms) override
    {
        value.type = FieldValue::Type::Time;
        // Shares the member with Integer; only `type` says that the number is in milliseconds.
        value.integer = ms;
    }
    void list(const QByteArrayView *items, qsizetype count) override
    {
        value.type = FieldValue::Type::List;
        // Appends copies, because readPath's views point into a buffer that ends with the call.
        // The list starts empty as each ValueSink serves one read.
        for (qsizetype i = 0; i < count; ++i)
            value.list << items[i].toByteArray();
    }
    void bytes(QByteArrayView latin1, bool plain) override
    {
        value.type = FieldValue::Type::Bytes;
        value.text = latin1.toByteArray();
        value.plain = plain;
    }
};

Field field(const char *name, FieldKind kind, FieldGroup group, QByteArrayList jsonPath,
            void (*read)(const Field &, const DecodedFrame &, FieldSink &))
{
    Field f;
    f.name = name;
    f.kind = kind;
    f.group = group;
    f.jsonPath = std::move(jsonPath);
    f.read = read;
    return f;
}

// `bits` is the width of the value without a sign: 4 for an SSID of 0 to 15, 32 for an unsigned
// time.
Field integerField(const char *name, int bits, FieldGroup group, QByteArrayList jsonPath,
                   void (*read)(const Field &, const DecodedFrame &, FieldSink &))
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

    // This entry and the next have no reader, since a frame knows neither its index nor its input;
    // `origin` tells an output where to get them.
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
    // Marks a frame without repeaters, for which readPath sends an empty list, as null rather than
    // as an empty text.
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
        // Created with an empty name because the real one is put together at run time: sensor 2
        // gives "sensor2_" followed by the leaf, while the JSON path keeps the two as separate
        // levels.
        Field f
            = field("", K::Real, G::Temperature, {"temperatures", sensor, leaf}, readMeasurement);
        f.name = sensor + '_' + leaf;
        f.unit = "degC";
        f.temperature = t;
        // The sensors' readings share a chart; their means and deviations have none.
        if (word.statistic == FrameLayout::Statistic::Value)
            f.chartGroup = "temperatures";
        list << f;
    }
    // The nesting sets the column order: all keys of a block, then the next block, then the next
    // component. Blocks count from 0 but are named from 1, so block 0 is "exp1".
    for (Component component : FrameLayout::components) {
        for (int block = 0; block < FrameLayout::blockCount; ++block) {
            const QByteArray experiment = "exp" + QByteArray::number(block + 1);
            for (int k = 0; k < FrameLayout::keyCount; ++k) {
                const Key key = Key(k);
                const QByteArray unit = FrameLayout::unitSymbol(key);
                // The parentheses make a QByteArray first; adding '_' directly to a C string would
                // move the pointer instead of joining text.
                const QByteArray leaf = FrameLayout::keyName(key) + ('_' + unit);
                Field f
                    = field("", K::Real, G::Component,
                            {"components", FrameLayout::componentName(component), experiment, leaf},
                            readMeasurement);
                f.name
                    = FrameLayout::componentColumnName(component) + ('_' + experiment) + '_' + leaf;
                f.unit = unit;
                // A block's currents share a chart, and its voltages another.
                f.chartGroup = QByteArray(FrameLayout::componentColumnName(component)) + '_'
                    + experiment
                    + (FrameLayout::quantity(key) == FrameLayout::Quantity::Current ? "_currents"
                                                                                    : "_voltages");
                // These three indices, like `temperature` above, tie the entry to its place in the
                // measurements.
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

// An entry without a reader gives a FieldValue as first constructed, so callers must check
// `origin` for the index and input columns.
FieldValue Field::value(const DecodedFrame &frame) const
{
    ValueSink sink;
    if (read)
        read(*this, frame, sink);
    // A member of a local object is not moved implicitly on return; without std::move its byte
    // arrays and list would be copied.
    return std::move(sink.value);
}

// Built on the first call, which the language makes safe between threads, and constant afterwards,
// so references and pointers to its entries last as long as the program's static objects.
const QList<Field> &fieldCatalogue()
{
    static const QList<Field> catalogue = makeCatalogue();
    return catalogue;
}

// Returns null for an unknown name; the match is exact, including case. The hash stores positions
// in the list, so it stays right only while the catalogue does not change.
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
