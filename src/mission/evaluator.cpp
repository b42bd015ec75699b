// SPDX-License-Identifier: GPL-3.0-or-later
// Integers are computed 128 bits wide and kept as signed 64-bit values (unsigned above
// that range), so that u8 fields stay exact; / and % on integers round towards negative
// infinity, as the language defines them.
#include "evaluator.h"

#include "description.h"

#include "text.h"

#include <algorithm>
#include <cmath>

namespace Mission {
namespace {

using Kind = Value::Kind;

bool isIntLike(const Value &v)
{
    return v.isInteger() || v.kind() == Kind::Enum;
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const int c
        = std::memcmp(a.constData(), b.constData(), std::size_t(std::min(a.size(), b.size())));
    return c != 0 ? c : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// An array literal of byte values compared with bytes.
bool asBytes(const Value &v, QByteArray *out)
{
    if (v.kind() == Kind::Bytes) {
        *out = v.toBytes();
        return true;
    }
    if (v.kind() != Kind::Array)
        return false;
    out->clear();
    for (const Value &item : v.toArray()) {
        if (!item.isInteger() || item.toInt() < 0 || item.toInt() > 255)
            return false;
        *out += char(item.toInt());
    }
    return true;
}

} // namespace

void Evaluator::fail(const Context &c, const QString &reason) const
{
    throw ParseFailure {reason, c.self && c.self->io ? c.self->io->pos() : 0};
}

bool Evaluator::equal(const Value &a, const Value &b)
{
    if (isIntLike(a) && isIntLike(b))
        return a.toWide() == b.toWide();
    if (a.isNumber() && b.isNumber())
        return a.toDouble() == b.toDouble();
    if (a.kind() == Kind::Bool && b.kind() == Kind::Bool)
        return a.toBool() == b.toBool();
    if (a.kind() == Kind::String && b.kind() == Kind::String)
        return a.toString() == b.toString();
    QByteArray x, y;
    if (asBytes(a, &x) && asBytes(b, &y))
        return x == y;
    if (a.kind() == Kind::Array && b.kind() == Kind::Array) {
        const auto &p = a.toArray(), &q = b.toArray();
        return p.size() == q.size() && std::equal(p.begin(), p.end(), q.begin(), equal);
    }
    if (a.kind() == Kind::Object && b.kind() == Kind::Object)
        return a.toObject() == b.toObject();
    return false;
}

Value Evaluator::binary(Node::BinOp op, const Value &a, const Value &b)
{
    const auto mismatch = [&]() -> Value {
        throw ParseFailure {QStringLiteral("operands of the wrong types"), 0};
    };
    if (op == Node::Eq || op == Node::Ne) {
        // An absent value equals only another absent one, as the readers' null does.
        const bool same = a.isNone() || b.isNone() ? a.isNone() && b.isNone() : equal(a, b);
        return Value::boolean(same == (op == Node::Eq));
    }
    if (a.isNone() || b.isNone())
        throw ParseFailure {QStringLiteral("a value used that was not read"), 0};
    switch (op) {
    case Node::Lt:
    case Node::Le:
    case Node::Gt:
    case Node::Ge: {
        int c;
        QByteArray x, y;
        if (isIntLike(a) && isIntLike(b)) {
            const __int128 p = a.toWide(), q = b.toWide();
            c = p < q ? -1 : p > q ? 1 : 0;
        } else if (a.isNumber() && b.isNumber()) {
            const double p = a.toDouble(), q = b.toDouble();
            if (std::isnan(p) || std::isnan(q))
                return Value::boolean(false);
            c = p < q ? -1 : p > q ? 1 : 0;
        } else if (a.kind() == Kind::String && b.kind() == Kind::String) {
            c = a.toString().compare(b.toString());
        } else if (asBytes(a, &x) && asBytes(b, &y)) {
            c = compareBytes(x, y);
        } else {
            return mismatch();
        }
        const bool r = op == Node::Lt ? c < 0
            : op == Node::Le          ? c <= 0
            : op == Node::Gt          ? c > 0
                                      : c >= 0;
        return Value::boolean(r);
    }
    default:
        break;
    }
    if (op == Node::Add && a.kind() == Kind::String && b.kind() == Kind::String)
        return Value::string(a.toString() + b.toString());
    if (op == Node::Add && a.kind() == Kind::Bytes && b.kind() == Kind::Bytes)
        return Value::bytes(a.toBytes() + b.toBytes());
    if (op == Node::Add && a.kind() == Kind::Array && b.kind() == Kind::Array) {
        std::vector<Value> items = a.toArray();
        items.insert(items.end(), b.toArray().begin(), b.toArray().end());
        return Value::array(std::move(items));
    }
    const bool ints
        = (a.isInteger() || a.kind() == Kind::Bool) && (b.isInteger() || b.kind() == Kind::Bool);
    if (ints) {
        const __int128 p = a.toWide(), q = b.toWide();
        switch (op) {
        case Node::Add:
            return Value::fromWide(p + q);
        case Node::Sub:
            return Value::fromWide(p - q);
        case Node::Mul: {
            // Wraps at 64 bits as the compiled targets do, without overflowing 128.
            const auto r = static_cast<unsigned __int128>(p) * static_cast<unsigned __int128>(q);
            return Value::fromWide(static_cast<__int128>(r));
        }
        case Node::Div:
        case Node::Mod: {
            if (q == 0)
                throw ParseFailure {QStringLiteral("division by zero"), 0};
            // The runtimes' modulo takes a positive divisor only: a result in [0, q).
            if (op == Node::Mod && q < 0)
                throw ParseFailure {QStringLiteral("modulo by a negative number"), 0};
            __int128 d = p / q, m = p % q;
            if (m != 0 && ((m < 0) != (q < 0))) {
                d -= 1;
                m += q;
            }
            return Value::fromWide(op == Node::Div ? d : m);
        }
        case Node::Shl: {
            if (q < 0 || q >= 64)
                return Value::integer(0);
            // A negative number stays a signed 64-bit one: -3 << 2 is -12.
            if (p < 0)
                return Value::integer(
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(p) << int(q)));
            return Value::fromWide(static_cast<__int128>(static_cast<std::uint64_t>(p) << int(q))
                                   & ((static_cast<__int128>(1) << 64) - 1));
        }
        case Node::Shr:
            if (q < 0)
                return mismatch();
            return Value::fromWide(q >= 127 ? (p < 0 ? -1 : 0) : p >> int(q));
        case Node::BitAnd:
            return Value::fromWide(p & q);
        case Node::BitOr:
            return Value::fromWide(p | q);
        case Node::BitXor:
            return Value::fromWide(p ^ q);
        default:
            break;
        }
    }
    if (a.isNumber() && b.isNumber()) {
        const double p = a.toDouble(), q = b.toDouble();
        switch (op) {
        case Node::Add:
            return Value::floating(p + q);
        case Node::Sub:
            return Value::floating(p - q);
        case Node::Mul:
            return Value::floating(p * q);
        case Node::Div:
            return Value::floating(p / q);
        case Node::Mod:
            return Value::floating(p - q * std::floor(p / q));
        default:
            break;
        }
    }
    return mismatch();
}

Value Evaluator::field(Object *o, int slot, const QString &name)
{
    if (std::size_t(slot) >= o->type->seq.size())
        return m_instances.instance(o, slot);
    const Value &v = o->fields[slot];
    if (v.isNone())
        throw ParseFailure {QStringLiteral("'%1' has no value").arg(name),
                            o->io ? o->io->pos() : 0};
    return v;
}

Value Evaluator::comparand(const Node &n, const Context &c)
{
    Object *o = nullptr;
    int slot = -1;
    Value base; // holds the object while its field is looked at
    if (n.op == Node::SelfSlot) {
        o = c.self;
        slot = n.index;
    } else if (n.op == Node::Member) {
        base = eval(*n.kids[0], c);
        o = base.toObject();
        if (!o)
            return member(n, base, c);
        slot = o->type->slotOfNumber(n.index);
        if (slot < 0)
            return member(n, base, c);
    } else {
        return eval(n, c);
    }
    if (std::size_t(slot) < o->type->seq.size() && o->fields[slot].isNone())
        return Value();
    return field(o, slot, n.name);
}

Value Evaluator::member(const Node &n, const Value &base, const Context &c)
{
    if (Object *o = base.toObject()) {
        const int slot = o->type->slotOfNumber(n.index);
        if (slot >= 0)
            return field(o, slot, n.name);
        switch (n.method) {
        case Node::IoOf:
            return Value::stream(o->io);
        case Node::ParentOf:
            if (!o->parent)
                fail(c, QStringLiteral("no _parent"));
            return Value::object(std::shared_ptr<Object>(std::shared_ptr<Object>(), o->parent));
        case Node::RootOf:
            return Value::object(std::shared_ptr<Object>(std::shared_ptr<Object>(), o->root));
        default:
            fail(c, QStringLiteral("no field '%1'").arg(n.name));
        }
    }
    if (Stream *s = base.toStream()) {
        switch (n.method) {
        case Node::Pos:
            return Value::integer(s->pos());
        case Node::Size:
            return Value::integer(s->size());
        case Node::Eof:
            return Value::boolean(s->isEof());
        default:
            fail(c, QStringLiteral("a stream has no '%1'").arg(n.name));
        }
    }
    switch (base.kind()) {
    case Kind::Int:
    case Kind::UInt:
        if (n.method == Node::ToI)
            return base;
        if (n.method == Node::ToS)
            return Value::string(base.kind() == Kind::Int ? QString::number(base.toInt())
                                                          : QString::number(base.toUInt()));
        break;
    case Kind::Float:
        if (n.method == Node::ToI) {
            const double d = base.toDouble();
            if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
                fail(c, QStringLiteral("float out of the integer range"));
            return Value::integer(std::int64_t(d));
        }
        if (n.method == Node::ToS)
            return Value::string(QString::fromLatin1(formatNumber(base.toDouble())));
        break;
    case Kind::Bool:
        if (n.method == Node::ToI)
            return Value::integer(base.toBool() ? 1 : 0);
        break;
    case Kind::Enum:
        if (n.method == Node::ToI)
            return Value::integer(base.toInt());
        break;
    case Kind::String: {
        const QString &s = base.toString();
        if (n.method == Node::Length)
            return Value::integer(s.size());
        if (n.method == Node::Reverse) {
            QString r = s;
            std::reverse(r.begin(), r.end());
            return Value::string(r);
        }
        if (n.method == Node::ToI) {
            bool ok = false;
            const qlonglong v = s.toLongLong(&ok, 10);
            if (!ok)
                fail(c, QStringLiteral("'%1' is not a number").arg(s));
            return Value::integer(v);
        }
        if (n.method == Node::ToS)
            return base;
        break;
    }
    case Kind::Bytes: {
        const QByteArray &b = base.toBytes();
        if (n.method == Node::Length || n.method == Node::Size)
            return Value::integer(b.size());
        if (n.method == Node::First || n.method == Node::Last || n.method == Node::Min
            || n.method == Node::Max) {
            if (b.isEmpty())
                fail(c, QStringLiteral("'%1' of empty bytes").arg(n.name));
            const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
            const unsigned char r = n.method == Node::First ? p[0]
                : n.method == Node::Last                    ? p[b.size() - 1]
                : n.method == Node::Min                     ? *std::min_element(p, p + b.size())
                                                            : *std::max_element(p, p + b.size());
            return Value::integer(r);
        }
        if (n.method == Node::Reverse) {
            QByteArray r = b;
            std::reverse(r.begin(), r.end());
            return Value::bytes(r);
        }
        break;
    }
    case Kind::Array: {
        const auto &a = base.toArray();
        if (n.method == Node::Size || n.method == Node::Length)
            return Value::integer(std::int64_t(a.size()));
        if (n.method == Node::First || n.method == Node::Last) {
            if (a.empty())
                fail(c, QStringLiteral("'%1' of an empty array").arg(n.name));
            return n.method == Node::First ? a.front() : a.back();
        }
        if (n.method == Node::Min || n.method == Node::Max) {
            if (a.empty())
                fail(c, QStringLiteral("'%1' of an empty array").arg(n.name));
            Value best = a.front();
            for (const Value &v : a) {
                const Value less = binary(Node::Lt, v, best);
                if (less.toBool() == (n.method == Node::Min) && !equal(v, best))
                    best = v;
            }
            return best;
        }
        if (n.method == Node::Reverse) {
            std::vector<Value> r(a.rbegin(), a.rend());
            return Value::array(std::move(r));
        }
        break;
    }
    case Kind::None:
        fail(c, QStringLiteral("'%1' of a value that was not read").arg(n.name));
    default:
        break;
    }
    fail(c, QStringLiteral("no property '%1' here").arg(n.name));
}

Value Evaluator::call(const Node &n, const Context &c)
{
    const Value base = eval(*n.kids[0], c);
    std::vector<Value> args;
    for (std::size_t i = 1; i < n.kids.size(); ++i)
        args.push_back(eval(*n.kids[i], c));
    const auto intArg = [&](std::size_t i) {
        if (i >= args.size() || !args[i].isInteger())
            fail(c, QStringLiteral("'%1' needs an integer argument").arg(n.name));
        return args[i].toInt();
    };
    if (base.kind() == Kind::String && n.method == Node::Substring) {
        const QString &s = base.toString();
        // As JavaScript's substring: bounds clamped to the string, swapped when reversed.
        std::int64_t from = std::clamp<std::int64_t>(intArg(0), 0, s.size());
        std::int64_t to = std::clamp<std::int64_t>(intArg(1), 0, s.size());
        if (from > to)
            std::swap(from, to);
        return Value::string(s.mid(from, to - from));
    }
    if (base.kind() == Kind::String && n.method == Node::ToI) {
        const std::int64_t radix = intArg(0);
        if (radix < 2 || radix > 36)
            fail(c, QStringLiteral("radix %1").arg(radix));
        bool ok = false;
        const qlonglong v = base.toString().toLongLong(&ok, int(radix));
        if (!ok)
            fail(c,
                 QStringLiteral("'%1' is not a number in base %2").arg(base.toString()).arg(radix));
        return Value::integer(v);
    }
    if (base.kind() == Kind::Bytes && n.method == Node::ToS) {
        if (args.size() != 1 || args[0].kind() != Kind::String)
            fail(c, QStringLiteral("to_s needs an encoding"));
        const auto e = textEncoding(args[0].toString());
        if (!e)
            fail(c, QStringLiteral("unsupported encoding '%1'").arg(args[0].toString()));
        return Value::string(decodeText(base.toBytes(), *e));
    }
    fail(c, QStringLiteral("no method '%1' here").arg(n.name));
}

Value Evaluator::eval(const Node &n, const Context &c)
{
    switch (n.op) {
    case Node::Literal:
        return n.value;
    case Node::ArrayLit: {
        std::vector<Value> items;
        items.reserve(n.kids.size());
        for (const auto &k : n.kids)
            items.push_back(eval(*k, c));
        return Value::array(std::move(items));
    }
    case Node::SelfSlot:
        return field(c.self, n.index, n.name);
    case Node::SelfParam:
        if (std::size_t(n.index) >= c.self->params.size())
            fail(c, QStringLiteral("parameter not given"));
        return c.self->params[n.index];
    case Node::Root:
        return Value::object(std::shared_ptr<Object>(std::shared_ptr<Object>(), c.self->root));
    case Node::Parent:
        if (!c.self->parent)
            fail(c, QStringLiteral("no _parent"));
        return Value::object(std::shared_ptr<Object>(std::shared_ptr<Object>(), c.self->parent));
    case Node::Io:
        return Value::stream(c.self->io);
    case Node::Index:
        if (c.index < 0)
            fail(c, QStringLiteral("_index outside a repeat"));
        return Value::integer(c.index);
    case Node::Underscore:
        if (!c.underscore)
            fail(c, QStringLiteral("'_' outside repeat-until or valid"));
        return *c.underscore;
    case Node::Member:
        return member(n, eval(*n.kids[0], c), c);
    case Node::Call:
        return call(n, c);
    case Node::Subscript: {
        const Value base = eval(*n.kids[0], c);
        const std::int64_t i = integer(*n.kids[1], c);
        if (base.kind() == Kind::Array) {
            if (i < 0 || std::size_t(i) >= base.toArray().size())
                fail(c, QStringLiteral("index %1 out of range").arg(i));
            return base.toArray()[std::size_t(i)];
        }
        if (base.kind() == Kind::Bytes) {
            if (i < 0 || i >= base.toBytes().size())
                fail(c, QStringLiteral("index %1 out of range").arg(i));
            return Value::integer(static_cast<unsigned char>(base.toBytes()[i]));
        }
        fail(c, QStringLiteral("[] on a value that is not an array"));
    }
    case Node::Cast:
        return eval(*n.kids[0], c);
    case Node::Neg: {
        const Value v = eval(*n.kids[0], c);
        if (v.isInteger())
            return Value::fromWide(-v.toWide());
        if (v.kind() == Kind::Float)
            return Value::floating(-v.toDouble());
        fail(c, QStringLiteral("- on a value that is not a number"));
    }
    case Node::BitNot: {
        const Value v = eval(*n.kids[0], c);
        if (!v.isInteger())
            fail(c, QStringLiteral("~ on a value that is not an integer"));
        return Value::fromWide(~v.toWide());
    }
    case Node::Not:
        return Value::boolean(!isTrue(*n.kids[0], c));
    case Node::And:
        return Value::boolean(isTrue(*n.kids[0], c) && isTrue(*n.kids[1], c));
    case Node::Or:
        return Value::boolean(isTrue(*n.kids[0], c) || isTrue(*n.kids[1], c));
    case Node::Ternary:
        return isTrue(*n.kids[0], c) ? eval(*n.kids[1], c) : eval(*n.kids[2], c);
    case Node::Binary:
        try {
            if (n.binOp == Node::Eq || n.binOp == Node::Ne)
                return binary(n.binOp, comparand(*n.kids[0], c), comparand(*n.kids[1], c));
            return binary(n.binOp, eval(*n.kids[0], c), eval(*n.kids[1], c));
        } catch (ParseFailure &f) {
            if (f.pos == 0 && c.self && c.self->io)
                f.pos = c.self->io->pos();
            throw;
        }
    }
    fail(c, QStringLiteral("bad expression"));
}

bool Evaluator::isTrue(const Node &n, const Context &c)
{
    const Value v = eval(n, c);
    if (v.kind() == Kind::Bool)
        return v.toBool();
    if (v.isInteger())
        return v.toWide() != 0;
    fail(c, QStringLiteral("a condition that is not a boolean"));
}

std::int64_t Evaluator::integer(const Node &n, const Context &c)
{
    // Most sizes and counts are written as numbers: no value made for them.
    if (n.op == Node::Literal && n.value.kind() == Kind::Int)
        return n.value.toInt();
    const Value v = eval(n, c);
    if (v.kind() == Kind::Int || v.kind() == Kind::Enum)
        return v.toInt();
    if (v.kind() == Kind::UInt)
        fail(c, QStringLiteral("integer out of range"));
    fail(c, QStringLiteral("an integer expected"));
}

} // namespace Mission
