// SPDX-License-Identifier: GPL-3.0-or-later
// The archive watcher's reads by id: receptions committed out of id order (as two
// PostgreSQL writers may, each having taken its ids before the other commits) are each
// handed on once, the skipped ids read again until they come; nothing before the start.
// On PostgreSQL, every commit of a burst is seen by its notice alone.
#include "archive.h"
#include "archivewatcher.h"
#include "postgresserver.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

constexpr qint64 baseMs = 1797241287000;

// Receptions of frame 1 with the given ids, committed at once by another connection.
bool commitIds(const QString &path, const QList<qint64> &ids)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        for (qint64 id : ids) {
            QSqlQuery query(db);
            ok = ok
                && query.prepare(QStringLiteral(
                    "INSERT INTO receptions (id, frame_id, station, reception_unix_ms, input, "
                    "position, reader_status) VALUES (?, 1, 'OTHER', ?, 'link', ?, '')"))
                && (query.addBindValue(id), query.addBindValue(baseMs + id), query.addBindValue(id),
                    query.exec());
            if (!ok)
                qWarning() << query.lastError().text();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("w"));
    return ok;
}

} // namespace

class tst_ArchiveWatcher : public QObject
{
    Q_OBJECT

private slots:
    void eachOnce_data();
    void eachOnce();
    void notMadeYet();
    void replaced();
    void noticeBurst();
};

void tst_ArchiveWatcher::eachOnce_data()
{
    QTest::addColumn<qint64>("after");
    QTest::addColumn<QList<QList<qint64>>>("commits");
    QTest::addColumn<QList<qint64>>("expected");

    QTest::newRow("in id order") << qint64(2) << QList<QList<qint64>> {{3}, {4, 5}, {6}}
                                 << QList<qint64> {3, 4, 5, 6};
    QTest::newRow("a later id committed first")
        << qint64(2) << QList<QList<qint64>> {{5}, {3, 4}} << QList<qint64> {5, 3, 4};
    QTest::newRow("a gap filled in pieces")
        << qint64(2) << QList<QList<qint64>> {{7}, {4}, {3, 6}, {5}}
        << QList<qint64> {7, 4, 3, 6, 5};
    QTest::newRow("from the highest at start")
        << qint64(-1) << QList<QList<qint64>> {{3}} << QList<qint64> {3};
    QTest::newRow("from an earlier id")
        << qint64(1) << QList<QList<qint64>> {{3}} << QList<qint64> {2, 3};
}

void tst_ArchiveWatcher::eachOnce()
{
    QFETCH(qint64, after);
    QFETCH(QList<QList<qint64>>, commits);
    QFETCH(QList<qint64>, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.sqlite"));
    {
        // Two receptions of the station's own: ids 1 and 2.
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        archive.setStation(QStringLiteral("OWN"));
        for (int i = 0; i < 2; ++i)
            archive.add(RawFrame {QByteArray("c0c000") + QByteArray::number(i) + "c0", true,
                                  baseMs - 10 + i, 0, true},
                        QStringLiteral("link"), i + 1);
        QVERIFY(archive.commit());
    }

    ArchiveWatcher watcher;
    QList<qint64> delivered;
    connect(&watcher, &ArchiveWatcher::receptionsAdded, this,
            [&delivered](const QList<ArchivedFrame> &frames) {
                for (const ArchivedFrame &f : frames)
                    delivered.append(f.receptionId);
            });
    ArchiveWatchSettings settings;
    settings.pollMs = 20;
    watcher.start(path, after, settings);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.mode(), ArchiveWatcher::Mode::Polling, 5000);

    qsizetype count = after >= 0 ? 2 - after : 0; // what the archive held after `after`
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), count, 5000);
    for (const QList<qint64> &ids : std::as_const(commits)) {
        QVERIFY(commitIds(path, ids));
        count += ids.size();
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), count, 5000);
    }
    // Nothing twice, however often it looks again.
    QTest::qWait(200);
    QCOMPARE(delivered, expected);
    watcher.stop();
    QCOMPARE(watcher.mode(), ArchiveWatcher::Mode::Stopped);
}

// An archive its writer has not made yet (missing, then empty) is waited for without a
// problem to report, then followed from its first reception.
void tst_ArchiveWatcher::notMadeYet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.sqlite"));
    ArchiveWatcher watcher;
    QStringList reasons;
    connect(&watcher, &ArchiveWatcher::modeChanged, this,
            [&reasons](ArchiveWatcher::Mode, const QString &reason) {
                if (!reason.isEmpty())
                    reasons << reason;
            });
    qsizetype delivered = 0;
    connect(&watcher, &ArchiveWatcher::receptionsAdded, this,
            [&delivered](const QList<ArchivedFrame> &frames) { delivered += frames.size(); });
    ArchiveWatchSettings settings;
    settings.pollMs = 20;
    watcher.start(path, -1, settings);
    QTest::qWait(300);
    QFile empty(path);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QTest::qWait(1200);
    QCOMPARE(watcher.mode(), ArchiveWatcher::Mode::Opening);
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        archive.setStation(QStringLiteral("OWN"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.mode(), ArchiveWatcher::Mode::Polling, 5000);
        archive.add(RawFrame {QByteArray("c000aac0"), true, baseMs, 0, true},
                    QStringLiteral("link"), 1);
        QVERIFY(archive.commit());
    }
    QTRY_COMPARE_WITH_TIMEOUT(delivered, qsizetype(1), 5000);
    QCOMPARE(reasons, QStringList());
}

// Another archive put at the followed path (a backup restored, a file of another pass):
// the watcher says so and follows the file now there, from its highest id on.
void tst_ArchiveWatcher::replaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.sqlite"));
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    // Frames `first` to `last`, each its own.
    const auto commit = [](const QString &file, int first, int last) {
        Archive archive;
        QString error;
        if (!archive.open(file, &error))
            return false;
        archive.setStation(QStringLiteral("OTHER"));
        for (int i = first; i <= last; ++i) {
            const QByteArray hex = QByteArray::number(i, 16).rightJustified(2, '0');
            archive.add(RawFrame {"c000aa" + hex + "c0", true, baseMs + i, 0, true},
                        QStringLiteral("link"), i);
        }
        return archive.commit();
    };
    QVERIFY(commit(path, 1, 1));
    QVERIFY(commit(other, 1, 3));
    ArchiveWatcher watcher;
    QSignalSpy replacements(&watcher, &ArchiveWatcher::archiveReplaced);
    QList<qint64> ids;
    connect(&watcher, &ArchiveWatcher::receptionsAdded, this,
            [&ids](const QList<ArchivedFrame> &f) {
                for (const ArchivedFrame &frame : f)
                    ids << frame.receptionId;
            });
    ArchiveWatchSettings settings;
    settings.pollMs = 20;
    watcher.start(path, -1, settings);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.mode(), ArchiveWatcher::Mode::Polling, 5000);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    QTRY_COMPARE_WITH_TIMEOUT(replacements.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.mode(), ArchiveWatcher::Mode::Polling, 5000);
    QVERIFY(commit(path, 4, 4));
    QTRY_COMPARE_WITH_TIMEOUT(ids, QList<qint64> {4}, 5000);
    QTest::qWait(200);
    QCOMPARE(ids, QList<qint64> {4});
    QCOMPARE(replacements.size(), 1);
}

// Commits one after the other, each with its notice: a notice that comes in while the
// watcher reads what an earlier one announced is not left unread.
void tst_ArchiveWatcher::noticeBurst()
{
    PostgresServer postgres;
    QString missing;
    if (!postgres.start(&missing))
        QSKIP(qPrintable(missing));
    Archive archive;
    QString error;
    QVERIFY2(archive.open(postgres.target(), &error), qPrintable(error));
    archive.setStation(QStringLiteral("OTHER"));

    ArchiveWatcher watcher;
    qint64 highest = 0;
    qsizetype delivered = 0;
    connect(&watcher, &ArchiveWatcher::receptionsAdded, this,
            [&](const QList<ArchivedFrame> &frames) {
                delivered += frames.size();
                highest = qMax(highest, frames.constLast().receptionId);
            });
    ArchiveWatchSettings settings;
    settings.safetyPollMs = 600000; // notices alone
    watcher.start(postgres.target(), 0, settings);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.mode(), ArchiveWatcher::Mode::Listening, 10000);

    constexpr int commits = 400;
    for (int i = 0; i < commits; ++i) {
        archive.add(
            RawFrame {QByteArray("c000") + QByteArray::number(i) + "c0", true, baseMs + i, 0, true},
            QStringLiteral("link"), i + 1);
        QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(delivered, qsizetype(commits), 5000);
    QCOMPARE(highest, qint64(commits));
    watcher.stop();
    postgres.stop();
}

QTEST_MAIN(tst_ArchiveWatcher)
#include "tst_archivewatcher.moc"
