// SPDX-License-Identifier: GPL-3.0-or-later
// Finding missions in the data folders.
#include "missionfolders.h"

#include <QDir>
#include <QStandardPaths>

#include <map>

namespace MissionFolders {

QStringList folders()
{
    QStringList list;
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = QDir(data).filePath(QStringLiteral("quendal/missions"));
        if (!list.contains(folder))
            list << folder;
    }
    return list;
}

QString resolve(const QString &nameOrFile)
{
    if (nameOrFile.contains(u'/') || nameOrFile.endsWith(QLatin1String(".ksy")))
        return nameOrFile;
    for (const QString &folder : folders()) {
        const QString path = QDir(folder).filePath(nameOrFile + QLatin1String(".ksy"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QStringList installed()
{
    std::map<QString, QString> byName;
    for (const QString &folder : folders()) {
        const QDir dir(folder);
        for (const QFileInfo &file :
             dir.entryInfoList({QStringLiteral("*.ksy")}, QDir::Files | QDir::Readable, QDir::Name))
            byName.emplace(file.completeBaseName(), file.filePath());
    }
    QStringList paths;
    for (const auto &[name, path] : byName)
        paths << path;
    return paths;
}

std::vector<std::shared_ptr<const Mission::Mission>> loadInstalled(QStringList *errors)
{
    std::vector<std::shared_ptr<const Mission::Mission>> list;
    for (const QString &path : installed()) {
        Mission::LoadError error;
        if (auto mission = Mission::Mission::load(path, &error))
            list.push_back(std::move(mission));
        else
            *errors << error.text();
    }
    return list;
}

} // namespace MissionFolders
