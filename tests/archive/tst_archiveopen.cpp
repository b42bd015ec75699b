// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an archive: files that are not ours, of a newer layout, empty or missing are
// refused and left byte for byte as they were; an archive on read-only media is read as it
// is; archives written by older versions of the program are brought up to date with their
// rows intact, and their frames that differ only in letter case merged.
#include "archive.h"
#include "framefixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(unreadable)");
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The statements run on a database of SQLite's default (rollback-journal) kind.
bool makeDatabase(const QString &path, const QStringList &statements)
{
    const QString name = QStringLiteral("make-%1").arg(quintptr(&path));
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &sql : statements)
            ok = ok && query.exec(sql);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The files SQLite keeps beside a database while it is open or logged.
QStringList besideFiles(const QString &path)
{
    QStringList found;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix)))
            found << path + QLatin1String(suffix);
    }
    return found;
}

// Reads the archive named by TST_ARCHIVE_READ and prints its reception count, or the error
// on standard error with exit code 2 (run as another user by readOnlyMedia()).
int childRead(const QString &path)
{
    Archive archive;
    QString error;
    qint64 count = -1;
    if (archive.open(path, &error, Archive::Access::ReadOnly))
        count = archive.count(ArchiveQuery(), &error);
    if (count < 0) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    printf("%lld\n", count);
    return 0;
}

// Every reception with every column of its frame (but ids) as SQL quotes them, so that
// a value stored as another type differs: one text per row, in reception order.
QStringList contentOf(const QString &path)
{
    QStringList rows;
    const QString name = QStringLiteral("content-%1").arg(quintptr(&path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return {QStringLiteral("cannot open ") + path};
        QString columns = QStringLiteral("quote(f.hash)");
        for (const QByteArray &name : Archive::frameColumns())
            columns += QLatin1String(" || ',' || quote(f.") + QLatin1String(name) + u')';
        for (const char *name :
             {"station", "reception_unix_ms", "input", "position", "reader_status"})
            columns += QLatin1String(" || ',' || quote(r.") + QLatin1String(name) + u')';
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT %1 FROM receptions r JOIN frames f "
                                       "ON f.id = r.frame_id ORDER BY r.id")
                            .arg(columns)))
            return {QStringLiteral("cannot read ") + path};
        while (query.next())
            rows << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QString valueOf(const QString &path, const char *sql)
{
    QString value;
    const QString name = QStringLiteral("value-%1").arg(quintptr(&path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QLatin1String(sql)) && query.next())
            value = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QStringList indexesOf(const QString &path)
{
    QStringList names;
    const QString name = QStringLiteral("indexes-%1").arg(quintptr(&path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open()
            && query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                         "AND sql IS NOT NULL ORDER BY name"))) {
            while (query.next())
                names << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return names;
}

} // namespace

class TestArchiveOpen : public QObject
{
    Q_OBJECT

private slots:
    void refusedUnchanged_data();
    void refusedUnchanged();
    void readOnlyMedia();
    void olderLayoutMigrated_data();
    void olderLayoutMigrated();
    void caseFramesMerged();
    void version9Migrated();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestArchiveOpen::refusedUnchanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("toWrite");
    QTest::addColumn<QString>("reason");
    for (const bool toWrite : {false, true}) {
        const char *how = toWrite ? "to write" : "to read";
        QTest::addRow("another program's database, %s", how)
            << QStringLiteral("foreign") << toWrite << QStringLiteral("not an archive");
        QTest::addRow("a newer layout, %s", how)
            << QStringLiteral("future") << toWrite << QStringLiteral("newer");
        QTest::addRow("not a database, %s", how)
            << QStringLiteral("garbage") << toWrite << QStringLiteral("not a database");
        QTest::addRow("a FIFO, %s", how)
            << QStringLiteral("fifo") << toWrite << QStringLiteral("not a regular file");
    }
    QTest::addRow("an empty file, to read")
        << QStringLiteral("empty") << false << QStringLiteral("empty");
    QTest::addRow("no file, to read")
        << QStringLiteral("missing") << false << QStringLiteral("no such file");
}

void TestArchiveOpen::refusedUnchanged()
{
    QFETCH(QString, kind);
    QFETCH(bool, toWrite);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target.db"));
    if (kind == QLatin1String("foreign")) {
        QVERIFY(makeDatabase(path,
                             {QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, text)"),
                              QStringLiteral("INSERT INTO notes (text) VALUES ('keep me')")}));
    } else if (kind == QLatin1String("future")) {
        QVERIFY(makeDatabase(path,
                             {QStringLiteral("CREATE TABLE schema_version (version INTEGER)"),
                              QStringLiteral("INSERT INTO schema_version VALUES (99)"),
                              QStringLiteral("CREATE TABLE frames (id INTEGER PRIMARY KEY)"),
                              QStringLiteral("CREATE TABLE receptions (id INTEGER)")}));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind != QLatin1String("missing")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            f.write(QByteArray(20000, 'z'));
    }
    const bool existed = QFile::exists(path);
    // A FIFO is never read: that would wait for a writer.
    const bool regular = QFileInfo(path).isFile();
    const QByteArray before = regular ? fileHash(path) : QByteArray();

    Archive archive;
    QString error;
    QVERIFY(!archive.open(path, &error,
                          toWrite ? Archive::Access::ReadWrite : Archive::Access::ReadOnly));
    QVERIFY2(error.startsWith(path + QLatin1String(": ")) && error.contains(reason),
             qPrintable(error));
    QVERIFY(!error.contains(u'\n'));
    archive.close();
    QCOMPARE(QFile::exists(path), existed);
    if (regular)
        QCOMPARE(fileHash(path), before);
    QCOMPARE(besideFiles(path), QStringList());
}

// A backup on read-only media: a read-only file in a read-only folder, without the
// log files. Run as a user that may not write there (nobody, when the test is root).
void TestArchiveOpen::readOnlyMedia()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadOther | QFile::ExeOther));
    const QString folder = dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QLatin1String("/archive.db");
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        archive.setStation(QStringLiteral("alpha"));
        RawFrame raw;
        raw.text = sampleFrameText();
        raw.hasReception = true;
        for (int i = 0; i < 3; ++i) {
            raw.receptionMs = 1797241287000 + i * 1000;
            archive.add(raw, QStringLiteral("in.kiss"), i + 1);
        }
        QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
    }
    QCOMPARE(besideFiles(path), QStringList());
    // The child runs a copy of this program the other user can reach.
    const QString program = dir.filePath(QStringLiteral("child-test"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(QFile::setPermissions(
        program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, readOnly));
    QVERIFY(QFile::setPermissions(folder,
                                  readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const QByteArray before = fileHash(path);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TST_ARCHIVE_READ"), path);
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
    });
    child.start(program, {});
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QByteArray err = child.readAllStandardError();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY2(child.exitCode() == 0, err.constData());
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("3"));
    QCOMPARE(fileHash(path), before);
    QCOMPARE(besideFiles(path), QStringList());
}

void TestArchiveOpen::olderLayoutMigrated_data()
{
    QTest::addColumn<int>("version");
    // Receptions without a reception time taken again under their capture's fingerprint.
    QTest::addColumn<int>("retaken");
    QTest::newRow("version 1: no time-range indexes") << 1 << 8;
    QTest::newRow("version 2: frames unique by the whole hash") << 2 << 8;
    QTest::newRow("version 3: frames found by their hash prefix") << 3 << 8;
    QTest::newRow("version 4: untimed receptions known by their input's name") << 4 << 8;
    QTest::newRow("version 5: no index per table column") << 5 << 0;
}

// Archives written by the program at each layout (data/README.md), opened by this one:
// brought up to date, every row as the current version writes it, and a second import
// of the same capture adds nothing.
void TestArchiveOpen::olderLayoutMigrated()
{
    QFETCH(int, version);
    QFETCH(int, retaken);
    const QString fixture = QFINDTESTDATA(QStringLiteral("data/archive-v%1.db").arg(version));
    // The rows as the last layout before the capture fingerprint wrote them, or as this
    // layout's own.
    const QString current
        = QFINDTESTDATA(version < 5 ? "data/archive-v4.db" : "data/archive-v5.db");
    QVERIFY(!fixture.isEmpty() && !current.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("older.db"));
    QVERIFY(QFile::copy(fixture, path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QStringList expected = contentOf(current);
    QCOMPARE(expected.size(), 24);
    QCOMPARE(contentOf(path), expected);
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
        QCOMPARE(archive.count(ArchiveQuery(), &error), qint64(24));
        // The same receptions again: known frames, known timed receptions; those without
        // a reception time, kept under their input's name, are taken once more under
        // their capture's fingerprint, and only once.
        QList<ArchivedFrame> all;
        QVERIFY(archive.read(
            ArchiveQuery(),
            [&all](const ArchivedFrame &f) {
                all.append(f);
                return true;
            },
            &error));
        archive.setStation(QStringLiteral("fixture"));
        for (const ArchivedFrame &f : all)
            archive.add(f.raw, f.input, f.position);
        QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
        QCOMPARE(archive.newFrames(), 0);
        QCOMPARE(archive.newReceptions(), retaken);
        for (const ArchivedFrame &f : all.mid(0, 24))
            archive.add(f.raw, f.input, f.position);
        QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
        QCOMPARE(archive.newReceptions(), retaken);
    }
    QCOMPARE(contentOf(path).mid(0, 24), expected);
    // The indexes of an archive made today.
    const QString made = dir.filePath(QStringLiteral("made.db"));
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(made, &error), qPrintable(error));
    }
    QCOMPARE(indexesOf(path), indexesOf(made));
    QVERIFY(indexesOf(path).contains(QStringLiteral("frames_source")));
    // The receptions without a reception time keep their input's name as their key.
    QCOMPARE(valueOf(path,
                     "SELECT count(*) FROM receptions WHERE reception_unix_ms IS NULL "
                     "AND capture = input"),
             QString::number(retaken));
}

// The frame text each line of a capture in data/ gives: a KISS line as its bytes show it
// (lower case), a bare AX.25 line as it was written between the KISS prefix and FEND.
QByteArrayList captureTexts(const QString &path)
{
    QByteArrayList texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        line = line.mid(line.indexOf('|') + 1);
        texts << (line.startsWith("c0") ? "c0" + line : "c0c000" + line + "c0");
    }
    return texts;
}

// An archive of layout 7 (data/README.md) holding the capture's frames as KISS lines (lower
// case) and as bare AX.25 lines in upper case, heard by the station "fixture" (the same
// timed receptions twice) and by "upper": one frame each once opened, each reception with
// the text it was read as, nothing added by the captures again.
void TestArchiveOpen::caseFramesMerged()
{
    const QString fixture = QFINDTESTDATA("data/archive-v7.db");
    const QString lower = QFINDTESTDATA("data/fixture.hex");
    const QString upper = QFINDTESTDATA("data/fixture-upper.hex");
    QVERIFY(!fixture.isEmpty() && !lower.isEmpty() && !upper.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.db"));
    QVERIFY(QFile::copy(fixture, path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(valueOf(path, "SELECT version FROM schema_version"), QStringLiteral("7"));
    QCOMPARE(valueOf(path, "SELECT count(*) FROM frames"), QStringLiteral("48"));
    QCOMPARE(valueOf(path, "SELECT count(*) FROM receptions"), QStringLiteral("72"));

    const QHash<QString, QByteArrayList> texts {
        {QStringLiteral("fixture.hex"), captureTexts(lower)},
        {QStringLiteral("fixture-upper.hex"), captureTexts(upper)}};
    QCOMPARE(texts.value(QStringLiteral("fixture.hex")).size(), 24);
    QVERIFY(texts.value(QStringLiteral("fixture-upper.hex")).value(0).contains("9C9E"));
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
    QCOMPARE(archive.migrationNotice(),
             path
                 + QStringLiteral(": 24 frames that differed from another only in letter case "
                                  "merged into it, their receptions kept"));
    QCOMPARE(valueOf(path, "SELECT count(*) FROM frames"), QStringLiteral("24"));
    // The timed receptions of "fixture" read twice are one each; those without a time
    // come from two captures (their fingerprints differ) and stay two.
    QCOMPARE(valueOf(path, "SELECT count(*) FROM receptions"), QStringLiteral("56"));
    QCOMPARE(valueOf(path, "SELECT count(*) FROM frames WHERE frame_hex GLOB '*[A-F]*'"),
             QStringLiteral("0"));
    QList<ArchivedFrame> all;
    QVERIFY(archive.read(
        ArchiveQuery(),
        [&all](const ArchivedFrame &f) {
            all.append(f);
            return true;
        },
        &error));
    QCOMPARE(all.size(), 56);
    for (const ArchivedFrame &f : std::as_const(all)) {
        const QByteArray expected
            = texts.value(QFileInfo(f.input).fileName()).value(f.position - 1);
        QVERIFY2(f.raw.text == expected,
                 qPrintable(QStringLiteral("%1 at %2 of %3: %4")
                                .arg(f.station, QString::number(f.position), f.input,
                                     QString::fromLatin1(f.raw.text.left(20)))));
    }
    // The captures again: nothing new.
    for (const ArchivedFrame &f : std::as_const(all)) {
        archive.setStation(f.station);
        archive.add(f.raw, f.input, f.position);
    }
    QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
    QCOMPARE(archive.newFrames(), 0);
    QCOMPARE(archive.newReceptions(), 0);
}

// An archive of layout 9 (the v5 fixture taken through the frozen steps 6 to 9, as the
// program before layout 10 left it) opened by this one: its rows intact, the missions'
// tables there and empty, and its indexes those of an archive made today.
void TestArchiveOpen::version9Migrated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v9.db"));
    const QString fixture = QFINDTESTDATA("data/archive-v5.db");
    QVERIFY(!fixture.isEmpty());
    for (const char *suffix : {"", "-wal", "-shm"})
        QVERIFY(QFile::copy(fixture + QLatin1String(suffix), path + QLatin1String(suffix)));
    for (const char *suffix : {"", "-wal", "-shm"})
        QVERIFY(QFile::setPermissions(path + QLatin1String(suffix),
                                      QFile::ReadOwner | QFile::WriteOwner));
    QStringList steps;
    for (int from = 5; from < 9; ++from)
        steps += Archive::schemaStep(from, false);
    steps << QStringLiteral("UPDATE schema_version SET version = 9");
    QVERIFY(makeDatabase(path, steps));
    QCOMPARE(valueOf(path, "SELECT version FROM schema_version"), QStringLiteral("9"));
    const QStringList expected = contentOf(fixture);
    QCOMPARE(contentOf(path), expected);
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(path, &error), qPrintable(error));
        QCOMPARE(archive.storedVersion(), Archive::schemaVersion);
    }
    QCOMPARE(contentOf(path), expected);
    QCOMPARE(valueOf(path, "SELECT count(*) FROM missions"), QStringLiteral("0"));
    QCOMPARE(valueOf(path, "SELECT count(*) FROM mission_values"), QStringLiteral("0"));
    const QString made = dir.filePath(QStringLiteral("made.db"));
    {
        Archive archive;
        QString error;
        QVERIFY2(archive.open(made, &error), qPrintable(error));
    }
    QCOMPARE(indexesOf(path), indexesOf(made));
    QVERIFY(indexesOf(path).contains(QStringLiteral("mission_values_mission")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString read = qEnvironmentVariable("TST_ARCHIVE_READ");
    if (!read.isEmpty())
        return childRead(read);
    TestArchiveOpen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archiveopen.moc"
