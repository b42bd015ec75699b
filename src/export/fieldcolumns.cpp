// SPDX-License-Identifier: GPL-3.0-or-later
// The columns of the table outputs from a list of field records.
#include "fieldcolumns.h"

#include "csvcells.h"


namespace FieldColumns {

void appendCsvHeader(OutputBuffer &out, const QList<const Field *> &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(',');
        CsvCells::appendCsv(out, fields.at(i)->name);
    }
    out.append("\r\n");
}

QByteArrayList jsonLeads(const QList<const Field *> &fields)
{
    // A key quoted as the values are: a mission's field may be named anything.
    const auto key = [](QByteArray &lead, const QByteArray &name) {
        CsvCells::appendJsonString(lead, name);
    };
    QByteArrayList list;
    QByteArrayList open; // the objects open around the previous value
    QByteArray lead = "{";
    bool comma = false;
    for (const Field *field : fields) {
        const QByteArrayList parents = field->jsonPath.mid(0, field->jsonPath.size() - 1);
        qsizetype common = 0;
        while (common < open.size() && common < parents.size()
               && open.at(common) == parents.at(common))
            ++common;
        for (qsizetype k = open.size(); k > common; --k)
            lead += '}';
        open = open.mid(0, common);
        for (qsizetype k = common; k < parents.size(); ++k) {
            if (comma)
                lead += ',';
            key(lead, parents.at(k));
            lead += ":{";
            comma = false;
            open << parents.at(k);
        }
        if (comma)
            lead += ',';
        key(lead, field->jsonPath.last());
        lead += ':';
        list << lead;
        lead.clear();
        comma = true;
    }
    for (qsizetype k = open.size(); k > 0; --k)
        lead += '}';
    list << lead + "}\n";
    return list;
}

QList<const Field *> catalogue()
{
    QList<const Field *> list;
    for (const Field &field : fieldCatalogue())
        list << &field;
    return list;
}

} // namespace FieldColumns
