// SPDX-License-Identifier: GPL-3.0-or-later
// Loading in two passes: first every file's types, enums and field names (so that any
// expression may name any of them), then every field and instance with its expressions.
#include "loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Mission {
namespace {

constexpr int maxImports = 64;
const TypeDef primitivePlaceholder {};

QString str(const YAML::Node &n)
{
    return QString::fromStdString(n.Scalar());
}

int lineOf(const YAML::Node &n)
{
    const YAML::Mark m = n.Mark();
    return m.line >= 0 ? m.line + 1 : 0;
}

bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re.match(s).hasMatch();
}

std::optional<QStringConverter::Encoding> encodingOf(const QString &name)
{
    const QString n = name.toUpper().remove(u'_');
    if (n == QLatin1String("UTF-8") || n == QLatin1String("UTF8"))
        return QStringConverter::Utf8;
    if (n == QLatin1String("ASCII") || n == QLatin1String("US-ASCII")
        || n == QLatin1String("ISO-8859-1") || n == QLatin1String("ISO8859-1")
        || n == QLatin1String("LATIN1") || n == QLatin1String("LATIN-1"))
        return QStringConverter::Latin1;
    if (n == QLatin1String("UTF-16LE"))
        return QStringConverter::Utf16LE;
    if (n == QLatin1String("UTF-16BE"))
        return QStringConverter::Utf16BE;
    if (n == QLatin1String("UTF-32LE"))
        return QStringConverter::Utf32LE;
    if (n == QLatin1String("UTF-32BE"))
        return QStringConverter::Utf32BE;
    return std::nullopt;
}

// Where only literals mean anything: enum values, contents.
const ExprScope &constantScope()
{
    static const ExprScope scope = [] {
        ExprScope s;
        s.slotOf = [](const QString &) {
            return -1;
        };
        s.paramOf = [](const QString &) {
            return -1;
        };
        s.nameNumber = [](const QString &) {
            return -1;
        };
        s.enumOf = [](const QStringList &) -> const EnumDef * {
            return nullptr;
        };
        s.typeOf = [](const QString &) -> const TypeDef * {
            return nullptr;
        };
        return s;
    }();
    return scope;
}

// The arguments of `name(a, b)`, split at the commas outside brackets and quotes.
QStringList splitArgs(const QString &s)
{
    QStringList out;
    int depth = 0;
    QChar quote;
    QString cur;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur;
    return out;
}

} // namespace

QString LoadError::text() const
{
    return QStringLiteral("%1:%2: %3: %4").arg(file).arg(line).arg(key, message);
}

void Loader::fail(const YAML::Node &n, const QString &key, const QString &message) const
{
    throw Failure {lineOf(n), key, message};
}

bool Loader::run(const QByteArray &yaml, const QString &path, LoadError *error)
{
    m_file = path;
    try {
        FileDef *main = loadFile(yaml, path, 0);
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            m_file = m_pending[i].file;
            defineType(m_pending[i].type);
        }
        for (const auto &f : m_d->m_files)
            numberSlots(f->root.get());
        m_d->m_root = main->root.get();
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = LoadError {m_file, f.line, f.key, f.message};
        return false;
    } catch (const YAML::Exception &e) {
        // A node of an unexpected kind that yaml-cpp itself refuses.
        if (error)
            *error = LoadError {m_file, e.mark.line >= 0 ? e.mark.line + 1 : 0, QStringLiteral("/"),
                                QString::fromStdString(e.msg)};
        return false;
    }
}

FileDef *Loader::loadFile(const QByteArray &yaml, const QString &path, int depth)
{
    m_file = path;
    if (m_d->m_files.size() >= std::size_t(maxImports) || depth > maxImports)
        throw Failure {0, QStringLiteral("/meta/imports"), QStringLiteral("too many imports")};
    YAML::Node top;
    try {
        top = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception &e) {
        throw Failure {e.mark.line >= 0 ? e.mark.line + 1 : 0, QStringLiteral("/"),
                       QString::fromStdString(e.msg)};
    }
    if (!top.IsMap())
        fail(top, QStringLiteral("/"), QStringLiteral("a description is a map of keys"));
    auto file = std::make_unique<FileDef>();
    FileDef *f = file.get();
    f->path = path;
    m_byPath.insert(QFileInfo(path).absoluteFilePath(), f);
    m_d->m_files.push_back(std::move(file));

    const YAML::Node meta = top["meta"];
    if (!meta || !meta.IsMap() || !meta["id"] || !meta["id"].IsScalar())
        fail(meta ? meta : top, QStringLiteral("/meta/id"), QStringLiteral("meta needs an id"));
    f->root = std::make_unique<TypeDef>();
    f->root->name = str(meta["id"]);
    f->root->file = f;
    if (!isIdentifier(f->root->name))
        fail(meta["id"], QStringLiteral("/meta/id"),
             QStringLiteral("'%1' is not a valid name").arg(f->root->name));
    if (depth == 0 && top["doc"] && top["doc"].IsScalar())
        m_d->m_doc = str(top["doc"]);
    declareType(f->root.get(), top, QString());

    if (const YAML::Node imports = meta["imports"]) {
        if (!imports.IsSequence())
            fail(imports, QStringLiteral("/meta/imports"), QStringLiteral("imports is a list"));
        for (std::size_t i = 0; i < imports.size(); ++i) {
            const QString key = QStringLiteral("/meta/imports/%1").arg(i);
            if (!imports[i].IsScalar())
                fail(imports[i], key, QStringLiteral("an import is a file name"));
            QString name = str(imports[i]);
            if (name.startsWith(u'/'))
                name = name.mid(1);
            const QString importPath
                = QFileInfo(QFileInfo(path).absoluteDir(), name + QStringLiteral(".ksy"))
                      .absoluteFilePath();
            if (FileDef *known = m_byPath.value(importPath)) {
                f->imports.push_back(known);
                continue;
            }
            QFile in(importPath);
            if (!in.open(QIODevice::ReadOnly))
                fail(imports[i], key,
                     QStringLiteral("cannot read %1: %2").arg(importPath, in.errorString()));
            FileDef *imported = loadFile(in.readAll(), importPath, depth + 1);
            m_file = path;
            f->imports.push_back(imported);
        }
    }
    return f;
}

void Loader::declareType(TypeDef *t, const YAML::Node &n, const QString &key)
{
    if (!n.IsMap())
        fail(n, key, QStringLiteral("a type is a map of keys"));
    // Outer types first: a nested type inherits their byte order, bit order and encoding.
    m_pending.push_back(Pending {t, n, key, m_file});
    static const QStringList known
        = {QStringLiteral("meta"),  QStringLiteral("doc"),       QStringLiteral("doc-ref"),
           QStringLiteral("seq"),   QStringLiteral("instances"), QStringLiteral("types"),
           QStringLiteral("enums"), QStringLiteral("params")};
    for (auto it = n.begin(); it != n.end(); ++it) {
        const QString k = str(it->first);
        if (!known.contains(k) && !k.startsWith(u'-'))
            fail(it->first, key + u'/' + k, QStringLiteral("unknown key '%1'").arg(k));
    }
    if (const YAML::Node types = n["types"]) {
        if (!types.IsMap())
            fail(types, key + QStringLiteral("/types"), QStringLiteral("types is a map"));
        for (auto it = types.begin(); it != types.end(); ++it) {
            const QString name = str(it->first);
            const QString k = key + QStringLiteral("/types/") + name;
            if (!isIdentifier(name))
                fail(it->first, k, QStringLiteral("'%1' is not a valid name").arg(name));
            auto child = std::make_unique<TypeDef>();
            child->name = name;
            child->outer = t;
            child->file = t->file;
            declareType(child.get(), it->second, k);
            t->types[name] = std::move(child);
        }
    }
    if (const YAML::Node enums = n["enums"])
        declareEnums(t, enums, key + QStringLiteral("/enums"));
    const auto ids = [&](const char *section, bool required) {
        const YAML::Node list = n[section];
        if (!list)
            return;
        const QString k = key + u'/' + QLatin1String(section);
        if (!list.IsSequence())
            fail(list, k, QStringLiteral("%1 is a list").arg(QLatin1String(section)));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const YAML::Node id = list[i].IsMap() ? list[i]["id"] : YAML::Node();
            if (!list[i].IsMap())
                fail(list[i], k + u'/' + QString::number(i), QStringLiteral("an entry is a map"));
            if (!id) {
                if (required)
                    fail(list[i], k + u'/' + QString::number(i), QStringLiteral("needs an id"));
                t->slotNames << QStringLiteral("_unnamed%1").arg(i);
                continue;
            }
            const QString name = str(id);
            if (!isIdentifier(name))
                fail(id, k + QStringLiteral("/%1/id").arg(i),
                     QStringLiteral("'%1' is not a valid name").arg(name));
            if (required) {
                t->params.push_back(Param {name});
            } else {
                if (t->slotNames.contains(name))
                    fail(id, k + QStringLiteral("/%1/id").arg(i),
                         QStringLiteral("'%1' is defined twice").arg(name));
                t->slotNames << name;
            }
        }
    };
    ids("seq", false);
    if (const YAML::Node inst = n["instances"]) {
        if (!inst.IsMap())
            fail(inst, key + QStringLiteral("/instances"), QStringLiteral("instances is a map"));
        for (auto it = inst.begin(); it != inst.end(); ++it) {
            const QString name = str(it->first);
            const QString k = key + QStringLiteral("/instances/") + name;
            if (!isIdentifier(name))
                fail(it->first, k, QStringLiteral("'%1' is not a valid name").arg(name));
            if (t->slotNames.contains(name))
                fail(it->first, k, QStringLiteral("'%1' is defined twice").arg(name));
            t->slotNames << name;
        }
    }
    ids("params", true);
    for (const QString &name : std::as_const(t->slotNames))
        nameNumber(name);
}

void Loader::declareEnums(TypeDef *t, const YAML::Node &n, const QString &key)
{
    if (!n.IsMap())
        fail(n, key, QStringLiteral("enums is a map"));
    for (auto it = n.begin(); it != n.end(); ++it) {
        auto e = std::make_unique<EnumDef>();
        e->name = str(it->first);
        const QString k = key + u'/' + e->name;
        if (!isIdentifier(e->name))
            fail(it->first, k, QStringLiteral("'%1' is not a valid name").arg(e->name));
        if (!it->second.IsMap())
            fail(it->second, k, QStringLiteral("an enum is a map of values to names"));
        for (auto v = it->second.begin(); v != it->second.end(); ++v) {
            QString error;
            const QString number = str(v->first);
            const Expr x = compileExpr(number, constantScope(), &error);
            if (!x || x->op != Node::Literal || !x->value.isInteger())
                fail(v->first, k, QStringLiteral("'%1' is not an integer").arg(number));
            const YAML::Node idNode = v->second.IsMap() ? v->second["id"] : v->second;
            if (!idNode || !idNode.IsScalar())
                fail(v->second, k + u'/' + number, QStringLiteral("needs a name"));
            const QString name = str(idNode);
            if (!isIdentifier(name))
                fail(idNode, k + u'/' + number,
                     QStringLiteral("'%1' is not a valid name").arg(name));
            const std::int64_t i = x->value.toInt();
            e->names.insert(i, name);
            e->values.insert(name, i);
        }
        t->enums[e->name] = std::move(e);
    }
}

int Loader::nameNumber(const QString &name)
{
    auto it = m_names.constFind(name);
    if (it != m_names.constEnd())
        return *it;
    const int n = int(m_names.size());
    m_names.insert(name, n);
    return n;
}

void Loader::numberSlots(TypeDef *t)
{
    t->slotByName.assign(m_names.size(), -1);
    t->slotKeys.clear();
    for (const QString &name : std::as_const(t->slotNames))
        t->slotKeys << '"' + name.toUtf8() + "\":";
    for (int i = 0; i < t->slotNames.size(); ++i)
        t->slotByName[m_names.value(t->slotNames[i])] = i;
    for (auto &[name, child] : t->types)
        numberSlots(child.get());
}

int TypeDef::slotOf(const QString &name) const
{
    const qsizetype i = slotNames.indexOf(name);
    return int(i);
}

const TypeDef *Loader::findType(const TypeDef *scope, const QString &path) const
{
    const QStringList parts = path.split(QStringLiteral("::"));
    const TypeDef *found = nullptr;
    for (const TypeDef *t = scope; t && !found; t = t->outer) {
        if (auto it = t->types.find(parts[0]); it != t->types.end())
            found = it->second.get();
        else if (!t->outer && t->name == parts[0])
            found = t;
    }
    for (std::size_t i = 0; !found && i < m_d->m_files.size(); ++i) {
        if (m_d->m_files[i]->root->name == parts[0])
            found = m_d->m_files[i]->root.get();
    }
    for (int i = 1; found && i < parts.size(); ++i) {
        auto it = found->types.find(parts[i]);
        found = it == found->types.end() ? nullptr : it->second.get();
    }
    return found;
}

const EnumDef *Loader::findEnum(const TypeDef *scope, QStringList path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString name = path.takeLast();
    if (!path.isEmpty()) {
        const TypeDef *t = findType(scope, path.join(QStringLiteral("::")));
        if (!t)
            return nullptr;
        auto it = t->enums.find(name);
        return it == t->enums.end() ? nullptr : it->second.get();
    }
    for (const TypeDef *t = scope; t; t = t->outer) {
        if (auto it = t->enums.find(name); it != t->enums.end())
            return it->second.get();
    }
    return nullptr;
}

ExprScope Loader::scope(TypeDef *t)
{
    ExprScope s;
    s.slotOf = [t](const QString &name) {
        return t->slotOf(name);
    };
    s.paramOf = [t](const QString &name) {
        for (std::size_t i = 0; i < t->params.size(); ++i) {
            if (t->params[i].id == name)
                return int(i);
        }
        return -1;
    };
    s.nameNumber = [this](const QString &name) {
        return nameNumber(name);
    };
    s.enumOf = [this, t](const QStringList &path) {
        return findEnum(t, path);
    };
    s.typeOf = [this, t](const QString &name) -> const TypeDef * {
        static const QRegularExpression primitive(
            QStringLiteral("^([us][1248](le|be)?|f[48](le|be)?|b[0-9]+(le|be)?|str|strz|"
                           "bytes|bool)(\\[\\])?$"));
        if (primitive.match(name).hasMatch() || name.endsWith(QLatin1String("[]")))
            return &primitivePlaceholder;
        return findType(t, name);
    };
    return s;
}

Expr Loader::exprText(TypeDef *t, const YAML::Node &n, const QString &key, const QString &text)
{
    QString error;
    Expr e = compileExpr(text, scope(t), &error);
    if (!e)
        fail(n, key, QStringLiteral("%1 in '%2'").arg(error, text));
    return e;
}

Expr Loader::expr(TypeDef *t, const YAML::Node &n, const QString &key)
{
    if (!n.IsScalar())
        fail(n, key, QStringLiteral("an expression is a single value"));
    return exprText(t, n, key, str(n));
}

void Loader::defineMeta(TypeDef *t, const YAML::Node &meta, const QString &key)
{
    if (!meta.IsMap())
        fail(meta, key, QStringLiteral("meta is a map"));
    static const QStringList known = {
        QStringLiteral("id"),
        QStringLiteral("endian"),
        QStringLiteral("bit-endian"),
        QStringLiteral("encoding"),
        QStringLiteral("imports"),
        QStringLiteral("title"),
        QStringLiteral("application"),
        QStringLiteral("file-extension"),
        QStringLiteral("xref"),
        QStringLiteral("license"),
        QStringLiteral("ks-version"),
        QStringLiteral("ks-debug"),
        QStringLiteral("ks-opaque-types"),
        QStringLiteral("tags"),
    };
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        const QString k = str(it->first);
        if (!known.contains(k) && !k.startsWith(u'-'))
            fail(it->first, key + u'/' + k, QStringLiteral("unknown key '%1'").arg(k));
        if (k == QLatin1String("ks-opaque-types") && it->second.IsScalar()
            && str(it->second) == QLatin1String("true"))
            fail(it->second, key + u'/' + k, QStringLiteral("opaque types are not supported"));
    }
    const auto endianOf = [&](const YAML::Node &n, const QString &k) {
        const QString v = n.IsScalar() ? str(n) : QString();
        if (v == QLatin1String("le"))
            return Endian::Le;
        if (v == QLatin1String("be"))
            return Endian::Be;
        fail(n, k, QStringLiteral("endian is le or be"));
    };
    if (const YAML::Node e = meta["endian"]) {
        const QString k = key + QStringLiteral("/endian");
        if (e.IsMap()) {
            if (!e["switch-on"] || !e["cases"] || !e["cases"].IsMap())
                fail(e, k, QStringLiteral("needs switch-on and cases"));
            t->endianOn = expr(t, e["switch-on"], k + QStringLiteral("/switch-on"));
            for (auto it = e["cases"].begin(); it != e["cases"].end(); ++it) {
                const QString ck = k + QStringLiteral("/cases/") + str(it->first);
                const QString caseText = str(it->first);
                t->endianCases.emplace_back(
                    caseText == QLatin1String("_") ? Expr() : exprText(t, it->first, ck, caseText),
                    endianOf(it->second, ck));
            }
        } else {
            t->endian = endianOf(e, k);
        }
    }
    if (const YAML::Node e = meta["bit-endian"])
        t->bitEndian = endianOf(e, key + QStringLiteral("/bit-endian"));
    if (const YAML::Node e = meta["encoding"]) {
        t->encoding = encodingOf(str(e));
        if (!t->encoding)
            fail(e, key + QStringLiteral("/encoding"),
                 QStringLiteral("unsupported encoding '%1'").arg(str(e)));
    }
}

void Loader::defineType(TypeDef *t)
{
    const Pending &p = *std::find_if(m_pending.begin(), m_pending.end(),
                                     [t](const Pending &q) { return q.type == t; });
    const YAML::Node n = p.node;
    const QString key = p.key;
    if (const YAML::Node meta = n["meta"])
        defineMeta(t, meta, key + QStringLiteral("/meta"));
    // Lexical inheritance of the byte order, bit order and encoding from the outer types.
    for (const TypeDef *o = t->outer; o; o = o->outer) {
        if (t->endian == Endian::Unset && !t->endianOn
            && (o->endian != Endian::Unset || o->endianOn)) {
            t->endian = o->endian;
        }
        if (t->bitEndian == Endian::Unset)
            t->bitEndian = o->bitEndian;
        if (!t->encoding)
            t->encoding = o->encoding;
    }
    if (const YAML::Node params = n["params"]) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            for (auto it = params[i].begin(); it != params[i].end(); ++it) {
                const QString k = str(it->first);
                if (k != QLatin1String("id") && k != QLatin1String("type")
                    && k != QLatin1String("doc") && k != QLatin1String("enum")
                    && !k.startsWith(u'-'))
                    fail(it->first, key + QStringLiteral("/params/%1/").arg(i) + k,
                         QStringLiteral("unknown key '%1'").arg(k));
            }
        }
    }
    if (const YAML::Node seq = n["seq"]) {
        for (std::size_t i = 0; i < seq.size(); ++i) {
            Attr a = defineAttr(t, seq[i], key + QStringLiteral("/seq/%1").arg(i), false);
            a.id = t->slotNames[int(i)];
            t->seq.push_back(std::move(a));
        }
    }
    if (const YAML::Node inst = n["instances"]) {
        for (auto it = inst.begin(); it != inst.end(); ++it) {
            const QString k = key + QStringLiteral("/instances/") + str(it->first);
            Attr a = defineAttr(t, it->second, k, true);
            a.id = str(it->first);
            t->instances.push_back(std::move(a));
        }
    }
}

QByteArray Loader::contents(const YAML::Node &n, const QString &key)
{
    QByteArray out;
    const auto one = [&](const YAML::Node &item) {
        if (!item.IsScalar())
            fail(item, key, QStringLiteral("contents is a string or a list of bytes"));
        QString error;
        const QString text = str(item);
        const Expr e = compileExpr(text, constantScope(), &error);
        if (e && e->op == Node::Literal && e->value.isInteger() && e->value.toInt() >= 0
            && e->value.toInt() < 256)
            out += char(e->value.toInt());
        else if (item.Tag() == "!" || !e || e->op != Node::Literal || !e->value.isInteger())
            out += text.toUtf8();
        else
            fail(item, key, QStringLiteral("'%1' is not a byte").arg(text));
    };
    if (n.IsSequence()) {
        for (std::size_t i = 0; i < n.size(); ++i)
            one(n[i]);
    } else if (n.IsScalar()) {
        // A plain scalar is a string, quoted or not.
        out += str(n).toUtf8();
    } else {
        fail(n, key, QStringLiteral("contents is a string or a list of bytes"));
    }
    return out;
}

TypeRef Loader::typeName(TypeDef *t, const YAML::Node &n, const QString &key, const QString &name)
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
            fail(n, key, QStringLiteral("bit fields are 1 to 64 bits wide"));
    } else if (name == QLatin1String("str")) {
        r.kind = TypeRef::Str;
    } else if (name == QLatin1String("strz")) {
        r.kind = TypeRef::Strz;
    } else if (name == QLatin1String("bytes")) {
        r.kind = TypeRef::Bytes;
    } else if (auto m = user.match(name); m.hasMatch()) {
        r.kind = TypeRef::User;
        r.user = findType(t, m.captured(1));
        if (!r.user)
            fail(n, key, QStringLiteral("unknown type '%1'").arg(m.captured(1)));
        const QStringList args = m.captured(3).isEmpty() ? QStringList() : splitArgs(m.captured(4));
        for (const QString &a : args)
            r.args.push_back(exprText(t, n, key, a));
        if (r.args.size() != r.user->params.size())
            fail(n, key,
                 QStringLiteral("'%1' takes %2 arguments, not %3")
                     .arg(m.captured(1))
                     .arg(r.user->params.size())
                     .arg(r.args.size()));
    } else {
        fail(n, key, QStringLiteral("unknown type '%1'").arg(name));
    }
    if ((r.kind == TypeRef::UInt || r.kind == TypeRef::SInt || r.kind == TypeRef::Float)
        && r.width > 1 && r.endian == Endian::Unset && t->endian == Endian::Unset && !t->endianOn) {
        bool known = false;
        for (const TypeDef *o = t->outer; o && !known; o = o->outer)
            known = o->endianOn || o->endian != Endian::Unset;
        if (!known)
            fail(n, key,
                 QStringLiteral("'%1' needs a byte order (meta/endian or %1le, %1be)").arg(name));
    }
    return r;
}

TypeRef Loader::typeRef(TypeDef *t, const YAML::Node &n, const QString &key)
{
    if (n.IsScalar())
        return typeName(t, n, key, str(n).trimmed());
    if (!n.IsMap() || !n["switch-on"] || !n["cases"] || !n["cases"].IsMap())
        fail(n, key, QStringLiteral("a type is a name or a map with switch-on and cases"));
    TypeRef r;
    r.kind = TypeRef::Switch;
    r.on = expr(t, n["switch-on"], key + QStringLiteral("/switch-on"));
    for (auto it = n["cases"].begin(); it != n["cases"].end(); ++it) {
        const QString caseText = str(it->first);
        const QString k = key + QStringLiteral("/cases/") + caseText;
        if (!it->second.IsScalar())
            fail(it->second, k, QStringLiteral("a case is a type name"));
        TypeRef c = typeName(t, it->second, k, str(it->second).trimmed());
        if (caseText == QLatin1String("_"))
            r.otherwise = std::make_shared<TypeRef>(std::move(c));
        else
            r.cases.emplace_back(exprText(t, it->first, k, caseText), std::move(c));
    }
    return r;
}

Attr Loader::defineAttr(TypeDef *t, const YAML::Node &n, const QString &key, bool instance)
{
    if (!n.IsMap())
        fail(n, key, QStringLiteral("a field is a map of keys"));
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
        fail(it->first, key + u'/' + k, QStringLiteral("unknown key '%1'").arg(k));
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
            fail(v, sub(name), QStringLiteral("is true or false"));
        return s == QLatin1String("true");
    };
    const auto byte = [&](const char *name) {
        const YAML::Node v = n[name];
        if (!v)
            return -1;
        const Expr e = expr(t, v, sub(name));
        if (e->op != Node::Literal || !e->value.isInteger() || e->value.toInt() < 0
            || e->value.toInt() > 255)
            fail(v, sub(name), QStringLiteral("is a byte value, 0 to 255"));
        return int(e->value.toInt());
    };
    if (instance && n["value"]) {
        a.value = expr(t, n["value"], sub("value"));
        for (const char *k : {"type", "size", "size-eos", "pos", "io", "contents", "repeat"}) {
            if (n[k])
                fail(n[k], sub(k), QStringLiteral("a value instance reads nothing"));
        }
    }
    if (instance && n["pos"])
        a.pos = expr(t, n["pos"], sub("pos"));
    if (instance && n["io"])
        a.io = expr(t, n["io"], sub("io"));
    if (const YAML::Node type = n["type"]) {
        a.type = typeRef(t, type, sub("type"));
        a.hasType = true;
    }
    if (const YAML::Node c = n["contents"]) {
        if (a.hasType)
            fail(c, sub("contents"), QStringLiteral("contents takes no type"));
        a.hasContents = true;
        a.contents = contents(c, sub("contents"));
    }
    if (n["size"])
        a.size = expr(t, n["size"], sub("size"));
    a.sizeEos = flag("size-eos", false);
    if (a.size && a.sizeEos)
        fail(n, key, QStringLiteral("size and size-eos exclude each other"));
    a.terminator = byte("terminator");
    a.padRight = byte("pad-right");
    a.include = flag("include", false);
    a.consume = flag("consume", true);
    a.eosError = flag("eos-error", true);
    if (a.type.kind == TypeRef::Strz && a.terminator < 0)
        a.terminator = 0;
    if (a.type.kind == TypeRef::Str || a.type.kind == TypeRef::Strz) {
        std::optional<QStringConverter::Encoding> enc = t->encoding;
        if (const YAML::Node e = n["encoding"]) {
            enc = encodingOf(str(e));
            if (!enc)
                fail(e, sub("encoding"), QStringLiteral("unsupported encoding '%1'").arg(str(e)));
        }
        if (!enc)
            fail(n, key, QStringLiteral("a string needs an encoding (encoding or meta/encoding)"));
        a.encoding = *enc;
    }
    const bool readsBytes = a.type.kind == TypeRef::Bytes || a.type.kind == TypeRef::Str
        || a.type.kind == TypeRef::Strz || a.type.kind == TypeRef::Switch;
    if (!a.value && !a.hasContents
        && (!a.hasType || a.type.kind == TypeRef::Bytes || a.type.kind == TypeRef::Str) && !a.size
        && !a.sizeEos && a.terminator < 0)
        fail(n, key, QStringLiteral("needs a size (size, size-eos or terminator)"));
    if (!readsBytes && a.type.kind != TypeRef::User && (a.size || a.sizeEos) && a.hasType)
        fail(n, key, QStringLiteral("'size' applies to bytes, strings and user types"));
    if (const YAML::Node e = n["enum"]) {
        a.enumDef = findEnum(t, str(e).split(QStringLiteral("::")));
        if (!a.enumDef)
            fail(e, sub("enum"), QStringLiteral("unknown enum '%1'").arg(str(e)));
        if (!a.value && a.type.kind != TypeRef::UInt && a.type.kind != TypeRef::SInt
            && a.type.kind != TypeRef::Bits)
            fail(e, sub("enum"), QStringLiteral("an enum needs an integer type"));
    }
    if (const YAML::Node r = n["repeat"]) {
        const QString s = str(r);
        if (s == QLatin1String("eos")) {
            a.repeat = Attr::RepeatEos;
        } else if (s == QLatin1String("expr")) {
            a.repeat = Attr::RepeatExpr;
            if (!n["repeat-expr"])
                fail(r, sub("repeat"), QStringLiteral("repeat: expr needs repeat-expr"));
            a.repeatExpr = expr(t, n["repeat-expr"], sub("repeat-expr"));
        } else if (s == QLatin1String("until")) {
            a.repeat = Attr::RepeatUntil;
            if (!n["repeat-until"])
                fail(r, sub("repeat"), QStringLiteral("repeat: until needs repeat-until"));
            a.repeatExpr = expr(t, n["repeat-until"], sub("repeat-until"));
        } else {
            fail(r, sub("repeat"), QStringLiteral("repeat is eos, expr or until"));
        }
    }
    if (n["if"])
        a.ifExpr = expr(t, n["if"], sub("if"));
    if (const YAML::Node p = n["process"]) {
        static const QRegularExpression call(
            QStringLiteral("^([a-z_][a-z0-9_.]*)\\s*(\\((.*)\\))?$"));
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
            fail(p, sub("process"),
                 QStringLiteral("unknown process '%1'").arg(m.hasMatch() ? name : str(p)));
        if (a.process != Attr::Zlib) {
            if (m.captured(3).trimmed().isEmpty())
                fail(p, sub("process"), QStringLiteral("%1 needs an argument").arg(name));
            a.processArg = exprText(t, p, sub("process"), m.captured(3));
        }
    }
    if (const YAML::Node v = n["valid"]) {
        const QString k = sub("valid");
        if (v.IsScalar()) {
            a.validEq = expr(t, v, k);
        } else if (v.IsMap()) {
            for (auto it = v.begin(); it != v.end(); ++it) {
                const QString vk = str(it->first);
                if (vk == QLatin1String("eq"))
                    a.validEq = expr(t, it->second, k + QStringLiteral("/eq"));
                else if (vk == QLatin1String("min"))
                    a.validMin = expr(t, it->second, k + QStringLiteral("/min"));
                else if (vk == QLatin1String("max"))
                    a.validMax = expr(t, it->second, k + QStringLiteral("/max"));
                else if (vk == QLatin1String("expr"))
                    a.validExpr = expr(t, it->second, k + QStringLiteral("/expr"));
                else if (vk == QLatin1String("any-of") && it->second.IsSequence()) {
                    for (std::size_t i = 0; i < it->second.size(); ++i)
                        a.validAnyOf.push_back(
                            expr(t, it->second[i], k + QStringLiteral("/any-of/%1").arg(i)));
                } else if (vk == QLatin1String("in-enum") && a.enumDef) {
                    a.validInEnum = true;
                } else {
                    fail(it->first, k + u'/' + vk, QStringLiteral("unknown key '%1'").arg(vk));
                }
            }
        } else {
            fail(v, k, QStringLiteral("valid is a value or a map"));
        }
    }
    return a;
}

} // namespace Mission
