// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a description from a file or from text.
#include "mission.h"

#include "description.h"
#include "loader.h"

#include <QFile>

namespace Mission {

Description::Description() = default;
Description::~Description() = default;

const QString &Description::id() const
{
    return m_root->name;
}

std::shared_ptr<const Description> Description::fromYaml(const QByteArray &yaml,
                                                         const QString &path, LoadError *error)
{
    std::shared_ptr<Description> d(new Description);
    Loader loader(d.get());
    if (!loader.run(yaml, path, error))
        return nullptr;
    return d;
}

std::shared_ptr<const Description> Description::load(const QString &path, LoadError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = LoadError {path, 0, QStringLiteral("/"), file.errorString()};
        return nullptr;
    }
    return fromYaml(file.readAll(), path, error);
}

} // namespace Mission
