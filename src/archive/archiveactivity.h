// SPDX-License-Identifier: GPL-3.0-or-later
// What the stations on an archive heard: who heard a frame, each station's receptions
// since a time and its current pass, the stations' names. Read over an open Qt SQL
// connection, on its thread.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSqlQuery;

// The receptions of one frame by one station.
struct ArchiveHearing
{
    QString station;
    std::optional<qint64> firstMs; // its first reception with a time, if any
    qint64 receptions = 0;
};

// What one station received since a time: how many receptions, the last one's time.
struct ArchiveActivity
{
    QString station;
    qint64 receptions = 0;
    qint64 lastMs = 0;
    // Of a current pass (currentPass()): the receptions of its last minute, newest first.
    QList<qint64> lastMinuteMs;
};

class ArchiveActivityReader
{
public:
    // `shown`: the archive as messages name it.
    ArchiveActivityReader(const QSqlDatabase &db, const QString &shown) : m_db(db), m_shown(shown)
    {
    }

    // The stations that heard the frame of reception `receptionId`, earliest first.
    QList<ArchiveHearing> hearings(qint64 receptionId, QString *error);
    // Per station, the receptions timed from `sinceMs` on, up to reception id `upToId`.
    QList<ArchiveActivity> activity(qint64 sinceMs, qint64 upToId, QString *error);
    // The stations that received anything, by name (an index step per station).
    QStringList stations(QString *error);
    // The current pass of `station` (empty: of every station together) up to reception id
    // `upToId`: the run of its newest timed receptions without a gap longer than `gapMs`,
    // how many and the last one's time (read newest first on the time index).
    ArchiveActivity currentPass(const QString &station, qint64 upToId, qint64 gapMs,
                                QString *error);

private:
    bool run(QSqlQuery &query, const QString &sql, const QList<QVariant> &values,
             QString *error) const;

    QSqlDatabase m_db;
    QString m_shown;
};
