// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite imports large against the archive: their rows written with only the indexes
// deduplication needs, the sort indexes built at the end; the same archive, read back,
// as with every index kept row by row; an import cut short finished by the next open.
#include "archive.h"
#include "framefixtures.h"
#include "importthread.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr qint64 baseMs = 1797241287000; // 2026-12-14T09:41:27Z
constexpr int batch = 40;
const char *const calls[] = {"F4ABC", "F5XYZ", "ON4AA"};

// Frame i: its own text, from one of three stations; every seventh without a reception
// time, every fifth a reception of the frame before (deduplicated against it).
RawFrame frameOf(int i)
{
    const int distinct = i % 5 == 4 ? i - 1 : i;
    QByteArray ax25 = sampleAx25();
    ax25.replace(7, 7, ax25Address(calls[distinct % 3], distinct % 4, true));
    ax25[128] = char(distinct);
    ax25[129] = char(distinct >> 8);
    RawFrame raw;
    raw.text = windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = i % 7 != 0;
    raw.receptionMs = raw.hasReception ? baseMs + qint64(i) * 500 : 0;
    return raw;
}

// sqlite_master's indexes, as `name: sql` lines.
QStringList indexesOf(const QString &path)
{
    QStringList rows;
    const QString name = QStringLiteral("indexes-%1").arg(quintptr(&rows));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral("SELECT name, sql FROM sqlite_master "
                                         "WHERE type = 'index' ORDER BY name"))) {
            while (query.next())
                rows << query.value(0).toString() + QLatin1String(": ") + query.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Everything read() gives, one line a reception, and the table's order by source.
QStringList contentOf(const QString &path)
{
    Archive archive;
    QString error;
    if (!archive.open(path, &error, Archive::Access::ReadOnly))
        return {error};
    QStringList lines;
    archive.read(
        ArchiveQuery(),
        [&](const ArchivedFrame &f) {
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(f.receptionId)
                         .arg(f.station, f.input)
                         .arg(f.position)
                         .arg(f.raw.hasReception ? f.raw.receptionMs : -1)
                         .arg(QString::fromLatin1(f.raw.text.toHex()));
            return true;
        },
        &error);
    for (const ArchivedFrame &f :
         archive.sortedPage(ArchiveQuery(), ArchiveSort::Source, true, 0, 1000, &error))
        lines << QString::number(f.receptionId);
    if (!error.isEmpty())
        lines << error;
    return lines;
}

// Imports frames `from` to `to` - 1 in batches, then ends the import (or not: as a
// process killed would).
bool import(const QString &path, int from, int to, bool defer, bool finish = true)
{
    ImportThread thread;
    Archive archive;
    archive.setDeferIndexes(defer);
    QString error;
    if (!archive.open(path, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    archive.setBatchThread(&thread);
    archive.setBatchFrames(batch);
    archive.setStation(QStringLiteral("ALPHA"));
    for (int i = from; i < to; ++i) {
        if (!archive.add(frameOf(i), QStringLiteral("in.kiss"), i + 1)) {
            qWarning("%s", qPrintable(archive.errorString()));
            return false;
        }
    }
    if (finish && !archive.commit()) {
        qWarning("%s", qPrintable(archive.errorString()));
        return false;
    }
    return true;
}

} // namespace

class TestArchiveIndexes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void sameAsRowByRow_data()
    {
        QTest::addColumn<int>("before"); // frames in the archive before the import
        QTest::addColumn<int>("imported");
        QTest::addColumn<bool>("deferred"); // the import leaves the sort indexes out
        QTest::newRow("into an empty archive") << 0 << 200 << true;
        QTest::newRow("larger than the archive, from its third batch") << 100 << 200 << true;
        QTest::newRow("smaller than the archive") << 200 << 100 << false;
        QTest::newRow("one frame into an empty archive") << 0 << 1 << true;
    }
    // The same frames, imported with the sort indexes left out and with every index kept
    // row by row: the same rows, ids and orders read back, the same indexes.
    void sameAsRowByRow()
    {
        QFETCH(int, before);
        QFETCH(int, imported);
        QFETCH(bool, deferred);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString deferredPath = m_dir.filePath(tag + QLatin1String("-deferred.db"));
        const QString rowPath = m_dir.filePath(tag + QLatin1String("-row-by-row.db"));
        QVERIFY(import(rowPath, 0, before, false));
        QVERIFY(import(rowPath, before, before + imported, false));
        QVERIFY(import(deferredPath, 0, before, false));
        // Cut short, the import shows whether it left the sort indexes out.
        const QString cut = m_dir.filePath(tag + QLatin1String("-cut.db"));
        QVERIFY(import(cut, 0, before, false));
        QVERIFY(import(cut, before, before + imported, true, false));
        QCOMPARE(indexesOf(cut) != indexesOf(rowPath), deferred && imported > batch);
        QVERIFY(import(deferredPath, before, before + imported, true));
        const QStringList expected = contentOf(rowPath);
        QCOMPARE(expected.size(), qsizetype(before + imported) * 2);
        QCOMPARE(contentOf(deferredPath), expected);
        QCOMPARE(indexesOf(deferredPath), indexesOf(rowPath));
    }

    // An import cut short after some of its batches (the program killed): every batch
    // committed is there, and the next open to write builds the indexes it left out.
    void interruptedFinishedByOpen()
    {
        const QString complete = m_dir.filePath(QStringLiteral("complete.db"));
        const QString cut = m_dir.filePath(QStringLiteral("cut.db"));
        QVERIFY(import(complete, 0, 5 * batch, false));
        QVERIFY(import(cut, 0, 5 * batch + 7, true, false));
        const QStringList all = indexesOf(complete);
        const QStringList left = indexesOf(cut);
        QVERIFY2(left.size() < all.size(), qPrintable(left.join(u'\n')));
        for (const char *kept : {"frames_tm_hash", "receptions_timed", "receptions_untimed"})
            QVERIFY(left.join(u'\n').contains(QLatin1String(kept)));
        // Read as it is, it is complete (only slower to sort).
        QCOMPARE(contentOf(cut), contentOf(complete));
        {
            Archive archive;
            QString error;
            QVERIFY2(archive.open(cut, &error), qPrintable(error));
        }
        QCOMPARE(indexesOf(cut), all);
        QCOMPARE(contentOf(cut), contentOf(complete));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestArchiveIndexes)
#include "tst_archiveindexes.moc"
