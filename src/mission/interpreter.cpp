// SPDX-License-Identifier: GPL-3.0-or-later
#include "interpreter.h"

#include "mission.h"

#include <utility>

#include <zlib.h>

namespace Mission {
namespace {

constexpr int maxDepth = 100;
// Far more than a frame holds; reached only by a description that reads nothing per element.
constexpr std::int64_t maxElements = 100'000;
// In all, for one frame: a compressed field inside a compressed field stays bounded.
constexpr qsizetype maxInflated = 16 * 1024 * 1024;

struct DepthGuard
{
    DepthGuard(int &d, const Stream &io) : d(d)
    {
        if (++d > maxDepth) {
            --d;
            io.fail(QStringLiteral("nested too deeply"));
        }
    }
    ~DepthGuard() { --d; }
    int &d;
};

} // namespace

Value parse(const Description &description, QByteArrayView bytes)
{
    Interpreter interpreter;
    return interpreter.run(description.root(), bytes, description.shared_from_this());
}

Value Interpreter::run(const TypeDef &root, QByteArrayView bytes,
                       std::shared_ptr<const void> description)
{
    m_tree = std::make_shared<Tree>(std::move(description));
    auto io = m_tree->keep(Stream(QByteArray::fromRawData(bytes.data(), bytes.size())));
    Object *o = nullptr;
    try {
        o = newObject(&root, nullptr, io, {});
    } catch (const ParseFailure &f) {
        o = m_tree->newObject();
        o->type = &root;
        o->fields = m_tree->newSlots(root.slotNames.size());
        o->hasError = true;
        o->error = QStringLiteral("%1 at byte %2").arg(f.reason).arg(f.pos);
        return Value::object(std::shared_ptr<Object>(std::exchange(m_tree, nullptr), o));
    }
    try {
        parseSeq(o);
    } catch (const ParseFailure &) {
    }
    finalize(o);
    // The root's value holds the tree: every value in it points into it.
    return Value::object(std::shared_ptr<Object>(std::exchange(m_tree, nullptr), o));
}

Object *Interpreter::newObject(const TypeDef *type, Object *parent, std::shared_ptr<Stream> io,
                               std::vector<Value> params)
{
    Object *o = m_tree->newObject();
    o->type = type;
    o->fields = m_tree->newSlots(type->slotNames.size());
    o->instanceState.assign(type->instances.size(), Object::NotComputed);
    o->params = std::move(params);
    o->parent = parent;
    // The top-level type of another file is read as that file's reader reads it: its _root
    // is itself.
    const bool ownRoot = !parent || (!type->outer && type->file != parent->root->type->file);
    o->root = ownRoot ? o : parent->root;
    o->io = std::move(io);
    o->isLe = parent ? parent->isLe : false;
    if (type->endian != Endian::Unset) {
        o->isLe = type->endian == Endian::Le;
    } else if (type->endianOn) {
        const Context c {o};
        const Value on = m_eval.eval(*type->endianOn, c);
        bool found = false;
        for (const auto &[key, endian] : type->endianCases) {
            if (!key || Evaluator::equal(m_eval.eval(*key, c), on)) {
                o->isLe = endian == Endian::Le;
                found = true;
                break;
            }
        }
        if (!found)
            o->io->fail(QStringLiteral("no byte order for this value"));
    }
    return o;
}

void Interpreter::parseSeq(Object *o)
{
    DepthGuard depth(m_depth, *o->io);
    try {
        const std::vector<Attr> &seq = o->type->seq;
        Stream &io = *o->io;
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const Attr &a = seq[i];
            if (a.plainNumber && a.type.kind != TypeRef::Switch)
                o->fields[i] = readNumber(o, a, a.type, io);
            else
                readAttr(o, a, o->fields[i], o->io);
        }
        o->complete = true;
    } catch (ParseFailure &f) {
        if (!f.recorded) {
            o->hasError = true;
            o->error = QStringLiteral("%1 at byte %2").arg(f.reason).arg(f.pos);
            f.recorded = true;
        }
        throw;
    }
}

void Interpreter::readAttr(Object *o, const Attr &a, Value &dest, const std::shared_ptr<Stream> &io)
{
    const Context c {o};
    if (a.ifExpr && !m_eval.isTrue(*a.ifExpr, c))
        return;
    if (a.repeat == Attr::NoRepeat) {
        readElement(o, a, dest, io, -1);
        return;
    }
    dest = m_tree->array();
    std::vector<Value> &items = *dest.mutableArray();
    std::int64_t count = -1;
    if (a.repeat == Attr::RepeatExpr)
        count = m_eval.integer(*a.repeatExpr, c);
    for (std::int64_t i = 0;; ++i) {
        if (a.repeat == Attr::RepeatExpr && i >= count)
            break;
        if (a.repeat == Attr::RepeatEos && io->isEof())
            break;
        if (++m_elements > maxElements)
            io->fail(QStringLiteral("more than %1 elements").arg(maxElements));
        const std::int64_t before = io->bitPos();
        items.emplace_back();
        try {
            readElement(o, a, items.back(), io, i);
        } catch (const ParseFailure &) {
            if (items.back().isNone())
                items.pop_back();
            throw;
        }
        if (a.repeat == Attr::RepeatEos && io->bitPos() == before && !io->isEof())
            io->fail(QStringLiteral("repeat: eos reads nothing"));
        if (a.repeat == Attr::RepeatUntil) {
            const Context u {o, &items.back(), i};
            if (m_eval.isTrue(*a.repeatExpr, u))
                break;
        }
    }
}

inline Value Interpreter::readNumber(const Object *o, const Attr &a, const TypeRef &t, Stream &io)
{
    switch (t.kind) {
    case TypeRef::UInt: {
        const Value v = Value::unsignedInteger(io.readUnsigned(t.width, isLe(o, t)));
        if (a.enumDef && v.kind() == Value::Kind::Int)
            return Value::enumValue(v.toInt(), a.enumDef);
        return v;
    }
    case TypeRef::SInt: {
        const std::uint64_t u = io.readUnsigned(t.width, isLe(o, t));
        const int shift = 64 - 8 * t.width;
        const auto i = std::int64_t(u << shift) >> shift;
        return a.enumDef ? Value::enumValue(i, a.enumDef) : Value::integer(i);
    }
    case TypeRef::Float:
        return Value::floating(io.readFloat(t.width, isLe(o, t)));
    default: {
        const Endian order = t.bitEndian != Endian::Unset ? t.bitEndian : o->type->bitEndian;
        const std::uint64_t u = io.readBits(t.width, order == Endian::Le);
        if (a.enumDef)
            return Value::enumValue(std::int64_t(u), a.enumDef);
        if (t.width == 1)
            return Value::boolean(u != 0);
        return Value::unsignedInteger(u);
    }
    }
}

void Interpreter::readElement(Object *o, const Attr &a, Value &dest,
                              const std::shared_ptr<Stream> &io, std::int64_t index)
{
    const Context c {o, nullptr, index};
    const TypeRef *t = &a.type;
    if (t->kind == TypeRef::Switch) {
        const Value on = m_eval.eval(*t->on, c);
        const TypeRef *chosen = t->otherwise.get();
        for (const auto &[key, type] : t->cases) {
            if (Evaluator::equal(m_eval.eval(*key, c), on)) {
                chosen = &type;
                break;
            }
        }
        if (!chosen) {
            if (a.size || a.sizeEos)
                dest = m_tree->bytes(readRaw(o, a, *io, c));
            return;
        }
        t = chosen;
    }
    Value v;
    switch (t->kind) {
    case TypeRef::UInt:
    case TypeRef::SInt:
    case TypeRef::Float:
    case TypeRef::Bits:
        v = readNumber(o, a, *t, *io);
        break;
    case TypeRef::Bytes:
    case TypeRef::Str:
    case TypeRef::Strz: {
        if ((a.size || a.sizeEos) && !a.hasContents && a.terminator < 0
            && a.process == Attr::NoProcess) {
            // A sized field read in place: its value is the only copy of its bytes.
            const std::int64_t n = a.size ? m_eval.integer(*a.size, c) : io->size() - io->pos();
            if (n < 0)
                io->fail(QStringLiteral("negative size %1").arg(n));
            QByteArrayView bytes = io->readView(n);
            if (a.padRight >= 0) {
                while (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) == a.padRight)
                    bytes.chop(1);
            }
            if (t->kind == TypeRef::Bytes)
                dest = m_tree->bytes(bytes.toByteArray());
            else
                dest = m_tree->string(decodeText(bytes, a.encoding));
            validate(a, dest, c);
            return;
        }
        QByteArray raw;
        if (a.hasContents && !a.size && !a.sizeEos)
            raw = io->readBytes(a.contents.size());
        else
            raw = readRaw(o, a, *io, c);
        if (t->kind == TypeRef::Bytes)
            v = m_tree->bytes(raw); // raw is always a copy of the stream's bytes
        else
            v = m_tree->string(decodeText(raw, a.encoding));
        if (a.hasContents && raw != a.contents) {
            // As with `valid`, the field keeps what was read, then the object fails.
            dest = std::move(v);
            io->fail(
                QStringLiteral("unexpected contents %1").arg(QString::fromLatin1(raw.toHex())));
        }
        break;
    }
    case TypeRef::User: {
        std::vector<Value> params;
        params.reserve(t->args.size());
        for (const Expr &arg : t->args)
            params.push_back(m_eval.eval(*arg, c));
        std::shared_ptr<Stream> sub;
        if ((a.size || a.sizeEos) && a.terminator < 0 && a.padRight < 0
            && a.process == Attr::NoProcess) {
            // A plain sized substream shares the frame's bytes: nested types copy nothing.
            sub = m_tree->keep(
                io->slice(a.size ? m_eval.integer(*a.size, c) : io->size() - io->pos()));
        } else if (a.size || a.sizeEos || a.terminator >= 0) {
            sub = m_tree->keep(Stream(readRaw(o, a, *io, c)));
        } else {
            sub = io;
        }
        Object *child = newObject(t->user, o, std::move(sub), std::move(params));
        dest = Value::borrowedObject(child);
        parseSeq(child);
        validate(a, dest, c);
        return;
    }
    case TypeRef::Switch:
        break;
    }
    // A value that is not valid is kept: the reader assigns the field before checking it.
    dest = std::move(v);
    validate(a, dest, c);
}

QByteArray Interpreter::readRaw(Object *o, const Attr &a, Stream &io, const Context &c)
{
    Q_UNUSED(o);
    QByteArray raw;
    if (a.size) {
        const std::int64_t n = m_eval.integer(*a.size, c);
        if (n < 0)
            io.fail(QStringLiteral("negative size %1").arg(n));
        raw = io.readBytes(n);
    } else if (a.sizeEos) {
        raw = io.readToEnd();
    } else if (a.terminator >= 0) {
        return process(
            a, io.readTerminated(a.terminator, a.terminatorWidth, a.include, a.consume, a.eosError),
            c);
    }
    if (a.padRight >= 0) {
        qsizetype end = raw.size();
        while (end > 0 && static_cast<unsigned char>(raw[end - 1]) == a.padRight)
            --end;
        raw.truncate(end);
    }
    if (a.terminator >= 0) {
        const qsizetype at = findTerminator(raw, a.terminator, a.terminatorWidth);
        if (at >= 0)
            raw.truncate(at + (a.include ? a.terminatorWidth : 0));
    }
    return process(a, std::move(raw), c);
}

QByteArray Interpreter::process(const Attr &a, QByteArray raw, const Context &c)
{
    switch (a.process) {
    case Attr::NoProcess:
        return raw;
    case Attr::Xor: {
        const Value key = m_eval.eval(*a.processArg, c);
        QByteArray k;
        if (key.isInteger())
            k = QByteArray(1, char(key.toInt()));
        else if (key.kind() == Value::Kind::Bytes)
            k = key.toBytes();
        else if (key.kind() == Value::Kind::Array)
            for (const Value &b : key.toArray())
                k += char(b.toInt());
        if (k.isEmpty())
            return raw;
        raw.detach();
        for (qsizetype i = 0; i < raw.size(); ++i)
            raw[i] = char(raw[i] ^ k[i % k.size()]);
        return raw;
    }
    case Attr::Rol:
    case Attr::Ror: {
        std::int64_t n = m_eval.integer(*a.processArg, c) % 8;
        if (n < 0)
            n += 8;
        if (a.process == Attr::Ror)
            n = (8 - n) % 8;
        raw.detach();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto b = static_cast<unsigned char>(raw[i]);
            raw[i] = char((b << n | b >> (8 - n)) & 0xff);
        }
        return raw;
    }
    case Attr::Zlib: {
        z_stream z {};
        if (inflateInit(&z) != Z_OK)
            c.self->io->fail(QStringLiteral("zlib cannot start"));
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef *>(raw.data());
        z.avail_in = uInt(raw.size());
        int status = Z_OK;
        char buf[16384];
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            status = inflate(&z, Z_NO_FLUSH);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
            m_inflated += qsizetype(sizeof buf - z.avail_out);
            if (m_inflated > maxInflated)
                status = Z_MEM_ERROR;
            if (status == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
        inflateEnd(&z);
        if (status == Z_MEM_ERROR)
            c.self->io->fail(
                QStringLiteral("zlib: more than %1 bytes in a frame").arg(maxInflated));
        if (status != Z_STREAM_END)
            c.self->io->fail(QStringLiteral("zlib: bad compressed data"));
        return out;
    }
    }
    return raw;
}

void Interpreter::validate(const Attr &a, const Value &v, const Context &c)
{
    if (!a.hasValid())
        return;
    // `valid: 0x03`, the usual check, compared without evaluating.
    const Node *eq = a.validEq.get();
    if (eq && eq->op == Node::Literal && eq->value.kind() == Value::Kind::Int
        && v.kind() == Value::Kind::Int && !a.validMin && !a.validMax && !a.validExpr
        && a.validAnyOf.empty() && !a.validInEnum) {
        if (v.toInt() != eq->value.toInt())
            c.self->io->fail(QStringLiteral("'%1' not valid (eq)").arg(a.id));
        return;
    }
    const Context u {c.self, &v, c.index};
    const auto check = [&](bool ok, const char *what) {
        if (!ok)
            c.self->io->fail(QStringLiteral("'%1' not valid (%2)").arg(a.id, QLatin1String(what)));
    };
    if (a.validEq)
        check(Evaluator::equal(v, m_eval.eval(*a.validEq, u)), "eq");
    const auto less = [&](const Value &x, const Value &y) {
        return m_eval.binary(Node::Lt, x, y).toBool();
    };
    if (a.validMin)
        check(!less(v, m_eval.eval(*a.validMin, u)), "min");
    if (a.validMax)
        check(!less(m_eval.eval(*a.validMax, u), v), "max");
    if (!a.validAnyOf.empty()) {
        bool any = false;
        for (const Expr &e : a.validAnyOf)
            any = any || Evaluator::equal(v, m_eval.eval(*e, u));
        check(any, "any-of");
    }
    if (a.validInEnum)
        check(a.enumDef && a.enumDef->nameOf(v.toInt()), "in-enum");
    if (a.validExpr)
        check(m_eval.isTrue(*a.validExpr, u), "expr");
}

const Value &Interpreter::instance(Object *o, int slot)
{
    const std::size_t i = std::size_t(slot) - o->type->seq.size();
    switch (o->instanceState[i]) {
    case Object::Computed:
        return o->fields[slot];
    case Object::Computing:
        o->io->fail(
            QStringLiteral("instance '%1' depends on itself").arg(o->type->slotNames[slot]));
    case Object::Failed:
        o->io->fail(
            QStringLiteral("instance '%1' cannot be computed").arg(o->type->slotNames[slot]));
    case Object::NotComputed:
        break;
    }
    const Attr &a = o->type->instances[i];
    const Context c {o};
    DepthGuard depth(m_depth, *o->io);
    o->instanceState[i] = Object::Computing;
    std::shared_ptr<Stream> io;
    std::int64_t saved = -1;
    try {
        Value v;
        if (a.ifExpr && !m_eval.isTrue(*a.ifExpr, c)) {
            // left out
        } else if (a.value) {
            v = m_eval.eval(*a.value, c);
            if (a.enumDef && v.isInteger())
                v = Value::enumValue(v.toInt(), a.enumDef);
        } else {
            io = o->io;
            if (a.io) {
                const Value s = m_eval.eval(*a.io, c);
                if (!s.toStream())
                    o->io->fail(QStringLiteral("io is not a stream"));
                io = std::shared_ptr<Stream>(std::shared_ptr<Stream>(), s.toStream());
            }
            saved = io->pos();
            if (a.pos)
                io->seek(m_eval.integer(*a.pos, c));
            readAttr(o, a, v, io);
            io->seek(saved);
        }
        if (v.holdsItsData())
            m_tree->slotHoldsData();
        o->fields[slot] = std::move(v);
        o->instanceState[i] = Object::Computed;
        return o->fields[slot];
    } catch (ParseFailure &) {
        if (saved >= 0)
            io->seek(saved);
        o->instanceState[i] = Object::Failed;
        throw;
    }
}

void Interpreter::finalizeValue(const Value &v)
{
    if (Object *child = v.toObject())
        finalize(child);
    else if (v.kind() == Value::Kind::Array)
        for (const Value &item : v.toArray())
            finalizeValue(item);
}

void Interpreter::finalize(Object *o)
{
    if (o->finalized)
        return;
    o->finalized = true;
    const std::size_t seq = o->type->seq.size();
    for (std::size_t i = 0; i < seq; ++i) {
        const Value::Kind kind = o->fields[i].kind();
        if (kind == Value::Kind::Object || kind == Value::Kind::Array)
            finalizeValue(o->fields[i]);
    }
    if (o->complete) {
        for (std::size_t i = 0; i < o->type->instances.size(); ++i) {
            try {
                instance(o, int(seq + i));
            } catch (const ParseFailure &) {
                o->fields[seq + i] = Value();
            }
            finalizeValue(o->fields[seq + i]);
        }
    }
}

} // namespace Mission
