// SPDX-License-Identifier: GPL-3.0-or-later
// What quendal-decode's JSON lines say of the frames a mission decoded.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace fixtures {

// Each mission frame's fields (those without a value left out), by its frame_hex; the
// board's lines are passed over.
inline QMap<QByteArray, QJsonObject> missionFields(const QByteArray &jsonl,
                                                   int *lineCount = nullptr)
{
    QMap<QByteArray, QJsonObject> written;
    int count = 0;
    for (const QByteArray &line : jsonl.split('\n')) {
        if (line.isEmpty())
            continue;
        ++count;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.contains(QLatin1String("mission")))
            continue;
        QJsonObject fields = o.value(QLatin1String("fields")).toObject();
        for (const QString &key : fields.keys()) {
            if (fields.value(key).isNull())
                fields.remove(key);
        }
        written.insert(o.value(QLatin1String("frame_hex")).toString().toLatin1(), fields);
    }
    if (lineCount)
        *lineCount = count;
    return written;
}

} // namespace fixtures
