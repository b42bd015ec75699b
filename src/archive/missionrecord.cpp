// SPDX-License-Identifier: GPL-3.0-or-later
#include "missionrecord.h"

#include "archivemissions.h"
#include "missionframe.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// The first field of a serialized record: a later layout gets another.
constexpr quint8 recordLayout = 1;
} // namespace

QByteArray MissionRecord::serialized() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << recordLayout << identity->name << identity->fileHash << identity->satellite
        << qint32(identity->norad) << identity->fieldsJson << values << error;
    return bytes;
}

bool MissionRecord::deserialize(const QByteArray &bytes, MissionRecord *record)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 layout = 0;
    auto identity = std::make_shared<MissionIdentity>();
    qint32 norad = 0;
    in >> layout;
    if (layout != recordLayout)
        return false;
    in >> identity->name >> identity->fileHash >> identity->satellite >> norad
        >> identity->fieldsJson >> record->values >> record->error;
    if (in.status() != QDataStream::Ok || identity->name.isEmpty())
        return false;
    identity->norad = norad;
    record->identity = std::move(identity);
    return true;
}

std::shared_ptr<const MissionRecord> MissionRecords::make(const MissionFrame &parsed)
{
    auto &identity = m_identities[parsed.mission];
    if (!identity) {
        auto made = std::make_shared<MissionIdentity>();
        made->name = parsed.mission->name();
        made->fileHash = parsed.mission->description().fileHash();
        made->satellite = parsed.mission->satellite();
        made->norad = parsed.mission->norad();
        made->fieldsJson = ArchiveMissions::fieldsJson(*parsed.mission);
        identity = std::move(made);
    }
    auto record = std::make_shared<MissionRecord>();
    record->identity = identity;
    record->values = ArchiveMissions::valuesJson(parsed);
    record->error = parsed.error;
    return record;
}
