// SPDX-License-Identifier: GPL-3.0-or-later
// The archive on SQLite and on a real PostgreSQL server started for the test: captures
// imported once, twice, from two stations, overlapping; read back through the writers
// byte for byte; a locked, read-only, full or damaged archive; two writers at once; a
// dropped connection in live mode. (Opening and migrating: tst_archiveopen.)
#include "archive.h"
#include "framefixtures.h"
#include "framewriters.h"
#include "importthread.h"
#include "postgresserver.h"

#include <QBuffer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

using namespace fixtures;

namespace {

// Whole seconds, so frame n's time is this plus n * 1000; the time windows in the tests are built
// from it in the same way.
const qint64 firstTime = 1797241287000; // 2026-12-14T09:41:27Z

// One frame as a capture delivers it. Tests build lists of these, feed them to the archive through
// import() and get the same type from readBack(), so both sides can go through written() and be
// compared.
struct Reception
{
    QString input;
    // Counts from 1 within the list that capture() builds, whatever the frame number: capture(x,
    // 500, 540) gives positions 1 to 40.
    qint64 position;
    RawFrame raw;
};

// Frame `n` of the test captures: the sample frame with its measurement words changed,
// heard at firstTime + n seconds; from frame 500 on, with no reception time (frames without
// one are read back first). Every eleventh carries a repeater path, a few hold what only
// a dump holds, a few were flagged by their reader.
RawFrame frameNumber(int n)
{
    // The measurement word goes in before any path does, because a path makes the frame longer and
    // would move the offset 80 used for the word.
    QByteArray text = sampleFrameText();
    // Four hex digits with leading zeros, so the text keeps its length: frame 500 gets "01f4". Two
    // numbers below 65536 never share a word, which is what makes the frames distinct; from 65536
    // on the words repeat.
    const QByteArray word = QByteArray::number(n % 65536, 16).rightJustified(4, '0');
    text.replace(80, 4, word);
    RawFrame raw;
    // Frames 3, 14, 25 and so on. Only the hex between the first six and the last two characters
    // is decoded and rebuilt with the path; those outer characters are put back as they were.
    if (n % 11 == 3) {
        QByteArray ax25 = QByteArray::fromHex(text.mid(6, text.size() - 8));
        ax25 = withPath(ax25, {ax25Address("RELAY", 1, true, true)});
        text = text.left(6) + ax25.toHex() + text.right(2);
    }
    // Frames 5, 18, 31 and so on. A byte 0xe9 followed by a space is not valid UTF-8, and the
    // quote needs escaping in CSV and JSON, so a text altered on its way through the database
    // shows up in the comparison.
    if (n % 13 == 5)
        text.append("\xe9 z\"");
    raw.text = text;
    // Tests choose timed or untimed frames by range alone: a range that crosses 500, such as 470
    // to 520, holds both kinds.
    raw.hasReception = n < 500;
    raw.receptionMs = raw.hasReception ? firstTime + qint64(n) * 1000 : 0;
    // Frames 2, 19, 36, 53 and so on; windowQueries() and newestPages() count on these numbers.
    if (n % 17 == 2)
        raw.flags = BadEscape;
    return raw;
}

// Frames [from, to) of one input.
QList<Reception> capture(const QString &input, int from, int to)
{
    // The position is relative to `from`, so the same frame can stand at different positions:
    // frame 50 is at 51 in a capture from 0 and at 1 in a capture from 50.
    QList<Reception> frames;
    for (int n = from; n < to; ++n)
        frames.append({input, n - from + 1, frameNumber(n)});
    return frames;
}

// Adds all frames for one station and commits what is still waiting. It stops at the first add
// that fails, so the rest are not offered and errorString() is left for the caller. The station
// stays set on the archive afterwards.
bool import(Archive &archive, const QString &station, const QList<Reception> &frames)
{
    archive.setStation(station);
    for (const Reception &r : frames) {
        if (!archive.add(r.raw, r.input, r.position))
            return false;
    }
    return archive.commit();
}

// What the writers give for these frames, one after the other: the report, the CSV and
// the JSON lines side by side.
QByteArray written(const QList<Reception> &frames)
{
    // Two lists of receptions count as identical when these bytes match. Frames are decoded anew
    // from their raw form each time, so the comparison covers the raw text, flags, reception time
    // and input name, but not the position.
    QByteArray all;
    for (OutputFormat format : {OutputFormat::Report, OutputFormat::Csv, OutputFormat::Jsonl}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        OutputBuffer out(&buffer);
        const auto writer = makeFrameWriter(format);
        writer->begin(out);
        QString input;
        qint64 index = 0;
        // The index runs on through the whole list and is not reset when the input changes.
        // Testing it for 0 makes beginInput() run for the first frame even if its input name is
        // empty and so equals the initial `input`.
        for (const Reception &r : frames) {
            if (index == 0 || r.input != input)
                writer->beginInput(input = r.input);
            writer->write(++index, decodeFrame(r.raw), out);
        }
        // Must come before the bytes are taken from `buffer`, since the writers write to `out` and
        // not to the buffer itself.
        out.flush();
        all += buffer.data();
    }
    return all;
}

// The default query selects everything. A failed read only warns and returns the frames received
// up to then, so callers notice it through the comparison they make on the result.
QList<Reception> readBack(Archive &archive, const ArchiveQuery &query = {})
{
    QList<Reception> frames;
    QString error;
    const bool ok = archive.read(
        query,
        [&frames](const ArchivedFrame &f) {
            // Returning true asks read() to go on with the next frame.
            frames.append({f.input, f.position, f.raw});
            return true;
        },
        &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return frames;
}

// Counts through a connection of its own, so it sees only what has been committed. Gives -1 if the
// file can't be opened or the query fails, a value that no expected count can match.
qint64 rowCount(const QString &file, const char *table)
{
    // Qt keeps connections by name for the whole process; the address of the argument gives this
    // one a name apart from the archive's own.
    const QString name = QStringLiteral("count-%1").arg(quintptr(&file));
    qint64 n = -1;
    {
        // The inner block ends the lives of `db` and `query` before removeDatabase() is called; Qt
        // warns that a connection is still in use if either of them is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table))
                && query.next())
                n = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// Every row a query gives, as values; empty on error.
QList<QVariantList> rowsOf(QSqlDatabase db, const QString &sql)
{
    // Works on a connection that the caller has opened. After a failed exec() there is no early
    // return: next() on an inactive query gives false, so the list stays empty and the warning
    // tells why.
    QList<QVariantList> rows;
    QSqlQuery query(db);
    if (!query.exec(sql))
        qWarning("%s", qPrintable(query.lastError().text()));
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

// The same for an SQLite file, opened for this one query. As in rowCount(), the connection lives
// in an inner block so that it can be removed afterwards. A file that doesn't open gives an empty
// list without a warning, so callers should check the size too.
QList<QVariantList> rowsOf(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&file));
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open())
            rows = rowsOf(db, sql);
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Values equal across databases: numbers by value, NULL only to NULL.
bool sameValues(const QList<QVariantList> &a, const QList<QVariantList> &b, QString *why)
{
    // Sizes are compared first, so that b[r] is in range in the loop below. `why` is written only
    // when false is returned.
    if (a.size() != b.size()) {
        *why = QStringLiteral("%1 rows against %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (qsizetype r = 0; r < a.size(); ++r) {
        for (qsizetype c = 0; c < a[r].size(); ++c) {
            // value(c) gives a null QVariant if the row in `b` is shorter, which then differs from
            // any value in `a` that isn't null. Further columns in `b` would go unnoticed, so both
            // queries must select the same ones.
            const QVariant &x = a[r][c], &y = b[r].value(c);
            // One side being a double is enough, since the two drivers may hand over the same
            // number as different types: an integer 3 equals a double 3.0. Anything else is
            // compared as text, which keeps 64-bit integers exact.
            const bool number = x.typeId() == QMetaType::Double || y.typeId() == QMetaType::Double;
            const bool same = x.isNull() || y.isNull() ? x.isNull() == y.isNull()
                : number                               ? x.toDouble() == y.toDouble()
                                                       : x.toString() == y.toString();
            if (!same) {
                *why = QStringLiteral("row %1, column %2: %3 against %4")
                           .arg(r)
                           .arg(c)
                           .arg(x.toString(), y.toString());
                return false;
            }
        }
    }
    return true;
}

// The child side of the tests that need a process of their own (a file size limit,
// another user): imports `frames` frames in transactions of `batch`, printing the count
// committed after each; on failure the error line on standard error and exit code 2.
int childImport(const QString &target, int frames, int batch)
{
    // Run by main() in place of the tests when childFails() starts this program again. Its output
    // is read there: the last "committed" line says how many rows must have survived.
    Archive archive;
    QString error;
    if (!archive.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    // Far above the number of frames, so no transaction ends on its own and each printed count
    // matches a commit made here.
    archive.setBatchFrames(1 << 30);
    archive.setStation(QStringLiteral("child"));
    for (int n = 0; n < frames; ++n) {
        // Numbers from 1000 on differ from frames 0 to 9 that the parent stored, so every one of
        // them is a new row. They also have no reception time.
        archive.add(frameNumber(1000 + n), QStringLiteral("child.hex"), n + 1);
        // Frames after the last full batch would not be committed by this loop; the 20000 frames
        // in batches of 100 used by main() divide evenly.
        if ((n + 1) % batch == 0) {
            if (!archive.commit()) {
                std::fprintf(stderr, "%s\n", qPrintable(archive.errorString()));
                return 2;
            }
            // Printed only after commit() has succeeded, so the count never runs ahead of the
            // file. Standard output is a pipe here and fully buffered, hence the flush after each
            // line.
            std::printf("committed %d\n", n + 1);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order declared, calling each test once for every row of
// its _data function. All tests share one temporary folder and one PostgreSQL server, so those
// that reuse a file name remove the file first, and those on the server call reset() before they
// write. A test that changes the folder's permissions has to put them back for the ones after it.
class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void imports_data();
    void imports();
    void manyBatches_data();
    void manyBatches();
    void repeatedInOneBatch_data();
    void repeatedInOneBatch();
    void readBackIdentical();
    void windowQueries();
    void callsignCounts_data();
    void callsignCounts();
    void newestPages_data();
    void newestPages();
    void locked();
    void damaged_data();
    void damaged();
    void childFails_data();
    void childFails();
    void liveCommitsByTimer();
    void postgresConcurrentWriters();
    void postgresReconnects();
    void postgresSameRows();

private:
    QString file(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
    PostgresServer m_postgres;
    // Filled by initTestCase() when the server can't be started, and shown by each test that is
    // skipped for that reason.
    QString m_postgresSkip;
};

// A missing server is not a failure: the SQLite tests still run, and each test that needs
// PostgreSQL checks running() and skips itself. Without the temporary folder nothing can run, and
// a failure here makes Qt Test leave out all tests.
void TestArchive::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!m_postgres.start(&m_postgresSkip))
        qWarning("PostgreSQL tests will be skipped: %s", qPrintable(m_postgresSkip));
}

void TestArchive::cleanupTestCase()
{
    m_postgres.stop();
}

// Imports: (station, input, first frame, end) in turn; the rows expected at the end.
using Imports = QList<std::tuple<QString, QString, int, int>>;

// `frames` counts the distinct frames and `receptions` who heard them: a frame heard by two
// stations is one row in the first table and two in the second.
void TestArchive::imports_data()
{
    QTest::addColumn<Imports>("imports");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<qint64>("receptions");
    const QString a = QStringLiteral("alpha"), b = QStringLiteral("bravo");
    const QString in = QStringLiteral("in.hex"), other = QStringLiteral("other.hex");
    QTest::newRow("once") << Imports {{a, in, 0, 100}} << qint64(100) << qint64(100);
    QTest::newRow("twice") << Imports {{a, in, 0, 100}, {a, in, 0, 100}} << qint64(100)
                           << qint64(100);
    // The same 100 frames at the same times, but a reception belongs to its station: 100 frames,
    // 200 receptions.
    QTest::newRow("two stations") << Imports {{a, in, 0, 100}, {b, in, 0, 100}} << qint64(100)
                                  << qint64(200);
    // Frames 50 to 99 come twice with other input names and positions. Being timed, they are known
    // by station, time and content, so only 100 to 149 are added: 150 of each.
    QTest::newRow("overlapping") << Imports {{a, in, 0, 100}, {a, other, 50, 150}} << qint64(150)
                                 << qint64(150);
    // Alpha brings 100 receptions and bravo 100; the third import repeats the first and adds none.
    // The frames span 0 to 149.
    QTest::newRow("two stations overlapping")
        << Imports {{a, in, 0, 100}, {b, other, 50, 150}, {a, in, 0, 100}} << qint64(150)
        << qint64(200);
    // Without reception times a reception is known by its capture's content and its
    // position in it, whatever the capture is called.
    QTest::newRow("untimed twice")
        << Imports {{a, in, 500, 540}, {a, in, 500, 540}} << qint64(40) << qint64(40);
    QTest::newRow("untimed, one capture under two names")
        << Imports {{a, in, 500, 540}, {a, other, 500, 540}} << qint64(40) << qint64(40);
    QTest::newRow("untimed, two captures")
        << Imports {{a, in, 500, 540}, {a, other, 540, 580}} << qint64(80) << qint64(80);
    // The capture's content is the same, yet each station keeps its own receptions: 40 frames
    // heard twice.
    QTest::newRow("untimed, two stations")
        << Imports {{a, in, 500, 540}, {b, in, 500, 540}} << qint64(40) << qint64(80);
}

// Each import opens the archive afresh, so a repeated frame has to be recognised from what the
// file holds and not from anything remembered in the object.
void TestArchive::imports()
{
    QFETCH(Imports, imports);
    QFETCH(qint64, frames);
    QFETCH(qint64, receptions);
    const QString path = file(QTest::currentDataTag());
    QFile::remove(path);
    qint64 newReceptions = 0;
    for (const auto &[station, input, from, to] : imports) {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        QVERIFY(import(archive, station, capture(input, from, to)));
        // newReceptions() belongs to one Archive object, so the sum over all imports must come to
        // the number of rows in the table. For "twice" that is 100 + 0.
        newReceptions += archive.newReceptions();
    }
    QCOMPARE(rowCount(path, "frames"), frames);
    QCOMPARE(rowCount(path, "receptions"), receptions);
    QCOMPARE(newReceptions, receptions);
}

// A batch import of many small transactions, the log copied into the database beside
// it: every frame kept, the log gone once the archive is closed.
void TestArchive::manyBatches_data()
{
    QTest::addColumn<bool>("batchThread");
    QTest::newRow("written on the caller's thread") << false;
    QTest::newRow("written on a batch thread while the next is queued") << true;
}

void TestArchive::manyBatches()
{
    QFETCH(bool, batchThread);
    const QString path = file("many-batches.db");
    QFile::remove(path);
    const QList<Reception> frames = capture(QStringLiteral("in.hex"), 0, 300);
    // Declared outside the block so that it outlives the archive that is given a pointer to it.
    ImportThread thread;
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        if (batchThread)
            archive.setBatchThread(&thread);
        // 300 frames make 42 batches of 7 and leave 6 over, which the commit() at the end of
        // import() has to write.
        archive.setBatchFrames(7);
        QVERIFY(import(archive, QStringLiteral("alpha"), frames));
        QCOMPARE(archive.newReceptions(), qint64(frames.size()));
        // Frames 0 to 299 are all timed and in rising order, so read() gives them back in the
        // order they were added.
        QCOMPARE(written(readBack(archive)), written(frames));
    }
    // Checked after the archive is destroyed, and before rowCount(): SQLite removes the log when
    // the last connection closes, so rowCount() could itself clear away one that was left behind.
    QVERIFY(!QFile::exists(path + QLatin1String("-wal")));
    QCOMPARE(rowCount(path, "receptions"), qint64(frames.size()));
}

// Each row adds frames from + 1 to from + 20 twice; `receptions` is what the batch may add,
// without the one frame stored before it.
void TestArchive::repeatedInOneBatch_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<qint64>("receptions");
    // Timed: the same station, time and frame are the same reception.
    QTest::newRow("timed") << 0 << qint64(20);
    // Untimed: one capture under two names, one reception of each frame.
    QTest::newRow("untimed") << 500 << qint64(20);
}

// Frames repeated within one batch, later than every frame kept: one row each.
void TestArchive::repeatedInOneBatch()
{
    QFETCH(int, from);
    QFETCH(qint64, receptions);
    const QString path = file(QTest::currentDataTag());
    QFile::remove(path);
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("old"), 0, 1)));
    // The same 20 frames under two input names, 40 in all and at positions 1 to 20 both times,
    // added before a single commit. The duplicates must therefore be found among the waiting
    // frames, not only among the stored rows.
    QList<Reception> batch = capture(QStringLiteral("in.hex"), from + 1, from + 21)
        + capture(QStringLiteral("other.hex"), from + 1, from + 21);
    for (Reception &r : batch) // a TM timestamp later than the first frame's
        r.raw.text.replace(FrameLayout::tmTimestamp.offset, 8, "ffffffff");
    QVERIFY(import(archive, QStringLiteral("alpha"), batch));
    // Frame 0 from the first import and the 20 distinct ones of the batch.
    QCOMPARE(rowCount(path, "frames"), qint64(21));
    QCOMPARE(rowCount(path, "receptions"), receptions + 1);
}

void TestArchive::readBackIdentical()
{
    const QString path = file("readback.db");
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    // The untimed capture comes first because read() gives untimed frames before timed ones; first
    // + second is then also the order expected back.
    const QList<Reception> first = capture(QStringLiteral("first.hex"), 500, 530);
    const QList<Reception> second = capture(QStringLiteral("second.kiss"), 0, 90);
    QVERIFY(import(archive, QStringLiteral("alpha"), first + second));
    QVERIFY(import(archive, QStringLiteral("bravo"), second));
    archive.close();

    Archive reader;
    QVERIFY2(reader.open(path, &error, Archive::Access::ReadOnly), qPrintable(error));
    ArchiveQuery alpha;
    // Bravo heard the frames of `second` at the same times, so without this filter its receptions
    // would be mixed in with alpha's.
    alpha.station = QStringLiteral("alpha");
    QCOMPARE(written(readBack(reader, alpha)), written(first + second));

    // A time window: the timed frames within it, as the same frames decoded anew.
    ArchiveQuery window = alpha;
    // Both bounds are included: frames 10 to 70, 61 of them. The untimed frames of `first` fall
    // outside any time window.
    window.sinceMs = firstTime + 10 * 1000;
    window.untilMs = firstTime + 70 * 1000;
    QList<Reception> expected;
    for (const Reception &r : first + second) {
        if (r.raw.hasReception && r.raw.receptionMs >= *window.sinceMs
            && r.raw.receptionMs <= *window.untilMs)
            expected.append(r);
    }
    QCOMPARE(written(readBack(reader, window)), written(expected));
    // 30 untimed and 90 timed from alpha, 90 from bravo.
    QCOMPARE(readBack(reader, ArchiveQuery()).size(), 210);
}

void TestArchive::windowQueries()
{
    const QString path = file("window.db");
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("in.hex"), 0, 50)));

    ArchiveQuery all;
    QCOMPARE(archive.count(all, &error), qint64(50));
    ArchiveQuery flagged;
    flagged.status = QStringLiteral("bad-escape");
    QCOMPARE(archive.count(flagged, &error), qint64(3)); // 2, 19, 36
    ArchiveQuery other;
    other.callsign = QStringLiteral("NOBODY");
    QCOMPARE(archive.count(other, &error), qint64(0));

    // Skips 10 rows and takes 5, so rows 10 to 14 in the order of read(), as the loop below
    // compares them.
    const QList<ArchivedFrame> rows = archive.page(all, 10, 5, &error);
    const QList<Reception> everything = readBack(archive);
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(rows.at(i).raw.text, everything.at(10 + i).raw.text);

    ArchiveQuery day;
    day.sinceMs = firstTime;
    // Frames 0 to 20, both ends included, which makes 21 points.
    day.untilMs = firstTime + 20 * 1000;
    const QList<ArchivePoint> points
        = archive.series(day, QByteArrayLiteral("sensor1_temperature_degC"), &error);
    QCOMPARE(points.size(), 21);
    QVERIFY(std::is_sorted(points.begin(), points.end(),
                           [](const ArchivePoint &x, const ArchivePoint &y) {
                               return x.receptionMs < y.receptionMs;
                           }));
    // A name that is not a known measurement column must give an empty series and an error rather
    // than a query. The series is checked first because that call is the one that sets `error`.
    QVERIFY(archive.series(day, QByteArrayLiteral("status; DROP TABLE frames"), &error).isEmpty());
    QVERIFY(error.contains(QLatin1String("not a measurement column")));
}

// Three of the four frames below name F5AAA. A result of 4 would mean that the frame with it as
// both source and destination was counted twice. All addresses carry SSID 1, so F5AAA-2 matches
// none.
void TestArchive::callsignCounts_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<qint64>("frames");
    QTest::newRow("call and SSID") << QStringLiteral("F5AAA-1") << qint64(3);
    QTest::newRow("base call") << QStringLiteral("F5AAA") << qint64(3);
    QTest::newRow("prefix") << QStringLiteral("F5A") << qint64(3);
    QTest::newRow("another SSID") << QStringLiteral("F5AAA-2") << qint64(0);
}
// A callsign filter counts each frame that names it as source, destination or both once,
// and its series holds the same frames.
void TestArchive::callsignCounts()
{
    QFETCH(QString, callsign);
    QFETCH(qint64, frames);
    const QString path = file(QTest::currentDataTag());
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    // Destination and source of each frame: both, the source, the destination, neither.
    const QList<std::pair<const char *, const char *>> addresses
        = {{"F5AAA", "F5AAA"}, {"NOCALL", "F5AAA"}, {"F5AAA", "F4XYZ"}, {"NOCALL", "F4XYZ"}};
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        QByteArray ax25 = sampleAx25();
        // In AX.25 the destination address takes the first 7 bytes and the source the next 7, so
        // both are replaced in place and the frame keeps its length.
        ax25.replace(0, 7, ax25Address(addresses.at(i).first, 1, false));
        ax25.replace(7, 7, ax25Address(addresses.at(i).second, 1, true));
        RawFrame raw;
        raw.text = windowText(ax25);
        raw.knownHex = true;
        raw.hasReception = true;
        // One second apart, so that each frame has a reception time of its own.
        raw.receptionMs = firstTime + i * 1000;
        QVERIFY(archive.add(raw, QStringLiteral("calls.kiss"), i + 1));
    }
    QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
    ArchiveQuery query;
    query.callsign = callsign;
    QCOMPARE(archive.count(query, &error), frames);
    // One row expects 0 frames, so the error is checked as well: it tells a true zero from a query
    // that failed.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const ArchiveSeries series
        = archive.plotSeries(query, {QByteArrayLiteral("sensor1_temperature_degC")}, 100, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(qint64(series.times.size()), frames);
}

// Everything is 80 receptions: 11 pages of 7 and one of 3. From second 485 on there are 30, the
// untimed ones left out: 7 pages of 4 and one of 2. Four are flagged (478, 495 from both stations,
// 512), so pages of 1 end with a fifth, empty page.
void TestArchive::newestPages_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<qint64>("since"); // -1: no bounds
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("pageRows");
    QTest::newRow("SQLite, everything") << false << qint64(-1) << QString() << 7;
    QTest::newRow("SQLite, one page holds all") << false << qint64(-1) << QString() << 1000;
    QTest::newRow("SQLite, a time range") << false << firstTime + 485 * 1000 << QString() << 4;
    QTest::newRow("SQLite, a status") << false << qint64(-1) << QStringLiteral("bad-escape") << 1;
    QTest::newRow("PostgreSQL, everything") << true << qint64(-1) << QString() << 7;
    QTest::newRow("PostgreSQL, a time range") << true << firstTime + 485 * 1000 << QString() << 4;
}

// Newest-first pages from a key: read()'s order backwards, each reception once, across
// receptions heard at the same time by two stations and the untimed ones.
void TestArchive::newestPages()
{
    QFETCH(bool, postgres);
    QFETCH(qint64, since);
    QFETCH(QString, status);
    QFETCH(int, pageRows);
    QString target = file("pages.db");
    if (postgres) {
        if (!m_postgres.running())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
        QVERIFY(m_postgres.reset());
        target = m_postgres.target();
    } else {
        QFile::remove(target);
    }
    Archive archive;
    QString error;
    QVERIFY2(archive.open(target, &error), qPrintable(error));
    // The two captures overlap: frames 480 to 499 are heard by both stations at the same time, and
    // 500 to 509 by both with no time. Page borders fall within such pairs, where the time alone
    // does not say what comes next.
    QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("a.hex"), 470, 520)));
    QVERIFY(import(archive, QStringLiteral("bravo"), capture(QStringLiteral("b.hex"), 480, 510)));

    ArchiveQuery query;
    if (since >= 0)
        query.sinceMs = since;
    query.status = status;
    QList<qint64> expected;
    QVERIFY(archive.read(
        query,
        [&](const ArchivedFrame &f) {
            // The status is also checked here on the reader's flag, so the expected list doesn't
            // depend on how read() treats that filter. Prepending turns its oldest-first order
            // round.
            if (status.isEmpty() || (f.raw.flags & BadEscape))
                expected.prepend(f.receptionId);
            return true;
        },
        &error));
    // Makes sure there is something to page through; two empty lists would compare equal.
    QVERIFY(expected.size() > 2);
    QCOMPARE(archive.quickCount(query, &error), qint64(expected.size()));

    QList<qint64> got;
    // Empty for the first page, which starts at the newest reception.
    std::optional<ArchiveKey> key;
    // The longest case needs 12 pages. The bound ends the loop if a key fails to move on, and the
    // comparison at the end then reports it.
    for (int guard = 0; guard < 200; ++guard) {
        const QList<ArchivedFrame> page = archive.newestPage(query, key, pageRows, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(page.size() <= pageRows);
        for (const ArchivedFrame &f : page)
            got.append(f.receptionId);
        // A page that isn't full is the last. This also keeps constLast() below from being called
        // on an empty page.
        if (page.size() < pageRows)
            break;
        const ArchivedFrame &last = page.constLast();
        // The next page starts after this reception. The id is part of the key because several
        // receptions can share a time or have none.
        key = ArchiveKey {last.raw.hasReception, last.raw.receptionMs, last.receptionId};
    }
    QCOMPARE(got, expected);
}

void TestArchive::locked()
{
    const QString path = file("locked.db");
    Archive archive;
    QString error;
    // In milliseconds: the commit below has to wait for the lock and give up, and this keeps that
    // wait short.
    archive.setBusyTimeout(100);
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("in.hex"), 0, 10)));

    // Another writer holds the archive: the commit fails with one line and keeps its
    // frames; once the other is done they go in.
    {
        QSqlDatabase other
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery hold(other);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without anything having been written.
        QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
        archive.setStation(QStringLiteral("alpha"));
        for (const Reception &r : capture(QStringLiteral("more.hex"), 10, 20))
            archive.add(r.raw, r.input, r.position);
        QVERIFY(!archive.commit());
        QVERIFY2(archive.errorString().contains(QLatin1String("database is locked")),
                 qPrintable(archive.errorString()));
        QVERIFY(!archive.errorString().contains(u'\n'));
        // The failed commit must leave all 10 frames waiting, because the commit after the
        // rollback is made without adding them again.
        QCOMPARE(archive.pending(), 10);

        // A second archive can't be opened while the lock is held; its error must begin with the
        // file's path.
        Archive second;
        second.setBusyTimeout(100);
        QVERIFY(!second.open(path, &error));
        QVERIFY2(error.startsWith(path + QLatin1String(": ")), qPrintable(error));
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // Only after the block has destroyed `hold` and `other`, as Qt requires before a connection is
    // removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
    // 10 from the first import and the 10 that had to wait.
    QCOMPARE(rowCount(path, "receptions"), qint64(20));
}

void TestArchive::damaged_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a database") << qint64(0) << QStringLiteral("file is not a database");
    // An SQLite file begins with a 100-byte header. Leaving it intact gets past the check that
    // this is a database at all, so the damage is met later, in the rest of the first page, which
    // holds the schema.
    QTest::newRow("layout page overwritten") << qint64(100) << QStringLiteral("malformed");
}

void TestArchive::damaged()
{
    QFETCH(qint64, offset);
    QFETCH(QString, reason);
    const QString path = file("damaged.db");
    QFile::remove(path);
    {
        Archive archive;
        QString error;
        QVERIFY(archive.open(path, &error));
        QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("in.hex"), 0, 5)));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    // The write ends at byte 4096 in both rows: 4096 bytes from offset 0, or 3996 from offset 100.
    f.write(QByteArray(4096 - offset, '\x5a'));
    f.close();
    for (Archive::Access access : {Archive::Access::ReadWrite, Archive::Access::ReadOnly}) {
        Archive archive;
        QString error;
        QVERIFY(!archive.open(path, &error, access));
        QVERIFY2(error.startsWith(path + QLatin1String(": ")) && error.contains(reason),
                 qPrintable(error));
        QVERIFY(!error.contains(u'\n'));
    }
}

void TestArchive::childFails_data()
{
    // `reason` is a fragment that the child's error line must contain, matched as plain text.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("full");
    QTest::newRow("read-only") << QStringLiteral("read-only") << QStringLiteral("read");
}

// A full disk (a file size limit, with SIGXFSZ ignored so that writes fail instead) and a
// read-only file, in a child process: one clear line, exit code 2, and every frame the
// child committed before is still there.
void TestArchive::childFails()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString path = file("child.db");
    QFile::remove(path);
    {
        Archive archive;
        QString error;
        QVERIFY(archive.open(path, &error));
        QVERIFY(import(archive, QStringLiteral("alpha"), capture(QStringLiteral("in.hex"), 0, 10)));
    }
    const bool readOnly = how == QLatin1String("read-only");
    // The folder loses its write permission too, since SQLite creates its log files beside the
    // database.
    if (readOnly && geteuid() != 0) {
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    // Permission bits don't stop root, so the child becomes another user instead. That user must
    // be able to enter and read the folder but not write to it.
    if (readOnly && geteuid() == 0)
        QVERIFY(QFile::setPermissions(m_dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::ExeOther));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable makes main() run childImport() on the given path instead of the tests.
    env.insert(QStringLiteral("TST_ARCHIVE_CHILD"), path);
    child.setProcessEnvironment(env);
    // Runs in the child after the fork and before the program is started. The ignored signal, the
    // size limit and the changed user all carry over into the started program.
    child.setChildProcessModifier([readOnly] {
        if (readOnly) {
            // The group goes first: once the user id is changed, the process may no longer change
            // its group. Exit code 99 tells a failure here from the 2 that the test expects.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(99);
        } else {
            signal(SIGXFSZ, SIG_IGN);
            // 512 KiB for each file the child writes. With the signal ignored, a write beyond it
            // returns an error that SQLite can report, where by default the signal would kill the
            // process.
            struct rlimit limit = {512 * 1024, 512 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    QString program = QCoreApplication::applicationFilePath();
    if (readOnly && geteuid() == 0) {
        // The user nobody may not reach the build folder (under /root, say): a copy of
        // this program in the test's folder runs wherever the build is.
        program = file("child-test");
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(
            program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    }
    child.start(program, {});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    if (program != QCoreApplication::applicationFilePath())
        QFile::remove(program);
    // Permissions are restored before the checks below, because a failing check returns from the
    // function at once and the later tests write to the same folder. rowCount() also needs to open
    // the file.
    if (readOnly) {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QByteArray err = child.readAllStandardError();
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    QCOMPARE(child.exitCode(), 2);
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith(QFile::encodeName(path) + ": ") && err.contains(reason.toUtf8()),
             err.constData());
    // Starts from the 10 frames stored by this test. Each line gives the child's running total, so
    // the last one counts: "committed 300" makes 310. A read-only child commits nothing and leaves
    // 10.
    qint64 committed = 10;
    for (const QByteArray &line : lines) {
        if (line.startsWith("committed "))
            committed = 10 + line.mid(10).toLongLong();
    }
    if (!readOnly)
        QVERIFY2(committed > 10, "the limit left no room for a first commit");
    // Exactly this many: nothing committed is lost, and nothing of the failed batch is left
    // behind.
    QCOMPARE(rowCount(path, "receptions"), committed);
}

void TestArchive::liveCommitsByTimer()
{
    const QString path = file("live.db");
    Archive archive;
    QString error;
    QVERIFY(archive.open(path, &error));
    QStringList reports;
    // Commits are due after 50 ms, and any message would land in `reports`.
    archive.setLive(50, [&reports](const QString &line, bool) { reports << line; });
    archive.setStation(QStringLiteral("alpha"));
    const QList<Reception> frames = capture(QStringLiteral("live"), 0, 3);
    for (const Reception &r : frames)
        archive.add(r.raw, r.input, r.position);
    // Committed by the timer alone, with no call from the caller; seen by another reader.
    QCOMPARE(rowCount(path, "receptions"), qint64(0));
    // QTRY_COMPARE runs the event loop while it waits, which lets the timer fire. Between the adds
    // and the check above no event was handled, so 0 rows were certain there.
    QTRY_COMPARE(rowCount(path, "receptions"), qint64(3));
    QCOMPARE(archive.pending(), 0);
    QVERIFY(reports.isEmpty());
}

void TestArchive::postgresConcurrentWriters()
{
    if (!m_postgres.running())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
    QVERIFY(m_postgres.reset());
    const QString target = m_postgres.target();
    // Two stations at once, each with 300 frames, 150 of them heard by both; in
    // transactions of 50, so that the writers interleave.
    QString errors[2];
    // Each thread writes only to its own slot, and the slots are read after both joins, so no lock
    // is needed.
    qint64 added[2] = {0, 0};
    // Each writer makes its own Archive inside its thread, since a Qt database connection may only
    // be used in the thread that created it. Errors are stored and not checked here, as the test
    // macros belong in the test function itself.
    const auto writer = [&](int i) {
        Archive archive;
        if (!archive.open(target, &errors[i]))
            return;
        archive.setBatchFrames(50);
        // Frames 0 to 299 for alpha and 150 to 449 for bravo, all timed; 150 to 299 are the shared
        // ones.
        const QList<Reception> frames = capture(QStringLiteral("in.hex"), i * 150, i * 150 + 300);
        if (!import(archive, i ? QStringLiteral("bravo") : QStringLiteral("alpha"), frames))
            errors[i] = archive.errorString();
        added[i] = archive.newReceptions();
    };
    std::thread first(writer, 0), second(writer, 1);
    first.join();
    second.join();
    QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
    QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
    // Every reception is new, as the stations differ, even where the frame is shared.
    QCOMPARE(added[0] + added[1], qint64(600));

    Archive archive;
    QString error;
    QVERIFY2(archive.open(target, &error), qPrintable(error));
    // Both writers opened an empty database at about the same time; the schema must still end up
    // complete and at the current version.
    QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
    QCOMPARE(archive.count(ArchiveQuery(), &error), qint64(600));
    ArchiveQuery bravo;
    bravo.station = QStringLiteral("bravo");
    const QList<Reception> expected = capture(QStringLiteral("in.hex"), 150, 450);
    QCOMPARE(written(readBack(archive, bravo)), written(expected));
    // One row per distinct frame: 450.
    QVERIFY(m_postgres.exec(QStringLiteral("DO $$ BEGIN IF (SELECT count(*) FROM frames) <> 450 "
                                           "THEN RAISE EXCEPTION 'duplicates'; END IF; END $$")));
    // Imported again: nothing added.
    QVERIFY(import(archive, QStringLiteral("bravo"), expected));
    QCOMPARE(archive.newReceptions(), 0);
}

void TestArchive::postgresReconnects()
{
    if (!m_postgres.running())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
    QVERIFY(m_postgres.reset());
    Archive archive;
    QString error;
    QVERIFY2(archive.open(m_postgres.target(), &error), qPrintable(error));
    QStringList reports;
    bool fatal = false;
    // A lost connection may be reported, but not as fatal. The flag stays set once raised,
    // whatever is reported later.
    archive.setLive(50, [&](const QString &line, bool isFatal) {
        reports << line;
        fatal = fatal || isFatal;
    });
    archive.setStation(QStringLiteral("alpha"));
    const QList<Reception> frames = capture(QStringLiteral("live"), 0, 20);
    for (int i = 0; i < 10; ++i)
        archive.add(frames.at(i).raw, frames.at(i).input, frames.at(i).position);
    // Waits until the first ten frames are stored, so that the connection is cut between commits
    // and only the next ten depend on the new one.
    QTRY_COMPARE(archive.pending(), 0);

    // The server drops every other connection: the frames received meanwhile are kept
    // and written once a new connection is made.
    QVERIFY(m_postgres.exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE pid <> pg_backend_pid() AND backend_type = 'client backend'")));
    for (int i = 10; i < 20; ++i)
        archive.add(frames.at(i).raw, frames.at(i).input, frames.at(i).position);
    QTRY_COMPARE(archive.pending(), 0);
    QVERIFY2(!fatal, qPrintable(reports.join(u'\n')));
    // Neither lost nor written twice: 10 from before the cut and 10 after it.
    QCOMPARE(archive.count(ArchiveQuery(), &error), qint64(20));
    QCOMPARE(written(readBack(archive)), written(frames));
}

int main(int argc, char **argv)
{
    // Made before either branch, because the child needs it for Qt's SQL drivers as much as the
    // tests do for timers and processes.
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable("TST_ARCHIVE_CHILD");
    if (!child.isEmpty())
        return childImport(child, 20000, 100);
    TestArchive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive.moc"

// The same receptions written to both databases give the same rows: every decoded column,
// NULLs where a field is missing, and texts that need quoting.
void TestArchive::postgresSameRows()
{
    if (!m_postgres.running())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip));
    QVERIFY(m_postgres.reset());
    const QString path = file("same-rows.db");
    QFile::remove(path);
    // Frames 480 to 559, so 20 timed and 60 untimed. The name holds commas, quotes and braces,
    // which have a meaning of their own in PostgreSQL's array syntax; the station below adds a
    // backslash.
    QList<Reception> frames = capture(QStringLiteral("in, \"quoted\" {x}.hex"), 480, 560);
    RawFrame shortFrame;
    // Cut to 60 characters, so the fields beyond have no value and must be NULL in both databases.
    shortFrame.text = sampleFrameText().left(60);
    frames.append({QStringLiteral("short"), 1, shortFrame});
    const QString station = QStringLiteral("st\\a\"tion, {1}");
    for (const QString &target : {path, m_postgres.target()}) {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(target, &error), qPrintable(error));
        QVERIFY2(import(archive, station, frames), qPrintable(archive.errorString()));
        QCOMPARE(archive.newReceptions(), qint64(frames.size()));
    }
    // Rows are matched by hash and not by id, since the two databases may number them differently.
    // Taking the names from frameColumns() brings a newly added column into the comparison without
    // a change here.
    QString framesSql = QStringLiteral("SELECT hash");
    for (const QByteArray &column : Archive::frameColumns())
        framesSql += QLatin1String(", ") + QLatin1String(column);
    framesSql += QLatin1String(" FROM frames ORDER BY hash");
    // Joins to the frame's hash for the same reason. Input and position together are unique here,
    // so the order is the same on both sides.
    const QString receptionsSql = QStringLiteral(
        "SELECT f.hash, r.station, r.reception_unix_ms, r.input, r.position, r.reader_status "
        "FROM receptions r JOIN frames f ON f.id = r.frame_id ORDER BY r.input, r.position");
    QString why;
    const QList<QVariantList> lite = rowsOf(path, framesSql);
    // 81 rows, checked on their own because two empty lists, as a failed query gives, would count
    // as the same.
    QCOMPARE(lite.size(), frames.size());
    QVERIFY2(sameValues(lite, m_postgres.rows(framesSql), &why), qPrintable(why));
    QVERIFY2(sameValues(rowsOf(path, receptionsSql), m_postgres.rows(receptionsSql), &why),
             qPrintable(why));
}
