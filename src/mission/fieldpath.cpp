// SPDX-License-Identifier: GPL-3.0-or-later
// Mission field paths.
#include "fieldpath.h"

#include "description.h"
#include "mission.h"

#include <QRegularExpression>
#include <QSet>

namespace Mission {

namespace {

void addType(const TypeDef *t, std::vector<const TypeDef *> &list, QSet<const TypeDef *> &seen);

void addRef(const TypeRef &ref, std::vector<const TypeDef *> &list, QSet<const TypeDef *> &seen)
{
    if (ref.user)
        addType(ref.user, list, seen);
    for (const auto &[on, caseRef] : ref.cases)
        addRef(caseRef, list, seen);
    if (ref.otherwise)
        addRef(*ref.otherwise, list, seen);
}

void addType(const TypeDef *t, std::vector<const TypeDef *> &list, QSet<const TypeDef *> &seen)
{
    if (!t || seen.contains(t))
        return;
    seen.insert(t);
    list.push_back(t);
    for (const Attr &a : t->seq)
        addRef(a.type, list, seen);
    for (const Attr &a : t->instances)
        addRef(a.type, list, seen);
    for (const auto &[name, child] : t->types)
        addType(child.get(), list, seen);
}

// The first parse failure in the tree's seq fields: "reason at byte N".
bool findError(const Value &v, QByteArray *error, int depth)
{
    if (depth > 256)
        return false;
    if (v.kind() == Value::Kind::Array) {
        for (const Value &item : v.toArray()) {
            if (findError(item, error, depth + 1))
                return true;
        }
        return false;
    }
    if (v.kind() != Value::Kind::Object)
        return false;
    const Object *o = v.toObject();
    if (o->hasError) {
        *error = o->error.toUtf8();
        return true;
    }
    // Only seq fields: an instance may hold an enclosing object.
    const std::size_t seq = o->type ? o->type->seq.size() : 0;
    for (std::size_t i = 0; i < seq && i < o->fields.size(); ++i) {
        if (findError(o->fields[i], error, depth + 1))
            return true;
    }
    return false;
}

} // namespace

std::vector<const TypeDef *> reachableTypes(const Description &description)
{
    std::vector<const TypeDef *> list;
    QSet<const TypeDef *> seen;
    addType(&description.root(), list, seen);
    return list;
}

bool FieldPath::compile(const QString &path, const Description &description, QString *error)
{
    m_steps.clear();
    static const QRegularExpression step(
        QStringLiteral(R"(^(?:([A-Za-z_][A-Za-z0-9_]*)|([0-9]+))((?:\[[0-9]+\])*)$)"));
    static const QRegularExpression index(QStringLiteral(R"(\[([0-9]+)\])"));
    const std::vector<const TypeDef *> types = reachableTypes(description);
    for (const QString &part : path.split(u'.')) {
        const QRegularExpressionMatch m = step.match(part);
        if (!m.hasMatch()) {
            *error = QStringLiteral("'%1' is not a field path (names and [N] indexes, joined "
                                    "by '.')")
                         .arg(path);
            return false;
        }
        Step s;
        if (m.capturedLength(1) > 0) {
            s.name = m.captured(1);
            for (const TypeDef *t : types) {
                const int slot = t->slotOf(s.name);
                if (slot >= 0)
                    s.typeSlots.emplace_back(t, slot);
            }
            if (s.typeSlots.empty()) {
                *error = QStringLiteral("'%1': no type has a field '%2'").arg(path, s.name);
                return false;
            }
        } else {
            s.index = m.captured(2).toLongLong();
        }
        m_steps.push_back(std::move(s));
        auto it = index.globalMatch(m.captured(3));
        while (it.hasNext()) {
            Step i;
            i.index = it.next().captured(1).toLongLong();
            m_steps.push_back(std::move(i));
        }
    }
    m_direct.clear();
    m_isDirect = true;
    for (const Step &s : m_steps) {
        if (s.index >= 0)
            m_direct.push_back({nullptr, s.index});
        else if (s.typeSlots.size() == 1)
            m_direct.push_back({s.typeSlots.front().first, s.typeSlots.front().second});
        else
            m_isDirect = false;
    }
    return true;
}

const Value *FieldPath::findDirect(const Value &tree) const
{
    // Walked by pointer: only the value at the end is copied. A type's objects have a field
    // for each of its slots.
    const Value *v = &tree;
    for (const Direct &d : m_direct) {
        if (d.type) {
            const Object *o = v->toObject();
            if (!o || o->type != d.type)
                return nullptr;
            v = &o->fields[std::size_t(d.at)];
            continue;
        }
        if (v->kind() != Value::Kind::Array)
            return nullptr;
        const std::vector<Value> &items = v->toArray();
        if (std::size_t(d.at) >= items.size())
            return nullptr;
        v = &items[std::size_t(d.at)];
    }
    return v->kind() == Value::Kind::Stream ? nullptr : v;
}

const Value *FieldPath::find(const Value &tree) const
{
    const Value *v = &tree;
    for (const Step &s : m_steps) {
        if (s.index >= 0) {
            if (v->kind() != Value::Kind::Array)
                return nullptr;
            const std::vector<Value> &items = v->toArray();
            if (std::size_t(s.index) >= items.size())
                return nullptr;
            v = &items[std::size_t(s.index)];
            continue;
        }
        const Object *o = v->toObject();
        if (!o)
            return nullptr;
        int slot = -1;
        for (const auto &[type, typeSlot] : s.typeSlots) {
            if (type == o->type) {
                slot = typeSlot;
                break;
            }
        }
        if (slot < 0 || std::size_t(slot) >= o->fields.size())
            return nullptr;
        v = &o->fields[std::size_t(slot)];
    }
    return v->kind() == Value::Kind::Stream ? nullptr : v;
}

QByteArray cellText(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::None:
    case Value::Kind::Stream:
        return QByteArray();
    case Value::Kind::String:
        return value.toString().toUtf8();
    case Value::Kind::Bytes:
        return value.toBytes().toHex();
    case Value::Kind::Enum: {
        const QString *name = value.enumDef() ? value.enumDef()->nameOf(value.toInt()) : nullptr;
        return name ? name->toUtf8() : QByteArray::number(qlonglong(value.toInt()));
    }
    default:
        return dumpJson(value);
    }
}

QByteArray parseError(const Value &tree)
{
    QByteArray error;
    findError(tree, &error, 0);
    return error;
}

QByteArray cellJson(const Value &value)
{
    return value.isNone() ? QByteArrayLiteral("null") : dumpJson(value);
}

} // namespace Mission
