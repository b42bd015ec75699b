// SPDX-License-Identifier: GPL-3.0-or-later
// Values and their JSON form.
#include "value.h"

#include "description.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Mission {

Value Value::string(QString s)
{
    Value v;
    v.m_kind = Kind::String;
    v.m_ptr = std::make_shared<QString>(std::move(s));
    return v;
}

Value Value::bytes(QByteArray b)
{
    Value v;
    v.m_kind = Kind::Bytes;
    v.m_ptr = std::make_shared<QByteArray>(std::move(b));
    return v;
}

Value Value::array(std::vector<Value> items)
{
    Value v;
    v.m_kind = Kind::Array;
    v.m_ptr = std::make_shared<std::vector<Value>>(std::move(items));
    return v;
}

Value Value::object(std::shared_ptr<Object> object)
{
    Value v;
    v.m_kind = Kind::Object;
    v.m_ptr = std::move(object);
    return v;
}

Value Value::stream(std::shared_ptr<Stream> stream)
{
    Value v;
    v.m_kind = Kind::Stream;
    v.m_ptr = std::move(stream);
    return v;
}

Value Value::heldBySlow(const Value &owner) const
{
    if (m_ptr.use_count() != 0 || owner.m_ptr.use_count() == 0)
        return *this;
    Value v = *this;
    v.m_ptr = std::shared_ptr<void>(owner.m_ptr, m_ptr.get());
    return v;
}

Value Value::fromWide(__int128 v)
{
    if (v >= INT64_MIN && v <= INT64_MAX)
        return integer(std::int64_t(v));
    return unsignedInteger(std::uint64_t(v));
}

double Value::toDouble() const
{
    switch (m_kind) {
    case Kind::Float:
        return m_n.d;
    case Kind::UInt:
        return double(m_n.u);
    case Kind::Bool:
        return m_n.b ? 1 : 0;
    default:
        return double(m_n.i);
    }
}

__int128 Value::toWide() const
{
    switch (m_kind) {
    case Kind::UInt:
        return __int128(m_n.u);
    case Kind::Bool:
        return m_n.b ? 1 : 0;
    case Kind::Float:
        return __int128(m_n.d);
    default:
        return m_n.i;
    }
}

const std::vector<Value> &Value::toArray() const
{
    static const std::vector<Value> empty;
    return m_kind == Kind::Array ? *static_cast<std::vector<Value> *>(m_ptr.get()) : empty;
}

const QString &Value::toString() const
{
    static const QString empty;
    return m_kind == Kind::String ? *static_cast<QString *>(m_ptr.get()) : empty;
}

const QByteArray &Value::toBytes() const
{
    static const QByteArray empty;
    return m_kind == Kind::Bytes ? *static_cast<QByteArray *>(m_ptr.get()) : empty;
}

std::vector<Value> *Value::mutableArray() const
{
    return m_kind == Kind::Array ? static_cast<std::vector<Value> *>(m_ptr.get()) : nullptr;
}

std::shared_ptr<Object> Value::objectPointer() const
{
    return m_kind == Kind::Object ? std::static_pointer_cast<Object>(m_ptr) : nullptr;
}

Stream *Value::toStream() const
{
    return m_kind == Kind::Stream ? static_cast<Stream *>(m_ptr.get()) : nullptr;
}

QByteArray formatNumber(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return QByteArrayLiteral("null");
    if (d == 0)
        return QByteArrayLiteral("0");
    // The shortest digits that read back the same, then ECMAScript's placement of them.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    *res.ptr = 0;
    QByteArray out;
    const char *p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    QByteArray digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits += *p;
        ++p;
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    const int k = int(digits.size());
    const int n = exponent + 1;
    if (k <= n && n <= 21) {
        out += digits;
        out += QByteArray(n - k, '0');
    } else if (0 < n && n <= 21) {
        out += digits.left(n);
        out += '.';
        out += digits.mid(n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out += QByteArray(-n, '0');
        out += digits;
    } else {
        out += digits.left(1);
        if (k > 1) {
            out += '.';
            out += digits.mid(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += QByteArray::number(std::abs(n - 1));
    }
    return out;
}

namespace {

void appendString(QByteArray &out, const QString &s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QChar *c = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            switch (u) {
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && c[i + 1].isLowSurrogate()) {
            out += QString(c + i, 2).toUtf8();
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate, escaped as JSON.stringify does.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(u >> shift) & 15];
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += QString(c + i, 1).toUtf8();
        }
    }
    out += '"';
}

// The objects being written: an instance whose value is one of them (`value: _root`)
// would never end, and is written as null.
using Path = std::vector<const Object *>;
constexpr qsizetype maxDump = 16 * 1024 * 1024;

void appendValue(QByteArray &out, const Value &v, Path &path);

void appendObject(QByteArray &out, const Object &o, Path &path)
{
    if (std::find(path.begin(), path.end(), &o) != path.end() || out.size() > maxDump) {
        out += "null";
        return;
    }
    path.push_back(&o);
    out += '{';
    bool first = true;
    const auto key = [&](const QString &name) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, name);
        out += ':';
    };
    for (std::size_t i = 0; i < o.fields.size(); ++i) {
        const Value &v = o.fields[i];
        if (v.isNone() || v.kind() == Value::Kind::Stream)
            continue;
        if (!first)
            out += ',';
        first = false;
        out += o.type->slotKeys[qsizetype(i)];
        appendValue(out, v, path);
    }
    if (o.hasError) {
        key(QStringLiteral("_error"));
        appendString(out, o.error);
    }
    out += '}';
    path.pop_back();
}

void appendValue(QByteArray &out, const Value &v, Path &path)
{
    switch (v.kind()) {
    case Value::Kind::None:
    case Value::Kind::Stream:
        out += "null";
        break;
    case Value::Kind::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    case Value::Kind::Int:
    case Value::Kind::UInt: {
        char buf[24];
        const auto r = v.kind() == Value::Kind::Int
            ? std::to_chars(buf, buf + sizeof buf, v.toInt())
            : std::to_chars(buf, buf + sizeof buf, v.toUInt());
        out.append(buf, r.ptr - buf);
        break;
    }
    case Value::Kind::Float:
        out += formatNumber(v.toDouble());
        break;
    case Value::Kind::String:
        appendString(out, v.toString());
        break;
    case Value::Kind::Bytes: {
        static const char hex[] = "0123456789abcdef";
        const QByteArray &b = v.toBytes();
        const qsizetype at = out.size();
        out.resize(at + 2 * b.size() + 2);
        char *p = out.data() + at;
        *p++ = '"';
        for (char c : b) {
            *p++ = hex[quint8(c) >> 4];
            *p++ = hex[quint8(c) & 15];
        }
        *p = '"';
        break;
    }
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value &item : v.toArray()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, item, path);
        }
        out += ']';
        break;
    }
    case Value::Kind::Object:
        appendObject(out, *v.toObject(), path);
        break;
    case Value::Kind::Enum: {
        const QString *name = v.enumDef() ? v.enumDef()->nameOf(v.toInt()) : nullptr;
        if (name)
            appendString(out, *name);
        else
            out += QByteArray::number(qlonglong(v.toInt()));
        break;
    }
    }
}

} // namespace

QByteArray dumpJson(const Value &value)
{
    QByteArray out;
    out.reserve(512);
    Path path;
    appendValue(out, value, path);
    return out;
}

} // namespace Mission
