// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded columns of the archive's frames table and their SQL kinds: the one place the
// archive's writers, its statements and its reads learn them from.
#pragma once

#include <QByteArrayList>

namespace ArchiveColumns {

enum class Type { Text, Integer, BigInteger, Real, Blob };

// The field catalogue's columns from destination_callsign to frame_hex, in table order.
QByteArrayList frameColumns();
Type type(const QByteArray &name);
// The numeric columns: the measurements and the times.
QByteArrayList seriesColumns();

} // namespace ArchiveColumns
