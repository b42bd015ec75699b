// SPDX-License-Identifier: GPL-3.0-or-later
#include "framecasemerge.h"

#include "archivesql.h"
#include "rowbuilder.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <vector>

namespace FrameCaseMerge {

namespace {

struct Rehashed
{
    qint64 id = 0;
    qint64 tmSeconds = 0;
    QByteArray hash; // the new one
    QByteArray text;
};

// Runs `sql` with `values` bound in order; false with `error`.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!query.prepare(sql)) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = ArchiveSql::errorText(query.lastError());
        return false;
    }
    return true;
}

// The receptions of frame `other` that the frame `keeper` already has (the same station's at
// the same time, or of the same capture at the same position): one reception each.
constexpr char duplicates[]
    = "SELECT o.id FROM receptions o JOIN receptions k ON k.frame_id = ? AND k.station = "
      "o.station AND ((o.reception_unix_ms IS NOT NULL AND k.reception_unix_ms = "
      "o.reception_unix_ms) OR (o.reception_unix_ms IS NULL AND k.reception_unix_ms IS NULL "
      "AND k.capture = o.capture AND k.position = o.position)) WHERE o.frame_id = ?";

// Moves the receptions of `other` to `keeper`, each with its own text where it differs from
// the keeper's, and removes `other`.
bool merge(QSqlQuery &query, qint64 keeper, const QByteArray &keeperText, qint64 other,
           const QByteArray &otherText, QString *error)
{
    const QString inDuplicates = QLatin1String(" IN (") + QLatin1String(duplicates) + u')';
    return run(query, QLatin1String("DELETE FROM forwarded WHERE reception_id") + inDuplicates,
               {keeper, other}, error)
        && run(query, QLatin1String("DELETE FROM receptions WHERE id") + inDuplicates,
               {keeper, other}, error)
        && run(query,
               QStringLiteral("UPDATE receptions SET frame_id = ?, frame_text = CASE WHEN "
                              "coalesce(frame_text, ?) = ? THEN NULL ELSE coalesce(frame_text, "
                              "?) END WHERE frame_id = ?"),
               {keeper, otherText, keeperText, otherText, other}, error)
        && run(query, QStringLiteral("DELETE FROM frames WHERE id = ?"), {other}, error);
}

} // namespace

bool run(const QSqlDatabase &db, qint64 *merged, QString *error)
{
    *merged = 0;
    // The frames whose hash changes: those with upper-case hexadecimal digits.
    std::vector<Rehashed> changed;
    {
        Hasher hasher;
        QSqlQuery all(db);
        all.setForwardOnly(true);
        if (!all.exec(QStringLiteral(
                "SELECT id, hash, frame_hex, tm_timestamp_unix FROM frames ORDER BY id"))) {
            *error = ArchiveSql::errorText(all.lastError());
            return false;
        }
        while (all.next()) {
            const QByteArray text = all.value(2).toByteArray();
            QByteArray hash = hasher.frameHash(text);
            if (hash != all.value(1).toByteArray())
                changed.push_back(
                    {all.value(0).toLongLong(), all.value(3).toLongLong(), std::move(hash), text});
        }
        if (all.lastError().isValid()) {
            *error = ArchiveSql::errorText(all.lastError());
            return false;
        }
    }
    QSqlQuery query(db);
    for (const Rehashed &frame : changed) {
        // The frame that already has the new hash: one of another letter case, rehashed
        // before it or written in lower case.
        if (!run(query,
                 QStringLiteral("SELECT id, frame_hex FROM frames WHERE tm_timestamp_unix = ? "
                                "AND hash = ?"),
                 {frame.tmSeconds, frame.hash}, error))
            return false;
        if (!query.next()) {
            if (!run(query, QStringLiteral("UPDATE frames SET hash = ? WHERE id = ?"),
                     {frame.hash, frame.id}, error))
                return false;
            continue;
        }
        const qint64 known = query.value(0).toLongLong();
        const QByteArray knownText = query.value(1).toByteArray();
        query.finish();
        // The first written keeps its text as the frame's.
        const bool keepKnown = known < frame.id;
        if (keepKnown) {
            if (!merge(query, known, knownText, frame.id, frame.text, error))
                return false;
        } else if (!merge(query, frame.id, frame.text, known, knownText, error)
                   || !run(query, QStringLiteral("UPDATE frames SET hash = ? WHERE id = ?"),
                           {frame.hash, frame.id}, error)) {
            return false;
        }
        ++*merged;
    }
    return true;
}

} // namespace FrameCaseMerge
