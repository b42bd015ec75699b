// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldreader.h"

#include "loader.h"
#include "loadsupport.h"

#include <QRegularExpression>

namespace Mission {

QByteArray FieldReader::contents(const YAML::Node &n, const QString &key)
{
    QByteArray out;
    const auto one = [&](const YAML::Node &item) {
        if (!item.IsScalar())
            loadFail(item, key, QStringLiteral("contents is a string or a list of bytes"));
        QString error;
        const QString text = str(item);
        const Expr e = compileExpr(text, constantScope(), &error);
        if (e && e->op == Node::Literal && e->value.isInteger() && e->value.toInt() >= 0
            && e->value.toInt() < 256)
            out += char(e->value.toInt());
        else if (item.Tag() == "!" || !e || e->op != Node::Literal || !e->value.isInteger())
            out += text.toUtf8();
        else
            loadFail(item, key, QStringLiteral("'%1' is not a byte").arg(text));
    };
    if (n.IsSequence()) {
        for (std::size_t i = 0; i < n.size(); ++i)
            one(n[i]);
    } else if (n.IsScalar()) {
        // A plain scalar is a string, quoted or not.
        out += str(n).toUtf8();
    } else {
        loadFail(n, key, QStringLiteral("contents is a string or a list of bytes"));
    }
    return out;
}

TypeRef FieldReader::typeName(TypeDef *t, const YAML::Node &n, const QString &key,
                              const QString &name)
{
    static const QRegularExpression integer(QStringLiteral("^([us])([1248])(le|be)?$"));
    static const QRegularExpression floating(QStringLiteral("^f([48])(le|be)?$"));
    static const QRegularExpression bits(QStringLiteral("^b([0-9]+)(le|be)?$"));
    static const QRegularExpression user(
        QStringLiteral("^([a-z_][a-z0-9_]*(::[a-z_][a-z0-9_]*)*)(\\((.*)\\))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    TypeRef r;
    const auto endianOf = [](const QString &s) {
        return s == QLatin1String("le") ? Endian::Le
            : s == QLatin1String("be")  ? Endian::Be
                                        : Endian::Unset;
    };
    if (auto m = integer.match(name); m.hasMatch()) {
        r.kind = m.captured(1) == QLatin1String("u") ? TypeRef::UInt : TypeRef::SInt;
        r.width = m.captured(2).toInt();
        r.endian = endianOf(m.captured(3));
    } else if (auto m = floating.match(name); m.hasMatch()) {
        r.kind = TypeRef::Float;
        r.width = m.captured(1).toInt();
        r.endian = endianOf(m.captured(2));
    } else if (auto m = bits.match(name); m.hasMatch()) {
        r.kind = TypeRef::Bits;
        r.width = m.captured(1).toInt();
        r.bitEndian = endianOf(m.captured(2));
        if (r.width < 1 || r.width > 64)
            loadFail(n, key, QStringLiteral("bit fields are 1 to 64 bits wide"));
    } else if (name == QLatin1String("str")) {
        r.kind = TypeRef::Str;
    } else if (name == QLatin1String("strz")) {
        r.kind = TypeRef::Strz;
    } else if (name == QLatin1String("bytes")) {
        r.kind = TypeRef::Bytes;
    } else if (auto m = user.match(name); m.hasMatch()) {
        r.kind = TypeRef::User;
        r.user = m_loader.findType(t, m.captured(1));
        if (!r.user)
            loadFail(n, key, QStringLiteral("unknown type '%1'").arg(m.captured(1)));
        const QStringList args = m.captured(3).isEmpty() ? QStringList() : splitArgs(m.captured(4));
        for (const QString &a : args)
            r.args.push_back(m_loader.exprText(t, n, key, a));
        if (r.args.size() != r.user->params.size())
            loadFail(n, key,
                     QStringLiteral("'%1' takes %2 arguments, not %3")
                         .arg(m.captured(1))
                         .arg(r.user->params.size())
                         .arg(r.args.size()));
    } else {
        loadFail(n, key, QStringLiteral("unknown type '%1'").arg(name));
    }
    if ((r.kind == TypeRef::UInt || r.kind == TypeRef::SInt || r.kind == TypeRef::Float)
        && r.width > 1 && r.endian == Endian::Unset && t->endian == Endian::Unset && !t->endianOn) {
        bool known = false;
        for (const TypeDef *o = t->outer; o && !known; o = o->outer)
            known = o->endianOn || o->endian != Endian::Unset;
        if (!known)
            loadFail(
                n, key,
                QStringLiteral("'%1' needs a byte order (meta/endian or %1le, %1be)").arg(name));
    }
    return r;
}

TypeRef FieldReader::typeRef(TypeDef *t, const YAML::Node &n, const QString &key)
{
    if (n.IsScalar())
        return typeName(t, n, key, str(n).trimmed());
    if (!n.IsMap() || !n["switch-on"] || !n["cases"] || !n["cases"].IsMap())
        loadFail(n, key, QStringLiteral("a type is a name or a map with switch-on and cases"));
    TypeRef r;
    r.kind = TypeRef::Switch;
    r.on = m_loader.expr(t, n["switch-on"], key + QStringLiteral("/switch-on"));
    for (auto it = n["cases"].begin(); it != n["cases"].end(); ++it) {
        const QString caseText = str(it->first);
        const QString k = key + QStringLiteral("/cases/") + caseText;
        if (!it->second.IsScalar())
            loadFail(it->second, k, QStringLiteral("a case is a type name"));
        TypeRef c = typeName(t, it->second, k, str(it->second).trimmed());
        if (caseText == QLatin1String("_"))
            r.otherwise = std::make_shared<TypeRef>(std::move(c));
        else
            r.cases.emplace_back(m_loader.exprText(t, it->first, k, caseText), std::move(c));
    }
    return r;
}

Attr FieldReader::read(TypeDef *t, const YAML::Node &n, const QString &key, bool instance)
{
    if (!n.IsMap())
        loadFail(n, key, QStringLiteral("a field is a map of keys"));
    static const QStringList known = {
        QStringLiteral("id"),           QStringLiteral("type"),       QStringLiteral("size"),
        QStringLiteral("size-eos"),     QStringLiteral("repeat"),     QStringLiteral("repeat-expr"),
        QStringLiteral("repeat-until"), QStringLiteral("if"),         QStringLiteral("contents"),
        QStringLiteral("encoding"),     QStringLiteral("terminator"), QStringLiteral("include"),
        QStringLiteral("consume"),      QStringLiteral("eos-error"),  QStringLiteral("pad-right"),
        QStringLiteral("enum"),         QStringLiteral("process"),    QStringLiteral("valid"),
        QStringLiteral("doc"),          QStringLiteral("doc-ref"),
    };
    static const QStringList instanceOnly
        = {QStringLiteral("pos"), QStringLiteral("io"), QStringLiteral("value")};
    for (auto it = n.begin(); it != n.end(); ++it) {
        const QString k = str(it->first);
        if (k.startsWith(u'-') || known.contains(k) || (instance && instanceOnly.contains(k)))
            continue;
        loadFail(it->first, key + u'/' + k, QStringLiteral("unknown key '%1'").arg(k));
    }
    Attr a;
    a.line = lineOf(n);
    a.key = key;
    const auto sub = [&](const char *name) {
        return key + u'/' + QLatin1String(name);
    };
    const auto flag = [&](const char *name, bool otherwise) {
        const YAML::Node v = n[name];
        if (!v)
            return otherwise;
        const QString s = v.IsScalar() ? str(v) : QString();
        if (s != QLatin1String("true") && s != QLatin1String("false"))
            loadFail(v, sub(name), QStringLiteral("is true or false"));
        return s == QLatin1String("true");
    };
    const auto byte = [&](const char *name) {
        const YAML::Node v = n[name];
        if (!v)
            return -1;
        const Expr e = m_loader.expr(t, v, sub(name));
        if (e->op != Node::Literal || !e->value.isInteger() || e->value.toInt() < 0
            || e->value.toInt() > 255)
            loadFail(v, sub(name), QStringLiteral("is a byte value, 0 to 255"));
        return int(e->value.toInt());
    };
    if (instance && n["value"]) {
        a.value = m_loader.expr(t, n["value"], sub("value"));
        for (const char *k : {"type", "size", "size-eos", "pos", "io", "contents", "repeat"}) {
            if (n[k])
                loadFail(n[k], sub(k), QStringLiteral("a value instance reads nothing"));
        }
    }
    if (instance && n["pos"])
        a.pos = m_loader.expr(t, n["pos"], sub("pos"));
    if (instance && n["io"])
        a.io = m_loader.expr(t, n["io"], sub("io"));
    if (const YAML::Node type = n["type"]) {
        a.type = typeRef(t, type, sub("type"));
        a.hasType = true;
    }
    if (const YAML::Node c = n["contents"]) {
        if (a.hasType)
            loadFail(c, sub("contents"), QStringLiteral("contents takes no type"));
        a.hasContents = true;
        a.contents = contents(c, sub("contents"));
    }
    if (n["size"])
        a.size = m_loader.expr(t, n["size"], sub("size"));
    a.sizeEos = flag("size-eos", false);
    if (a.size && a.sizeEos)
        loadFail(n, key, QStringLiteral("size and size-eos exclude each other"));
    a.terminator = byte("terminator");
    a.padRight = byte("pad-right");
    a.include = flag("include", false);
    a.consume = flag("consume", true);
    a.eosError = flag("eos-error", true);
    if (a.type.kind == TypeRef::Strz && a.terminator < 0)
        a.terminator = 0;
    if (a.type.kind == TypeRef::Str || a.type.kind == TypeRef::Strz) {
        std::optional<TextEncoding> enc = t->encoding;
        if (const YAML::Node e = n["encoding"]) {
            enc = textEncoding(str(e));
            if (!enc)
                loadFail(e, sub("encoding"),
                         QStringLiteral("unsupported encoding '%1'").arg(str(e)));
        }
        if (!enc)
            loadFail(n, key,
                     QStringLiteral("a string needs an encoding (encoding or meta/encoding)"));
        a.encoding = *enc;
        if (a.type.kind == TypeRef::Strz)
            a.terminatorWidth = codeUnitWidth(a.encoding);
    }
    const bool readsBytes = a.type.kind == TypeRef::Bytes || a.type.kind == TypeRef::Str
        || a.type.kind == TypeRef::Strz || a.type.kind == TypeRef::Switch;
    if (!a.value && !a.hasContents
        && (!a.hasType || a.type.kind == TypeRef::Bytes || a.type.kind == TypeRef::Str) && !a.size
        && !a.sizeEos && a.terminator < 0)
        loadFail(n, key, QStringLiteral("needs a size (size, size-eos or terminator)"));
    if (!readsBytes && a.type.kind != TypeRef::User && (a.size || a.sizeEos) && a.hasType)
        loadFail(n, key, QStringLiteral("'size' applies to bytes, strings and user types"));
    if (const YAML::Node e = n["enum"]) {
        a.enumDef = m_loader.findEnum(t, str(e).split(QStringLiteral("::")));
        if (!a.enumDef)
            loadFail(e, sub("enum"), QStringLiteral("unknown enum '%1'").arg(str(e)));
        if (!a.value && a.type.kind != TypeRef::UInt && a.type.kind != TypeRef::SInt
            && a.type.kind != TypeRef::Bits)
            loadFail(e, sub("enum"), QStringLiteral("an enum needs an integer type"));
    }
    if (const YAML::Node r = n["repeat"]) {
        const QString s = str(r);
        if (s == QLatin1String("eos")) {
            a.repeat = Attr::RepeatEos;
        } else if (s == QLatin1String("expr")) {
            a.repeat = Attr::RepeatExpr;
            if (!n["repeat-expr"])
                loadFail(r, sub("repeat"), QStringLiteral("repeat: expr needs repeat-expr"));
            a.repeatExpr = m_loader.expr(t, n["repeat-expr"], sub("repeat-expr"));
        } else if (s == QLatin1String("until")) {
            a.repeat = Attr::RepeatUntil;
            if (!n["repeat-until"])
                loadFail(r, sub("repeat"), QStringLiteral("repeat: until needs repeat-until"));
            a.repeatExpr = m_loader.expr(t, n["repeat-until"], sub("repeat-until"));
        } else {
            loadFail(r, sub("repeat"), QStringLiteral("repeat is eos, expr or until"));
        }
    }
    if (n["if"])
        a.ifExpr = m_loader.expr(t, n["if"], sub("if"));
    if (const YAML::Node p = n["process"])
        readProcess(t, p, key, a);
    if (const YAML::Node v = n["valid"])
        readValid(t, v, key, a);
    const TypeRef::Kind kind = a.type.kind;
    a.plainNumber = !instance && a.hasType && !a.ifExpr && a.repeat == Attr::NoRepeat
        && !a.hasValid() && !a.size && !a.sizeEos && a.process == Attr::NoProcess
        && (kind == TypeRef::UInt || kind == TypeRef::SInt || kind == TypeRef::Float
            || kind == TypeRef::Bits);
    return a;
}

void FieldReader::readProcess(TypeDef *t, const YAML::Node &p, const QString &key, Attr &a)
{
    const auto sub = [&](const char *name) {
        return key + u'/' + QLatin1String(name);
    };
    static const QRegularExpression call(QStringLiteral("^([a-z_][a-z0-9_.]*)\\s*(\\((.*)\\))?$"));
    const auto m = call.match(str(p).trimmed());
    const QString name = m.captured(1);
    if (name == QLatin1String("xor"))
        a.process = Attr::Xor;
    else if (name == QLatin1String("rol"))
        a.process = Attr::Rol;
    else if (name == QLatin1String("ror"))
        a.process = Attr::Ror;
    else if (name == QLatin1String("zlib"))
        a.process = Attr::Zlib;
    else
        loadFail(p, sub("process"),
                 QStringLiteral("unknown process '%1'").arg(m.hasMatch() ? name : str(p)));
    if (a.process != Attr::Zlib) {
        if (m.captured(3).trimmed().isEmpty())
            loadFail(p, sub("process"), QStringLiteral("%1 needs an argument").arg(name));
        a.processArg = m_loader.exprText(t, p, sub("process"), m.captured(3));
    }
}

void FieldReader::readValid(TypeDef *t, const YAML::Node &v, const QString &key, Attr &a)
{
    const auto sub = [&](const char *name) {
        return key + u'/' + QLatin1String(name);
    };
    const QString k = sub("valid");
    if (v.IsScalar()) {
        a.validEq = m_loader.expr(t, v, k);
    } else if (v.IsMap()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const QString vk = str(it->first);
            if (vk == QLatin1String("eq"))
                a.validEq = m_loader.expr(t, it->second, k + QStringLiteral("/eq"));
            else if (vk == QLatin1String("min"))
                a.validMin = m_loader.expr(t, it->second, k + QStringLiteral("/min"));
            else if (vk == QLatin1String("max"))
                a.validMax = m_loader.expr(t, it->second, k + QStringLiteral("/max"));
            else if (vk == QLatin1String("expr"))
                a.validExpr = m_loader.expr(t, it->second, k + QStringLiteral("/expr"));
            else if (vk == QLatin1String("any-of") && it->second.IsSequence()) {
                for (std::size_t i = 0; i < it->second.size(); ++i)
                    a.validAnyOf.push_back(
                        m_loader.expr(t, it->second[i], k + QStringLiteral("/any-of/%1").arg(i)));
            } else if (vk == QLatin1String("in-enum") && a.enumDef) {
                a.validInEnum = true;
            } else {
                loadFail(it->first, k + u'/' + vk, QStringLiteral("unknown key '%1'").arg(vk));
            }
        }
    } else {
        loadFail(v, k, QStringLiteral("valid is a value or a map"));
    }
}

} // namespace Mission
