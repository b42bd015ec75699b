// SPDX-License-Identifier: GPL-3.0-or-later
// The frames table's decoded columns, taken from the CSV writer's.
#include "archivecolumns.h"

#include "framewriters.h"

namespace ArchiveColumns {

QByteArrayList frameColumns()
{
    // The CSV's columns without those of the reception (index, input, reception_utc).
    return CsvWriter::columns().mid(3);
}

Type type(const QByteArray &name)
{
    if (name.endsWith("_callsign") || name.endsWith("_utc") || name == "repeater_path"
        || name == "frame_type" || name == "status")
        return Type::Text;
    if (name.endsWith("_ssid"))
        return Type::Integer;
    if (name.endsWith("_unix"))
        return Type::BigInteger;
    if (name == "frame_hex")
        return Type::Blob;
    return Type::Real;
}

QByteArrayList seriesColumns()
{
    QByteArrayList names;
    for (const QByteArray &name : frameColumns()) {
        const Type kind = type(name);
        if (kind == Type::Real || kind == Type::BigInteger)
            names << name;
    }
    return names;
}

} // namespace ArchiveColumns
