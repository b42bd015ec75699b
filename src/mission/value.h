// SPDX-License-Identifier: GPL-3.0-or-later
// The parsed tree: one Value per field, an Object per instance of a user type. Values are
// cheap to copy (strings, bytes, arrays and objects are shared). A frame's objects, strings,
// bytes and arrays are kept together, freed when the last value holding its root goes: a
// value copied from inside a tree is valid while the tree is held (FieldPath::evaluate and
// Mission::values give values that hold it).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Mission {

struct EnumDef;
struct TypeDef;
class Object;
class Stream;

class Value
{
public:
    enum class Kind : std::uint8_t {
        None, // absent: an `if` that was false, an instance that could not be computed
        Bool,
        Int,
        UInt, // an unsigned 64-bit value above the signed range
        Float,
        String,
        Bytes,
        Array,
        Object,
        Enum,
        Stream,
    };

    Value() = default;
    static Value boolean(bool b) { return Value(Kind::Bool, b); }
    static Value integer(std::int64_t i) { return Value(Kind::Int, i); }
    static Value unsignedInteger(std::uint64_t u)
    {
        return u <= std::uint64_t(INT64_MAX) ? Value(Kind::Int, std::int64_t(u))
                                             : Value(Kind::UInt, u);
    }
    static Value floating(double d) { return Value(Kind::Float, d); }
    static Value string(QString s);
    static Value bytes(QByteArray b);
    static Value array(std::vector<Value> items);
    static Value object(std::shared_ptr<Object> object);
    static Value enumValue(std::int64_t i, const EnumDef *def)
    {
        Value v(Kind::Enum, i);
        v.m_ptr = std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<EnumDef *>(def));
        return v;
    }
    static Value stream(std::shared_ptr<Stream> stream);
    // The same, pointing into a tree that holds them: no count kept.
    static Value borrowedString(const QString *s) { return borrowed(Kind::String, s); }
    static Value borrowedBytes(const QByteArray *b) { return borrowed(Kind::Bytes, b); }
    static Value borrowedArray(std::vector<Value> *items) { return borrowed(Kind::Array, items); }
    static Value borrowedObject(Object *o) { return borrowed(Kind::Object, o); }
    // This value, holding owner's tree where it points into it without holding it.
    Value heldBy(const Value &owner) const
    {
        return m_ptr && m_kind != Kind::Enum ? heldBySlow(owner) : *this;
    }
    // Whether it holds what it points to, rather than pointing into a tree.
    bool holdsItsData() const { return m_ptr.use_count() > 0; }

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    bool isInteger() const { return m_kind == Kind::Int || m_kind == Kind::UInt; }
    bool isNumber() const { return isInteger() || m_kind == Kind::Float; }

    bool toBool() const { return m_n.b; }
    std::int64_t toInt() const { return m_n.i; }
    std::uint64_t toUInt() const { return m_n.u; }
    double toDouble() const;
    // Int, UInt, Enum and Bool as a wide integer.
    __int128 toWide() const;
    const QString &toString() const;
    const QByteArray &toBytes() const;
    const std::vector<Value> &toArray() const;
    std::vector<Value> *mutableArray() const;
    Object *toObject() const
    {
        return m_kind == Kind::Object ? static_cast<Object *>(m_ptr.get()) : nullptr;
    }
    std::shared_ptr<Object> objectPointer() const;
    Stream *toStream() const;
    const EnumDef *enumDef() const
    {
        return m_kind == Kind::Enum ? static_cast<const EnumDef *>(m_ptr.get()) : nullptr;
    }

    // An integer from a wide result: Int where it fits, UInt above, wrapped past 64 bits.
    static Value fromWide(__int128 v);

private:
    Value heldBySlow(const Value &owner) const;
    static Value borrowed(Kind kind, const void *p)
    {
        Value v;
        v.m_kind = kind;
        v.m_ptr = std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<void *>(p));
        return v;
    }
    Value(Kind kind, bool b) : m_kind(kind) { m_n.b = b; }
    Value(Kind kind, std::int64_t i) : m_kind(kind) { m_n.i = i; }
    Value(Kind kind, std::uint64_t u) : m_kind(kind) { m_n.u = u; }
    Value(Kind kind, double d) : m_kind(kind) { m_n.d = d; }

    Kind m_kind = Kind::None;
    union
    {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
    } m_n {};
    // The string, bytes, array, object or stream (an enum's definition, not counted): a
    // value stays small for the numbers that most fields are.
    std::shared_ptr<void> m_ptr;
};

// An object's fields: values kept in its tree's storage.
class Slots
{
public:
    Slots() = default;
    Slots(Value *p, std::size_t n) : m_p(p), m_n(n) { }
    std::size_t size() const { return m_n; }
    Value &operator[](std::size_t i) { return m_p[i]; }
    const Value &operator[](std::size_t i) const { return m_p[i]; }
    Value *begin() { return m_p; }
    Value *end() { return m_p + m_n; }
    const Value *begin() const { return m_p; }
    const Value *end() const { return m_p + m_n; }

private:
    Value *m_p = nullptr;
    std::size_t m_n = 0;
};

// One instance of a user type: its seq fields, then its instances, in the type's fields.
class Object
{
public:
    enum InstanceState : std::uint8_t { NotComputed, Computing, Computed, Failed };

    const TypeDef *type = nullptr;
    Slots fields;
    std::vector<InstanceState> instanceState;
    std::vector<Value> params;
    // Valid only while the frame is parsed.
    Object *parent = nullptr;
    Object *root = nullptr;
    std::shared_ptr<Stream> io;
    bool isLe = false;
    bool complete = false; // its seq read to the end: its instances may be computed
    bool hasError = false;
    bool finalized = false;
    QString error;
};

// The tree as one line of JSON (the documented layout).
QByteArray dumpJson(const Value &value);
// A double as ECMAScript's Number.prototype.toString writes it; null for NaN and infinities.
QByteArray formatNumber(double d);

} // namespace Mission
