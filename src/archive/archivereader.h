// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's reads: receptions in reception order, pages (by offset, or newest first from
// a key), counts and one measurement over time, over an open Qt SQL connection.
#pragma once

#include "archiveactivity.h"
#include "archivequerysql.h"
#include "callsignpattern.h"
#include "decodedframe.h"

#include <QByteArrayList>
#include <QList>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which receptions a read returns. Without since/until, receptions without a reception
// time are included; with either, only timed ones within the bounds (both inclusive).
struct ArchiveQuery
{
    std::optional<qint64> sinceMs;
    std::optional<qint64> untilMs;
    QString station; // empty: every station
    // Only receptions up to this id: what a reader knows to be committed, so that what
    // comes after is known to be outside the read.
    std::optional<qint64> upToId;
    // page() and count() only:
    // The source or destination station, as CallsignPattern reads it.
    QString callsign;
    // "ok": no status word; otherwise a status word the reception shows. A frame a mission
    // decoded has its parse's instead: "ok", or "parse-error" where the parse failed.
    QString status;
    // Frames whose source is one of these (callsign in upper case, SSID; -1: any SSID), or
    // with sourcesExcluded those whose source is none of them: a satellite's frames, or
    // those no satellite claims. Empty: every source.
    QList<QPair<QString, int>> sources;
    bool sourcesExcluded = false;
    // sortedPage() on SQLite: the filter selects many receptions, so a page walks the
    // order's index and skips what the filter leaves out, rather than sorting every
    // reception the filter's indexes find (SQLite keeps no statistics to choose).
    bool manyRows = false;

    // Whether a filter reads the frame's row (its callsigns or status).
    bool readsFrames() const
    {
        return !callsign.isEmpty() || !status.isEmpty() || !sources.isEmpty();
    }
};

// The orders a page of receptions can be read in: a column of the station's table.
// Each is total: equal values go by the frame's id, then the reception's.
enum class ArchiveSort { ReceptionTime, Station, Source, Destination, Path, Type, TmTime, Status };

// One reception read back: the frame as its reader handed it on (decodeFrame gives the
// same DecodedFrame as when it was received), with where it came from.
struct ArchivedFrame
{
    RawFrame raw;
    QString station;
    QString input;
    qint64 position = 0; // the frame's position in its input, from 1
    qint64 receptionId = 0;
};

// Where a newest-first page goes on from: the last reception of the page before.
struct ArchiveKey
{
    bool timed = false; // it has a reception time
    qint64 receptionMs = 0;
    qint64 receptionId = 0;
};

// An inclusive range of reception ids.
struct ArchiveIdRange
{
    qint64 first = 0;
    qint64 last = 0;
};

struct ArchivePoint
{
    qint64 receptionMs;
    double value; // NaN where the column is NULL
};

// Several measurements over time, as a plot asks for them: each timed reception's values
// when they are few, otherwise each time slice's smallest and largest value per column.
struct ArchiveSeries
{
    QList<qint64> times; // not decimated: every timed reception, oldest first
    QList<QList<double>> values; // per column, as long as times; NaN where NULL
    bool decimated = false;
    // Decimated: per column, the points to draw in time order (two a slice at most:
    // the smallest and the largest value, at the slice's first and last reception).
    QList<QList<QPointF>> points;
    qint64 firstMs = 0; // the first and last reception time selected
    qint64 lastMs = 0;
};

class QSqlQuery;

class ArchiveReader
{
public:
    // `shown`: the archive as messages name it. `receptionTexts`: its receptions keep their
    // own text where it differs from their frame's (layout version 8 on).
    // `plotHours`: it keeps plot_hours (layout version 11 on). `missionValues`: it keeps the
    // values of the frames missions decoded (layout version 10 on).
    ArchiveReader(const QSqlDatabase &db, bool postgres, const QString &shown,
                  bool receptionTexts = true, bool plotHours = false, bool missionValues = true);

    bool read(const ArchiveQuery &query, const std::function<bool(const ArchivedFrame &)> &each,
              QString *error);
    qint64 count(const ArchiveQuery &query, QString *error);
    QList<ArchivedFrame> page(const ArchiveQuery &query, qint64 offset, int limit, QString *error);
    QList<ArchivedFrame> newestPage(const ArchiveQuery &query,
                                    const std::optional<ArchiveKey> &after, int limit,
                                    QString *error);
    qint64 quickCount(const ArchiveQuery &query, QString *error);
    QList<ArchivedFrame> sortedPage(const ArchiveQuery &query, ArchiveSort by, bool descending,
                                    qint64 offset, int limit, QString *error);
    QList<ArchivePoint> series(const ArchiveQuery &query, const QByteArray &column, QString *error);
    // The highest reception id; 0 for none, -1 on error.
    qint64 highestReception(QString *error);
    // See Archive::missingReceptionIds().
    QList<qint64> missingReceptionIds(qint64 above, qint64 upTo, QString *error);
    // Up to `limit` receptions with an id above `above` or in one of `ranges`, by id.
    QList<ArchivedFrame> receptionsById(qint64 above, const QList<ArchiveIdRange> &ranges,
                                        int limit, QString *error);
    // The columns' values (each one of seriesColumns()), read in one query: every
    // reception's if there are no more than 2 * `buckets`, else decimated by the database
    // into `buckets` equal time slices, so that a year of frames comes back as a few
    // thousand rows. Unfiltered, with slices of at least minHoursPerSlice hours (layout 11
    // on), the slices are made of plot_hours' rows: each hour whole in the slice of its first
    // reception, so that each hour's least and greatest values are drawn.
    ArchiveSeries plotSeries(const ArchiveQuery &query, const QByteArrayList &columns, int buckets,
                             QString *error);
    static constexpr qint64 hourMs = 3600 * 1000;
    static constexpr int minHoursPerSlice = 2;

private:
    QString failure(const QString &reason) const;
    // plotSeries() from plot_hours: `read` false where the span is too short for it (then
    // read frame by frame); false on error.
    bool hourSeries(const QByteArrayList &columns, int buckets, ArchiveSeries *series, bool *read,
                    QString *error);
    // A read query prepared, bound and run; false with `error` ("cannot read ...").
    bool runRead(QSqlQuery &query, const QString &sql, const QList<QVariant> &values,
                 QString *error) const;
    qint64 countRows(const QString &from, const ArchiveQuery &request, bool withFrames,
                     QString *error);

    QSqlDatabase m_db;
    bool m_postgres;
    QString m_shown;
    bool m_plotHours = false;
    ArchiveQuerySql m_sql;
};
