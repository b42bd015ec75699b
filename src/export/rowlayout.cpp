// SPDX-License-Identifier: GPL-3.0-or-later
// The row of a table output from a field list.
#include "rowlayout.h"

#include "fieldcolumns.h"

namespace {

Field ownField(const char *name, FieldGroup group, FieldOrigin origin)
{
    Field f;
    f.name = name;
    f.group = group;
    f.origin = origin;
    f.jsonPath = {name};
    return f;
}

// The columns around a mission's fields: its name before them, what the reader and the
// parse said and the frame text after. Names of their own, as a mission may have fields
// called status or error.
const Field &missionNameField()
{
    static const Field f = ownField("mission", FieldGroup::Mission, FieldOrigin::MissionName);
    return f;
}

const QList<Field> &trailingFields()
{
    static const QList<Field> list = [] {
        // The frame text is the board's, read from the frame as the board's rows read it.
        Field frameHex = *findField("frame_hex");
        return QList<Field> {
            ownField("frame_status", FieldGroup::Frame, FieldOrigin::MissionStatus),
            ownField("parse_error", FieldGroup::Frame, FieldOrigin::ParseError),
            frameHex,
        };
    }();
    return list;
}

QList<const Field *> missionFields(const Mission::Mission &mission)
{
    QList<const Field *> list;
    for (const Field &field : fieldCatalogue()) {
        if (field.group == FieldGroup::Reception)
            list << &field;
    }
    list << &missionNameField();
    for (const Mission::MissionField &field : mission.fields())
        list << &field;
    for (const Field &field : trailingFields())
        list << &field;
    return list;
}

RowStep::Kind kindOf(FieldOrigin origin)
{
    using K = RowStep::Kind;
    switch (origin) {
    case FieldOrigin::Frame:
        break;
    case FieldOrigin::OutputIndex:
        return K::OutputIndex;
    case FieldOrigin::InputName:
        return K::InputName;
    case FieldOrigin::MissionName:
        return K::MissionName;
    case FieldOrigin::MissionValue:
        return K::MissionValue;
    case FieldOrigin::MissionStatus:
        return K::MissionStatus;
    case FieldOrigin::ParseError:
        return K::ParseError;
    }
    return K::Frame;
}

} // namespace

RowLayout::RowLayout(const Mission::Mission *mission, QList<const Field *> fields)
    : m_mission(mission), m_fields(std::move(fields)), m_leads(FieldColumns::jsonLeads(m_fields))
{
    const Measurements m {};
    qsizetype values = 0;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const Field &field = *m_fields.at(i);
        if (field.isMeasurement()) {
            const double *value = field.temperature >= 0
                ? &m.temperatures[field.temperature]
                : &m.values[field.block][int(field.component)][int(field.key)];
            const qsizetype offset
                = reinterpret_cast<const char *>(value) - reinterpret_cast<const char *>(&m);
            if (m_steps.isEmpty() || m_steps.last().kind != RowStep::Kind::Measurements) {
                RowStep step;
                step.kind = RowStep::Kind::Measurements;
                step.column = i;
                m_steps << step;
            }
            m_steps.last().offsets << offset;
            continue;
        }
        RowStep step;
        step.kind = kindOf(field.origin);
        step.column = i;
        step.field = &field;
        if (step.kind == RowStep::Kind::MissionValue)
            step.value = values++;
        m_steps << step;
    }
    if (mission && values == 0) {
        // A mission's JSON lines have their fields' object even with none in it.
        for (const RowStep &step : std::as_const(m_steps)) {
            if (step.kind == RowStep::Kind::MissionStatus)
                m_leads[step.column].prepend(",\"fields\":{}");
        }
    }
}

const RowLayout &RowLayout::board()
{
    static const RowLayout layout(nullptr, FieldColumns::catalogue());
    return layout;
}

std::shared_ptr<const RowLayout> RowLayout::of(const Mission::Mission &mission)
{
    return std::shared_ptr<const RowLayout>(new RowLayout(&mission, missionFields(mission)));
}

QByteArrayList RowLayout::names() const
{
    QByteArrayList list;
    for (const Field *field : m_fields)
        list << field->name;
    return list;
}
