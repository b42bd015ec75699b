// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a mission: its description, its field lines and its metadata.
#include "missionfile.h"

#include "description.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <yaml-cpp/yaml.h>

namespace Mission {

namespace {

// Nested types deeper than this are listed as one leaf: a type that contains itself
// would otherwise never end.
constexpr int maxLeafDepth = 16;

// The 1-based line of the first line holding `needle` at or after *from (moved past it),
// 0 if none.
int lineOf(const QByteArray &yaml, const QByteArray &needle, qsizetype *from)
{
    const qsizetype at = yaml.indexOf(needle, *from);
    if (at < 0)
        return 0;
    *from = at + needle.size();
    return int(yaml.left(at).count('\n')) + 1;
}

struct LeafWalk
{
    std::vector<QString> paths;
    QSet<QString> seen;
    std::vector<const TypeDef *> stack;

    void add(const QString &path)
    {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.push_back(path);
        }
    }

    // The user types a field holds (a switch's cases), and whether it may hold anything
    // else (a leaf of its own).
    static void typesOf(const TypeRef &ref, std::vector<const TypeDef *> &types, bool *leaf)
    {
        if (ref.kind == TypeRef::User && ref.user) {
            types.push_back(ref.user);
        } else if (ref.kind == TypeRef::Switch) {
            for (const auto &[on, caseRef] : ref.cases)
                typesOf(caseRef, types, leaf);
            if (ref.otherwise)
                typesOf(*ref.otherwise, types, leaf);
            else
                *leaf = true; // no case taken: the bytes, if it has a size
        } else {
            *leaf = true;
        }
    }

    void walk(const TypeDef *t, const QString &prefix)
    {
        stack.push_back(t);
        for (int i = 0; i < t->slotNames.size(); ++i) {
            const std::size_t seqSize = t->seq.size();
            const Attr &a = std::size_t(i) < seqSize ? t->seq[std::size_t(i)]
                                                     : t->instances[std::size_t(i) - seqSize];
            const QString path
                = prefix.isEmpty() ? t->slotNames[i] : prefix + u'.' + t->slotNames[i];
            std::vector<const TypeDef *> types;
            bool leaf = false;
            if (a.hasType && a.repeat == Attr::NoRepeat)
                typesOf(a.type, types, &leaf);
            else
                leaf = true;
            for (const TypeDef *child : types) {
                if (int(stack.size()) >= maxLeafDepth
                    || std::find(stack.begin(), stack.end(), child) != stack.end())
                    leaf = true;
                else
                    walk(child, path);
            }
            if (leaf)
                add(path);
        }
        stack.pop_back();
    }
};

// The record of a field line, its path not yet compiled.
MissionField field(const QString &name, const QString &path, const QString &unit,
                   const QString &displayName)
{
    MissionField f;
    f.name = name.toUtf8();
    f.unit = unit.toUtf8();
    f.displayName = displayName;
    f.group = FieldGroup::Mission;
    f.origin = FieldOrigin::MissionValue;
    f.jsonPath = {"fields", f.name};
    f.path = path;
    return f;
}

} // namespace

std::shared_ptr<const Mission> Mission::load(const QString &path, LoadError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = LoadError {path, 0, QStringLiteral("/"), file.errorString()};
        return nullptr;
    }
    return fromYaml(file.readAll(), path, error);
}

std::shared_ptr<const Mission> Mission::fromYaml(const QByteArray &yaml, const QString &path,
                                                 LoadError *error)
{
    LoadError ignored;
    if (!error)
        error = &ignored;
    std::shared_ptr<Mission> m(new Mission);
    m->m_description = Description::fromYaml(yaml, path, error);
    if (!m->m_description)
        return nullptr;
    m->m_path = path;
    m->m_name = QFileInfo(path).fileName();
    if (m->m_name.endsWith(QLatin1String(".ksy")))
        m->m_name.chop(4);
    if (!m->readMeta(yaml, error) || !m->readFields(yaml, error))
        return nullptr;
    return m;
}

bool Mission::readMeta(const QByteArray &yaml, LoadError *error)
{
    // The description loaded, so the text is YAML with a mapping at its top; yaml-cpp
    // throws all the same on what it does not expect.
    YAML::Node root;
    try {
        root = YAML::Load(yaml.toStdString());
    } catch (const YAML::Exception &e) {
        *error = LoadError {m_path, int(e.mark.line) + 1, QStringLiteral("/meta"),
                            QString::fromStdString(e.msg)};
        return false;
    }
    if (!root.IsMap())
        return true;
    const YAML::Node meta = std::as_const(root)["meta"];
    if (!meta.IsMap())
        return true;
    const auto fail = [&](const YAML::Node &node, const char *key, const QString &message) {
        *error = LoadError {m_path, node.Mark().line + 1,
                            QStringLiteral("/meta/") + QLatin1String(key), message};
        return false;
    };
    if (const YAML::Node n = meta["-satellite"]) {
        if (!n.IsScalar())
            return fail(n, "-satellite", QStringLiteral("the satellite's name is a text"));
        m_satellite = QString::fromStdString(n.Scalar());
    }
    if (const YAML::Node n = meta["-norad"]) {
        bool ok = false;
        if (n.IsScalar())
            m_norad = QString::fromStdString(n.Scalar()).toInt(&ok);
        if (!ok || m_norad <= 0)
            return fail(n, "-norad",
                        QStringLiteral("a NORAD catalogue number is a positive integer"));
    }
    if (const YAML::Node n = meta["-callsigns"]) {
        static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]{1,6}(-[0-9]{1,2})?$"));
        QStringList list;
        if (n.IsScalar()) {
            list << QString::fromStdString(n.Scalar());
        } else if (n.IsSequence()) {
            for (const YAML::Node &item : n) {
                if (!item.IsScalar())
                    return fail(item, "-callsigns", QStringLiteral("a callsign is a text"));
                list << QString::fromStdString(item.Scalar());
            }
        } else {
            return fail(n, "-callsigns", QStringLiteral("a callsign or a list of them"));
        }
        for (const QString &call : std::as_const(list)) {
            const QString upper = call.trimmed().toUpper();
            const QRegularExpressionMatch match = valid.match(upper);
            if (!match.hasMatch()
                || (match.capturedLength(1) > 0
                    && upper.mid(match.capturedStart(1) + 1).toInt() > 15))
                return fail(n, "-callsigns",
                            QStringLiteral("'%1' is not a callsign (CALL or CALL-SSID, SSID "
                                           "0 to 15)")
                                .arg(call));
            m_callsigns << upper;
        }
    }
    return true;
}

bool Mission::readFields(const QByteArray &yaml, LoadError *error)
{
    // ":field NAME: PATH [UNIT] Display name", anywhere in the top-level doc.
    static const QRegularExpression line(QStringLiteral(
        R"(^\s*:field\s+([^:\s][^:]*?)\s*:\s*(\S+)(?:\s+\[([^\]]*)\])?\s*(.*?)\s*$)"));
    QSet<QString> names;
    qsizetype searched = 0; // the field lines are found in the text in their order
    for (const QString &text : m_description->doc().split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        MissionField f = field(name, m.captured(2), m.captured(3).trimmed(),
                               m.captured(4).isEmpty() ? name : m.captured(4));
        const int at = lineOf(yaml, (QStringLiteral(":field ") + name).toUtf8(), &searched);
        QString message;
        if (names.contains(name))
            message = QStringLiteral("the field '%1' is listed twice").arg(name);
        else if (!f.compiled.compile(f.path, *m_description, &message))
            message = QStringLiteral("field '%1': %2").arg(name, message);
        if (!message.isEmpty()) {
            *error = LoadError {m_path, at, QStringLiteral("/doc"), message};
            return false;
        }
        names.insert(name);
        m_fields.push_back(std::move(f));
    }
    if (!m_fields.empty())
        return true;
    LeafWalk walk;
    walk.walk(&m_description->root(), QString());
    for (const QString &path : walk.paths) {
        MissionField f = field(path, path, QString(), path);
        QString message;
        // Every step is a field of a type: compiling cannot fail.
        f.compiled.compile(path, *m_description, &message);
        m_fields.push_back(std::move(f));
    }
    return true;
}

bool Mission::claims(QStringView callsign, int ssid) const
{
    for (const QString &call : m_callsigns) {
        const qsizetype dash = call.indexOf(u'-');
        if (dash < 0 ? callsign.compare(call, Qt::CaseInsensitive) == 0
                     : callsign.compare(QStringView(call).left(dash), Qt::CaseInsensitive) == 0
                    && QStringView(call).mid(dash + 1).toInt() == ssid)
            return true;
    }
    return false;
}

Value Mission::parse(QByteArrayView ax25) const
{
    return ::Mission::parse(*m_description, ax25);
}

std::vector<Value> Mission::values(const Value &tree) const
{
    std::vector<Value> list;
    list.reserve(m_fields.size());
    for (const MissionField &f : m_fields)
        list.push_back(f.compiled.evaluate(tree));
    return list;
}

bool ax25Source(QByteArrayView ax25, QString *callsign, int *ssid)
{
    if (ax25.size() < 14)
        return false;
    QString call;
    for (int i = 7; i < 13; ++i) {
        const char c = char(quint8(ax25[i]) >> 1);
        if (c != ' ')
            call += QLatin1Char(c);
    }
    *callsign = call.trimmed();
    *ssid = (quint8(ax25[13]) >> 1) & 0x0f;
    return true;
}

} // namespace Mission
