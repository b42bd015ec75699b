// SPDX-License-Identifier: GPL-3.0-or-later
// The frames table's decoded columns and their SQL kinds, read from the field catalogue.
#include "archivecolumns.h"

#include "fieldcatalogue.h"

namespace ArchiveColumns {

QByteArrayList frameColumns()
{
    // The catalogue's fields without those of the reception (index, input, reception_utc).
    QByteArrayList names;
    for (const Field &field : fieldCatalogue()) {
        if (field.group != FieldGroup::Reception)
            names << field.name;
    }
    return names;
}

Type type(const QByteArray &name)
{
    const Field *field = findField(name);
    if (!field)
        return Type::Text;
    switch (field->kind) {
    case FieldKind::Text:
        return Type::Text;
    case FieldKind::Integer:
        // A UNIX time needs 32 bits unsigned: BIGINT in PostgreSQL.
        return field->integerBits > 31 ? Type::BigInteger : Type::Integer;
    case FieldKind::Real:
        return Type::Real;
    case FieldKind::Bytes:
        return Type::Blob;
    }
    return Type::Text;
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
