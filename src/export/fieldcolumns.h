// SPDX-License-Identifier: GPL-3.0-or-later
// The columns of the table outputs from a list of field records, whatever the mission:
// the CSV's header row and what a JSON line writes before each value (its objects,
// opened and closed from the fields' JSON paths, and its key). The board's writers and
// the missions' take their columns from here, so both read one kind of field list.
#pragma once

#include "fieldcatalogue.h"
#include "outputbuffer.h"

#include <QByteArrayList>
#include <QList>

namespace FieldColumns {

// The header row: the fields' names, quoted where needed, then CRLF.
void appendCsvHeader(OutputBuffer &out, const QList<const Field *> &fields);
// For each field what a JSON line writes before its value, then one more: what follows
// the last value (the objects still open closed, "}" and LF).
QByteArrayList jsonLeads(const QList<const Field *> &fields);
// The catalogue's fields, in order.
QList<const Field *> catalogue();

} // namespace FieldColumns
