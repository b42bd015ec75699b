// SPDX-License-Identifier: GPL-3.0-or-later
// What reading a description's YAML needs in several places: node text and lines, the
// failure that stops a load, names, encodings, argument lists.
#pragma once

#include "expr.h"

#include <yaml-cpp/yaml.h>

#include <optional>

namespace Mission {

struct LoadFailure
{
    int line;
    QString key;
    QString message;
};

[[noreturn]] void loadFail(const YAML::Node &n, const QString &key, const QString &message);
QString str(const YAML::Node &n);
int lineOf(const YAML::Node &n);
bool isIdentifier(const QString &s);
// Where only literals mean anything: enum values, contents.
const ExprScope &constantScope();
// The arguments of `name(a, b)`, split at the commas outside brackets and quotes.
QStringList splitArgs(const QString &s);

} // namespace Mission
