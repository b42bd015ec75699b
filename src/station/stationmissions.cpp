// SPDX-License-Identifier: GPL-3.0-or-later
// The missions the station decodes and their frames' trees, kept.
#include "stationmissions.h"

#include "archive.h"
#include "description.h"
#include "fieldpath.h"
#include "framelayout.h"
#include "framestore.h"
#include "missionfolders.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <deque>
#include <limits>

namespace {

struct FieldOf
{
    const Mission::Mission *mission;
    int index;
};

struct Registry
{
    std::vector<std::shared_ptr<const Mission::Mission>> missions;
    // Every record made, kept for the process: the panels hold pointers to them.
    std::deque<Field> records;
    QList<const Field *> fields;
    QHash<const Field *, FieldOf> fieldOf;
    QHash<QByteArray, const Field *> byName;

    QMutex mutex; // the frames kept, read from the stores' threads too
    QHash<QByteArray, std::shared_ptr<const MissionFrame>> frames;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Frames kept at most: a pass or two of any satellite; past it, the oldest go all together.
constexpr qsizetype keptFrames = 8192;

// Whether a field's path ends at a number: an integer, float or bit field read as it is,
// or a value instance (which may also compute a number). Enums, strings, bytes and
// repeats are not drawn or judged.
bool isNumeric(const Mission::Mission &mission, const Mission::MissionField &field)
{
    QString leaf = field.path.section(u'.', -1);
    const qsizetype bracket = leaf.indexOf(u'[');
    const bool indexed = bracket >= 0;
    if (indexed)
        leaf.truncate(bracket);
    bool numeric = false;
    for (const Mission::TypeDef *type : Mission::reachableTypes(mission.description())) {
        for (const Mission::Attr &a : type->seq) {
            if (a.id != leaf || a.enumDef || (a.repeat != Mission::Attr::NoRepeat && !indexed))
                continue;
            switch (a.type.kind) {
            case Mission::TypeRef::UInt:
            case Mission::TypeRef::SInt:
            case Mission::TypeRef::Float:
            case Mission::TypeRef::Bits:
                numeric = a.hasType;
                break;
            default:
                return false;
            }
        }
        for (const Mission::Attr &a : type->instances) {
            if (a.id != leaf || a.enumDef)
                continue;
            if (!a.value)
                return false;
            numeric = true;
        }
    }
    return numeric;
}

} // namespace

QString StationMissions::boardName()
{
    return QStringLiteral("Meravok");
}

void StationMissions::setMissions(std::vector<std::shared_ptr<const Mission::Mission>> missions)
{
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        r.frames.clear();
    }
    r.missions = std::move(missions);
    r.fields.clear();
    r.fieldOf.clear();
    r.byName.clear();
    for (const auto &mission : r.missions) {
        const std::vector<Mission::MissionField> &list = mission->fields();
        for (int i = 0; i < int(list.size()); ++i) {
            const Mission::MissionField &f = list[std::size_t(i)];
            if (!isNumeric(*mission, f))
                continue;
            // The mission's own record (unit, display name), named for the station, where
            // several missions may name a field alike.
            Field record = f;
            record.name = mission->name().toUtf8() + '.' + f.name;
            record.kind = FieldKind::Real;
            record.group = FieldGroup::Component;
            record.jsonPath = {mission->name().toUtf8(), nameOf(mission.get()).toUtf8(), f.name};
            r.records.push_back(std::move(record));
            const Field *field = &r.records.back();
            r.fields.append(field);
            r.fieldOf.insert(field, {mission.get(), i});
            r.byName.insert(field->name, field);
        }
    }
}

void StationMissions::loadInstalled(QStringList *errors)
{
    setMissions(MissionFolders::loadInstalled(errors));
}

const std::vector<std::shared_ptr<const Mission::Mission>> &StationMissions::missions()
{
    return registry().missions;
}

const Mission::Mission *StationMissions::missionOf(const Address &source)
{
    const Registry &r = registry();
    if (r.missions.empty())
        return nullptr;
    // Asked for every value of every frame a chart reads: no allocation.
    char16_t chars[sizeof source.callsign];
    for (int i = 0; i < source.callsignSize; ++i)
        chars[i] = char16_t(quint8(source.callsign[i]));
    const QStringView callsign(chars, source.callsignSize);
    for (const auto &mission : r.missions) {
        if (mission->claims(callsign, source.ssid))
            return mission.get();
    }
    return nullptr;
}

const Mission::Mission *StationMissions::missionOf(const QByteArray &frameText)
{
    const Registry &r = registry();
    if (r.missions.empty())
        return nullptr;
    QString callsign;
    int ssid = 0;
    if (!Mission::ax25Source(FrameLayout::ax25Bytes(frameText), &callsign, &ssid))
        return nullptr;
    for (const auto &mission : r.missions) {
        if (mission->claims(callsign, ssid))
            return mission.get();
    }
    return nullptr;
}

QString StationMissions::nameOf(const Mission::Mission *mission)
{
    if (!mission)
        return boardName();
    return mission->satellite().isEmpty() ? mission->name() : mission->satellite();
}

QString StationMissions::nameOf(const DecodedFrame &frame)
{
    return nameOf(missionOf(frame.source));
}

QStringList StationMissions::names()
{
    QStringList list {boardName()};
    for (const auto &mission : registry().missions) {
        const QString name = nameOf(mission.get());
        if (!list.contains(name))
            list << name;
    }
    return list;
}

namespace {

std::shared_ptr<const MissionFrame> decodeKept(const Mission::Mission *mission,
                                               const QByteArray &frameText)
{
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        auto it = r.frames.constFind(frameText);
        if (it != r.frames.constEnd() && (*it)->mission == mission)
            return *it;
    }
    auto frame = std::make_shared<MissionFrame>();
    frame->parse(*mission, FrameLayout::ax25Bytes(frameText));
    QMutexLocker lock(&r.mutex);
    if (r.frames.size() >= keptFrames)
        r.frames.clear();
    r.frames.insert(frameText, frame);
    return frame;
}

} // namespace

std::shared_ptr<const MissionFrame> StationMissions::frameOf(const DecodedFrame &frame)
{
    const Mission::Mission *mission = missionOf(frame.source);
    return mission ? decodeKept(mission, frame.frameText) : nullptr;
}

std::shared_ptr<const MissionFrame> StationMissions::frameOf(const QByteArray &frameText)
{
    const Mission::Mission *mission = missionOf(frameText);
    return mission ? decodeKept(mission, frameText) : nullptr;
}

const QList<const Field *> &StationMissions::fields()
{
    return registry().fields;
}

const Field *StationMissions::findField(QByteArrayView name)
{
    return registry().byName.value(name.toByteArray());
}

bool StationMissions::isMissionField(const Field *field)
{
    return registry().fieldOf.contains(field);
}

const Mission::Mission *StationMissions::missionOfField(const Field *field, int *index)
{
    const auto it = registry().fieldOf.constFind(field);
    if (it == registry().fieldOf.constEnd())
        return nullptr;
    if (index)
        *index = it->index;
    return it->mission;
}

QString StationMissions::legendName(const Field &field)
{
    const Mission::Mission *mission = missionOfField(&field);
    if (!mission)
        return QString::fromUtf8(field.name);
    return nameOf(mission) + u' ' + field.label();
}

double StationMissions::number(const Mission::Value &value)
{
    return value.isNumber() || value.kind() == Mission::Value::Kind::Bool
        ? value.toDouble()
        : std::numeric_limits<double>::quiet_NaN();
}

double StationMissions::measure(const Field &field, const DecodedFrame &frame)
{
    const Registry &r = registry();
    if (r.missions.empty())
        return field.isMeasurement() ? field.measurement(frame.measurements)
                                     : std::numeric_limits<double>::quiet_NaN();
    const Mission::Mission *mission = missionOf(frame.source);
    int index = 0;
    const Mission::Mission *owner = missionOfField(&field, &index);
    if (!owner) {
        return !mission && field.isMeasurement() ? field.measurement(frame.measurements)
                                                 : std::numeric_limits<double>::quiet_NaN();
    }
    if (owner != mission)
        return std::numeric_limits<double>::quiet_NaN();
    const std::shared_ptr<const MissionFrame> decoded = decodeKept(mission, frame.frameText);
    return number(decoded->values[std::size_t(index)]);
}

const Mission::Mission *StationMissions::missionOfLabel(const QString &label)
{
    const Registry &r = registry();
    if (r.missions.empty())
        return nullptr;
    const qsizetype dash = label.indexOf(u'-');
    const QString callsign = dash < 0 ? label : label.left(dash);
    bool ok = true;
    const int ssid = dash < 0 ? 0 : label.mid(dash + 1).toInt(&ok);
    if (!ok)
        return nullptr;
    for (const auto &mission : r.missions) {
        if (mission->claims(callsign, ssid))
            return mission.get();
    }
    return nullptr;
}

void StationMissions::decodeAll(const QList<LiveFrame> &frames)
{
    if (registry().missions.empty())
        return;
    for (const LiveFrame &frame : frames)
        frameOf(frame.decoded);
}

void StationMissions::sourcesOf(const QString &name, QList<QPair<QString, int>> *sources,
                                bool *excluded)
{
    sources->clear();
    *excluded = false;
    if (name.isEmpty())
        return;
    const bool board = name == boardName();
    *excluded = board;
    for (const auto &mission : registry().missions) {
        if (!board && nameOf(mission.get()) != name)
            continue;
        for (const QString &call : mission->callsigns()) {
            const qsizetype dash = call.indexOf(u'-');
            if (dash < 0)
                sources->append({call, -1});
            else
                sources->append({call.left(dash), call.mid(dash + 1).toInt()});
        }
    }
    // A name no mission has, or a board filter with no mission loaded: nothing, or
    // everything, as the frames in memory give.
    if (sources->isEmpty() && !board)
        sources->append({QString(), -2});
}

bool StationMissions::hasMissionColumn(const QByteArrayList &columns)
{
    for (const QByteArray &column : columns) {
        if (StationMissions::findField(column))
            return true;
    }
    return false;
}

SeriesData StationMissions::archiveSeries(Archive &archive, const ArchiveQuery &query,
                                          const FrameFilter &filter, const QByteArrayList &columns)
{
    SeriesData data;
    data.values.resize(columns.size());
    // A chart of missions' fields alone: the frames of those missions only.
    QList<const Mission::Mission *> owners;
    bool onlyMissions = true;
    for (const QByteArray &column : columns) {
        const Mission::Mission *owner = missionOfField(StationMissions::findField(column));
        onlyMissions = onlyMissions && owner;
        if (owner && !owners.contains(owner))
            owners << owner;
    }
    archive.read(
        query,
        [&](const ArchivedFrame &frame) {
            if (!frame.raw.hasReception)
                return true;
            const DecodedFrame decoded = decodeFrame(frame.raw);
            if (onlyMissions && !owners.contains(missionOf(decoded.source)))
                return true;
            StoredFrame stored {frame.raw, frame.station, frame.input, frame.position};
            if (!filter.matches(stored, decoded))
                return true;
            data.times.append(frame.raw.receptionMs);
            for (qsizetype c = 0; c < columns.size(); ++c)
                data.values[c].append(columnValue(decoded, columns.at(c)));
            return true;
        },
        &data.error);
    return data;
}

const Field *StationMissions::anyField(QByteArrayView name)
{
    if (const Field *field = ::findField(name))
        return field;
    return StationMissions::findField(name);
}
