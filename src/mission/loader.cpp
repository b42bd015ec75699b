// SPDX-License-Identifier: GPL-3.0-or-later
// Loading in two passes: first every file's types, enums and field names (so that any
// expression may name any of them), then every field and instance with its expressions.
#include "loader.h"

#include "fieldreader.h"
#include "loadsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Mission {
namespace {

constexpr int maxImports = 64;
const TypeDef primitivePlaceholder {};

} // namespace

QString LoadError::text() const
{
    return QStringLiteral("%1:%2: %3: %4").arg(file).arg(line).arg(key, message);
}

void Loader::fail(const YAML::Node &n, const QString &key, const QString &message) const
{
    loadFail(n, key, message);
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
    } catch (const LoadFailure &f) {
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
        throw LoadFailure {0, QStringLiteral("/meta/imports"), QStringLiteral("too many imports")};
    YAML::Node top;
    try {
        top = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception &e) {
        throw LoadFailure {e.mark.line >= 0 ? e.mark.line + 1 : 0, QStringLiteral("/"),
                           QString::fromStdString(e.msg)};
    }
    if (!top.IsMap())
        fail(top, QStringLiteral("/"), QStringLiteral("a description is a map of keys"));
    auto file = std::make_unique<FileDef>();
    FileDef *f = file.get();
    f->path = path;
    // A chain over the files as read: any change to any of them changes it.
    m_d->m_fileHash = QCryptographicHash::hash(
        m_d->m_fileHash + QCryptographicHash::hash(yaml, QCryptographicHash::Sha256),
        QCryptographicHash::Sha256);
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
        t->encoding = textEncoding(str(e));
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
            Attr a
                = FieldReader(*this).read(t, seq[i], key + QStringLiteral("/seq/%1").arg(i), false);
            a.id = t->slotNames[int(i)];
            t->seq.push_back(std::move(a));
        }
    }
    if (const YAML::Node inst = n["instances"]) {
        for (auto it = inst.begin(); it != inst.end(); ++it) {
            const QString k = key + QStringLiteral("/instances/") + str(it->first);
            Attr a = FieldReader(*this).read(t, it->second, k, true);
            a.id = str(it->first);
            t->instances.push_back(std::move(a));
        }
    }
}

} // namespace Mission
