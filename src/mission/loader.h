// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a .ksy (YAML) and the files it imports into a Description, every name and
// expression resolved and every mistake reported with its file, line and key.
#pragma once

#include "description.h"
#include "mission.h"

#include <yaml-cpp/yaml.h>

namespace Mission {

class Loader
{
public:
    explicit Loader(Description *d) : m_d(d) { }
    bool run(const QByteArray &yaml, const QString &path, LoadError *error);

    // For the fields' reader: expressions compiled where they are written, and names.
    Expr expr(TypeDef *t, const YAML::Node &n, const QString &key);
    Expr exprText(TypeDef *t, const YAML::Node &n, const QString &key, const QString &text);
    const TypeDef *findType(const TypeDef *scope, const QString &path) const;
    const EnumDef *findEnum(const TypeDef *scope, QStringList path) const;

private:
    [[noreturn]] void fail(const YAML::Node &n, const QString &key, const QString &message) const;

    FileDef *loadFile(const QByteArray &yaml, const QString &path, int depth);
    void declareType(TypeDef *t, const YAML::Node &n, const QString &key);
    void declareEnums(TypeDef *t, const YAML::Node &n, const QString &key);
    void defineType(TypeDef *t);
    void defineMeta(TypeDef *t, const YAML::Node &meta, const QString &key);
    ExprScope scope(TypeDef *t);
    int nameNumber(const QString &name);
    void numberSlots(TypeDef *t);

    Description *m_d;
    QString m_file; // the file being read, for messages
    QHash<QString, FileDef *> m_byPath;
    struct Pending
    {
        TypeDef *type;
        YAML::Node node;
        QString key;
        QString file;
    };
    std::vector<Pending> m_pending;
    QHash<QString, int> m_names;
};

} // namespace Mission
