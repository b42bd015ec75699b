// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding queue in the archive, through Qt SQL on the archive's own connection.
#include "archiveforwardqueue.h"

#include "archive.h"
#include "archivespool.h"
#include "archivesql.h"
#include "archivetarget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString queryError(const QSqlQuery &query)
{
    return ArchiveSql::errorText(query.lastError());
}

} // namespace

ArchiveForwardQueue::ArchiveForwardQueue() = default;

std::unique_ptr<QLockFile> ArchiveForwardQueue::lockStation(const QString &target,
                                                            const QString &station, QString *error)
{
    // Beside the spools: the same for every program of the user on this machine.
    const QByteArray key
        = QCryptographicHash::hash((target + u'\n' + station).toUtf8(), QCryptographicHash::Sha1);
    QDir().mkpath(ArchiveSpool::folder());
    auto lock = std::make_unique<QLockFile>(
        ArchiveSpool::folder()
        + QStringLiteral("/forward-%1.lock").arg(QString::fromLatin1(key.toHex().left(16))));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    qint64 pid = 0;
    QString host, program;
    lock->getLockInfo(&pid, &host, &program);
    *error = QStringLiteral("%1, station %2: forwarded by another program (%3, process %4 on "
                            "%5); left to it, taken over when it ends")
                 .arg(maskedArchiveTarget(target), station, program)
                 .arg(pid)
                 .arg(host);
    return nullptr;
}

ArchiveForwardQueue::~ArchiveForwardQueue()
{
    close();
}

QSqlDatabase ArchiveForwardQueue::db() const
{
    return QSqlDatabase::database(m_archive->connectionName(), false);
}

bool ArchiveForwardQueue::transaction(QString *error)
{
    return ArchiveSql::exec(
        db(), m_archive->isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"),
        error);
}

bool ArchiveForwardQueue::commit(QString *error)
{
    if (ArchiveSql::exec(db(), QStringLiteral("COMMIT"), error))
        return true;
    QString ignored;
    ArchiveSql::exec(db(), QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

bool ArchiveForwardQueue::openArchive(const QString &target, QString *error)
{
    close();
    auto archive = std::make_unique<Archive>();
    // Short: the writer's commits are short, and a look that waits is tried again later.
    archive->setBusyTimeout(2000);
    if (!archive->open(target, error))
        return false;
    m_archive = std::move(archive);
    m_place = maskedArchiveTarget(target) + QStringLiteral(" (table forwarded)");
    if (!m_archive->isPostgres()) {
        // The outcomes' commits need not wait for the disk (the archive's own choice too).
        QSqlQuery pragma(db());
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return true;
}

QString ArchiveForwardQueue::selection(QVariantList *values) const
{
    if (!m_backlog.enabled) {
        *values << m_station;
        return QStringLiteral("r.station = ?");
    }
    QStringList terms {QStringLiteral("r.reception_unix_ms IS NOT NULL")};
    if (!m_backlog.station.isEmpty()) {
        terms << QStringLiteral("r.station = ?");
        *values << m_backlog.station;
    }
    if (m_backlog.sinceMs) {
        terms << QStringLiteral("r.reception_unix_ms >= ?");
        *values << *m_backlog.sinceMs;
    }
    if (m_backlog.untilMs) {
        terms << QStringLiteral("r.reception_unix_ms <= ?");
        *values << *m_backlog.untilMs;
    }
    return terms.join(QLatin1String(" AND "));
}

bool ArchiveForwardQueue::readCounts(QString *error)
{
    QVariantList values;
    const QString where = selection(&values);
    QSqlQuery counts(db());
    if (!counts.prepare(QStringLiteral("SELECT f.server, count(*) FROM forwarded f JOIN "
                                       "receptions r ON r.id = f.reception_id WHERE f.state = "
                                       "'queued' AND %1 GROUP BY f.server")
                            .arg(where))) {
        *error = QStringLiteral("%1: cannot read the forwarding queue: %2")
                     .arg(m_place, queryError(counts));
        return false;
    }
    for (const QVariant &v : std::as_const(values))
        counts.addBindValue(v);
    if (!counts.exec()) {
        *error = QStringLiteral("%1: cannot read the forwarding queue: %2")
                     .arg(m_place, queryError(counts));
        return false;
    }
    m_counts.clear();
    while (counts.next())
        m_counts.insert(counts.value(0).toString(), counts.value(1).toLongLong());
    return true;
}

bool ArchiveForwardQueue::open(const QString &target, const QString &station,
                               const StationIdentity &identity, const QStringList &servers,
                               QString *error, std::optional<qint64> sinceMs)
{
    if (!openArchive(target, error))
        return false;
    m_station = station;
    m_identity = identity;
    m_servers = servers;
    m_backlog = ArchiveBacklog();
    const auto fail = [&](const QSqlQuery &query) {
        *error = QStringLiteral("%1: cannot read the forwarding queue: %2")
                     .arg(m_place, queryError(query));
        close();
        return false;
    };
    // Where the last run of this station stopped queuing; without one, from now on.
    QSqlQuery last(db());
    if (!last.prepare(QStringLiteral("SELECT max(f.reception_id) FROM forwarded f JOIN "
                                     "receptions r ON r.id = f.reception_id WHERE r.station = ?")))
        return fail(last);
    last.addBindValue(station);
    if (!last.exec() || !last.next())
        return fail(last);
    QSqlQuery first(db());
    if (last.value(0).isNull() && sinceMs) {
        if (!first.prepare(QStringLiteral("SELECT min(id) FROM receptions WHERE station = ? AND "
                                          "reception_unix_ms >= ?")))
            return fail(first);
        first.addBindValue(station);
        first.addBindValue(*sinceMs);
        if (!first.exec() || !first.next())
            return fail(first);
    }
    if (first.isActive() && !first.value(0).isNull()) {
        m_cursor = first.value(0).toLongLong() - 1;
    } else if (last.value(0).isNull()) {
        QSqlQuery newest(db());
        if (!newest.exec(QStringLiteral("SELECT max(id) FROM receptions")) || !newest.next())
            return fail(newest);
        m_cursor = newest.value(0).toLongLong();
    } else {
        m_cursor = last.value(0).toLongLong();
    }
    if (!readCounts(error)) {
        close();
        return false;
    }
    return true;
}

bool ArchiveForwardQueue::openBacklog(const QString &target, const ArchiveBacklog &backlog,
                                      const StationIdentity &identity, const QStringList &servers,
                                      QString *error)
{
    if (!openArchive(target, error))
        return false;
    m_identity = identity;
    m_servers = servers;
    m_backlog = backlog;
    m_backlog.enabled = true;
    QVariantList values;
    const QString where = selection(&values);
    const auto fail = [&](const QSqlQuery &query) {
        *error = QStringLiteral("%1: cannot write the forwarding queue: %2")
                     .arg(m_place, queryError(query));
        QString ignored;
        ArchiveSql::exec(db(), QStringLiteral("ROLLBACK"), &ignored);
        close();
        return false;
    };
    if (!transaction(error)) {
        close();
        return false;
    }
    // "WHERE" before "ON CONFLICT": SQLite's grammar needs it after a SELECT.
    QSqlQuery insert(db());
    if (!insert.prepare(QStringLiteral("INSERT INTO forwarded (reception_id, server) SELECT r.id, "
                                       "? FROM receptions r WHERE %1 ON CONFLICT DO NOTHING")
                            .arg(where)))
        return fail(insert);
    QSqlQuery resend(db());
    if (backlog.resend
        && !resend.prepare(QStringLiteral("UPDATE forwarded SET state = 'queued' WHERE server = ? "
                                          "AND state <> 'queued' AND reception_id IN (SELECT "
                                          "r.id FROM receptions r WHERE %1)")
                               .arg(where)))
        return fail(resend);
    for (const QString &server : servers) {
        insert.addBindValue(server);
        for (const QVariant &v : std::as_const(values))
            insert.addBindValue(v);
        if (!insert.exec())
            return fail(insert);
        if (backlog.resend) {
            resend.addBindValue(server);
            for (const QVariant &v : std::as_const(values))
                resend.addBindValue(v);
            if (!resend.exec())
                return fail(resend);
        }
    }
    insert.finish();
    resend.finish();
    if (!commit(error) || !readCounts(error)) {
        close();
        return false;
    }
    return true;
}

void ArchiveForwardQueue::close()
{
    if (m_archive) {
        QString ignored;
        flush(&ignored);
    }
    m_archive.reset();
    m_counts.clear();
    m_settled.clear();
}

bool ArchiveForwardQueue::collect(qint64 *added, QString *error)
{
    *added = 0;
    if (!m_archive || m_backlog.enabled)
        return true;
    const auto fail = [&](const QSqlQuery &query) {
        *error = QStringLiteral("%1: cannot write the forwarding queue: %2")
                     .arg(m_place, queryError(query));
        QString ignored;
        ArchiveSql::exec(db(), QStringLiteral("ROLLBACK"), &ignored);
        return false;
    };
    // A cheap look first: most looks find nothing, and take no write lock for it.
    QSqlQuery newest(db());
    if (!newest.prepare(
            QStringLiteral("SELECT max(id), count(*) FROM receptions WHERE id > ? AND station = ? "
                           "AND reception_unix_ms IS NOT NULL")))
        return fail(newest);
    newest.addBindValue(m_cursor);
    newest.addBindValue(m_station);
    if (!newest.exec() || !newest.next())
        return fail(newest);
    if (newest.value(0).isNull())
        return true;
    const qint64 upTo = newest.value(0).toLongLong();
    const qint64 found = newest.value(1).toLongLong();
    newest.finish();
    if (!transaction(error))
        return false;
    // "WHERE" before "ON CONFLICT": SQLite's grammar needs it after a SELECT.
    QSqlQuery insert(db());
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO forwarded (reception_id, server) SELECT id, ? FROM receptions WHERE "
            "id > ? AND id <= ? AND station = ? AND reception_unix_ms IS NOT NULL "
            "ON CONFLICT DO NOTHING")))
        return fail(insert);
    QHash<QString, qint64> queued;
    for (const QString &server : m_servers) {
        insert.addBindValue(server);
        insert.addBindValue(m_cursor);
        insert.addBindValue(upTo);
        insert.addBindValue(m_station);
        if (!insert.exec())
            return fail(insert);
        queued[server] = insert.numRowsAffected();
    }
    insert.finish();
    if (!commit(error))
        return false;
    for (auto it = queued.cbegin(); it != queued.cend(); ++it)
        m_counts[it.key()] += it.value();
    m_cursor = upTo;
    *added = found;
    return true;
}

bool ArchiveForwardQueue::next(const QString &server, qint64 after, int limit,
                               QList<QueuedFrame> *frames, QString *error)
{
    frames->clear();
    QVariantList values;
    const QString where = selection(&values);
    QSqlQuery select(db());
    select.setForwardOnly(true);
    if (!select.prepare(
            QStringLiteral("SELECT f.reception_id, r.reception_unix_ms, fr.frame_hex FROM "
                           "forwarded f JOIN receptions r ON r.id = f.reception_id JOIN frames "
                           "fr ON fr.id = r.frame_id WHERE f.server = ? AND f.state = 'queued' "
                           "AND f.reception_id > ? AND %1 ORDER BY f.reception_id LIMIT ?")
                .arg(where))) {
        *error = QStringLiteral("%1: cannot read the forwarding queue: %2")
                     .arg(m_place, queryError(select));
        return false;
    }
    select.addBindValue(server);
    select.addBindValue(after);
    for (const QVariant &v : std::as_const(values))
        select.addBindValue(v);
    select.addBindValue(limit);
    if (!select.exec()) {
        *error = QStringLiteral("%1: cannot read the forwarding queue: %2")
                     .arg(m_place, queryError(select));
        return false;
    }
    while (select.next()) {
        RawFrame raw;
        raw.hasReception = true;
        raw.receptionMs = select.value(1).toLongLong();
        raw.text = select.value(2).toByteArray();
        QueuedFrame frame;
        frame.key = select.value(0).toLongLong();
        QString why;
        frame.body = ForwardForm::body(m_identity, raw, &why);
        if (frame.body.isEmpty()) {
            // Nothing a server could take: refused here, once.
            if (!settle(server, frame.key, Outcome::Refused, why, error))
                return false;
            continue;
        }
        frames->append(frame);
    }
    return true;
}

bool ArchiveForwardQueue::settle(const QString &server, qint64 key, Outcome outcome,
                                 const QString &why, QString *error)
{
    Q_UNUSED(error);
    m_settled.append({server, key, outcome, why});
    if (outcome != Outcome::Failed) {
        qint64 &n = m_counts[server];
        n = qMax<qint64>(0, n - 1);
    }
    return true;
}

bool ArchiveForwardQueue::flush(QString *error)
{
    if (m_settled.isEmpty() || !m_archive)
        return true;
    if (!transaction(error))
        return false;
    QSqlQuery sent(db()), refused(db()), failed(db());
    const bool prepared
        = sent.prepare(QStringLiteral("UPDATE forwarded SET state = 'sent' WHERE server = ? AND "
                                      "reception_id = ?"))
        && refused.prepare(QStringLiteral("UPDATE forwarded SET state = 'refused', last_error = ? "
                                          "WHERE server = ? AND reception_id = ?"))
        && failed.prepare(QStringLiteral("UPDATE forwarded SET attempts = attempts + 1, "
                                         "last_error = ? WHERE server = ? AND reception_id = ?"));
    bool ok = prepared;
    for (const Settled &s : std::as_const(m_settled)) {
        if (!ok)
            break;
        QSqlQuery &query = s.outcome == Outcome::Sent ? sent
            : s.outcome == Outcome::Refused           ? refused
                                                      : failed;
        if (s.outcome != Outcome::Sent)
            query.addBindValue(s.why);
        query.addBindValue(s.server);
        query.addBindValue(s.key);
        ok = query.exec();
        if (!ok)
            *error = QStringLiteral("%1: cannot write the forwarding queue: %2")
                         .arg(m_place, queryError(query));
    }
    if (!prepared)
        *error = QStringLiteral("%1: cannot write the forwarding queue: %2")
                     .arg(m_place, queryError(sent));
    sent.finish();
    refused.finish();
    failed.finish();
    if (!ok) {
        QString ignored;
        ArchiveSql::exec(db(), QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    if (!commit(error))
        return false;
    m_settled.clear();
    return true;
}
