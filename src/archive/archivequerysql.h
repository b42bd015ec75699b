// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL of the archive's reads: the columns of a reception read back, a query's WHERE
// clause with its bound values, and the ORDER BY of a sorted page, for SQLite or PostgreSQL
// and the archive's layout.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct ArchiveQuery;
enum class ArchiveSort;

class ArchiveQuerySql
{
public:
    // `receptionTexts`: receptions keep their own text where it differs from their
    // frame's (layout version 8 on). `missionValues`: the values of the frames missions
    // decoded are kept (layout version 10 on).
    ArchiveQuerySql(bool postgres, bool receptionTexts, bool missionValues);

    // Which frames of a callsign filter a clause lets through: those it names as source or
    // destination, or one of two disjoint parts of them (see ArchiveReader::count()).
    enum class CallsignPart { Either, Source, DestinationOnly };
    // " WHERE ..." (or empty) with its values appended to `values`; without `filters`,
    // only the terms on receptions (times, station, ids).
    QString where(const ArchiveQuery &query, bool filters, QList<QVariant> *values,
                  CallsignPart part = CallsignPart::Either) const;
    // " ORDER BY ..." of the station's table's column `by`, total.
    QString order(ArchiveSort by, bool descending) const;
    // "SELECT ... FROM receptions r JOIN frames f ...": what fills an ArchivedFrame.
    QString readColumns() const;

private:
    bool m_postgres;
    bool m_receptionTexts;
    bool m_missionValues;
};
