// SPDX-License-Identifier: GPL-3.0-or-later
// One seq field or instance of a description: its keys checked, its type resolved, its
// expressions compiled in the type it belongs to.
#pragma once

#include "description.h"

#include <yaml-cpp/yaml.h>

namespace Mission {

class Loader;

class FieldReader
{
public:
    explicit FieldReader(Loader &loader) : m_loader(loader) { }
    Attr read(TypeDef *t, const YAML::Node &n, const QString &key, bool instance);

private:
    TypeRef typeRef(TypeDef *t, const YAML::Node &n, const QString &key);
    TypeRef typeName(TypeDef *t, const YAML::Node &n, const QString &key, const QString &name);
    QByteArray contents(const YAML::Node &n, const QString &key);
    void readValid(TypeDef *t, const YAML::Node &v, const QString &key, Attr &a);
    void readProcess(TypeDef *t, const YAML::Node &p, const QString &key, Attr &a);

    Loader &m_loader;
};

} // namespace Mission
