// SPDX-License-Identifier: GPL-3.0-or-later
// One frame whatever the letter case of its text: the same frames imported as upper-case
// hex lines, lower-case hex lines and binary KISS, each by a station of its own, are one
// frame each in the archive (SQLite and a PostgreSQL cluster of the test's own), and the
// archive gives each station's receptions back byte for byte as its capture reads; the
// frames an archive of the layout before kept twice, merged when it is opened.
#include "archive.h"
#include "framefixtures.h"
#include "postgresserver.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr int frameCount = 42;

// The sample's AX.25 bytes with their last two bytes the frame's number.
QByteArray ax25Number(int i)
{
    QByteArray payload = sampleAx25();
    payload[payload.size() - 1] = char(i & 0xff);
    payload[payload.size() - 2] = char(i >> 8);
    return payload;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// quendal-decode's standard output (its standard error in `err`); a failure (exit code
// other than 0) as a warning and an empty result.
QByteArray decode(const QStringList &arguments, const QString &dataHome, QByteArray *err = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENDAL_DECODE_EXECUTABLE), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("quendal-decode %s: %s", qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return QByteArray();
    }
    if (err)
        *err = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// A number an SQLite archive's query gives; -1 on error.
qint64 liteNumber(const QString &path, const QString &sql)
{
    qint64 value = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("n"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql) && query.next())
            value = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("n"));
    return value;
}

// The frames the layout before this one kept for each letter case: each reception with a
// text of its own gets a frame of that text again, known by the hash of that text, and the
// layout's version goes back to 7 (without the tables of the layouts after it).
bool unmerge(QSqlDatabase db)
{
    QSqlQuery query(db);
    QList<QVariantList> own;
    if (!query.exec(QStringLiteral("SELECT id, frame_id, frame_text FROM receptions WHERE "
                                   "frame_text IS NOT NULL ORDER BY id")))
        return false;
    while (query.next())
        own << QVariantList {query.value(0), query.value(1), query.value(2)};
    const QString columns = QString::fromLatin1(Archive::frameColumns().join(", "));
    QHash<QByteArray, qint64> made;
    for (const QVariantList &reception : std::as_const(own)) {
        const QByteArray text = reception.at(2).toByteArray();
        if (!made.contains(text)) {
            const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
            if (!query.prepare(QStringLiteral("INSERT INTO frames (hash, %1) SELECT ?, %1 FROM "
                                              "frames WHERE id = ? RETURNING id")
                                   .arg(columns)))
                return false;
            query.addBindValue(hash);
            query.addBindValue(reception.at(1));
            if (!query.exec() || !query.next())
                return false;
            made.insert(text, query.value(0).toLongLong());
            query.finish();
            if (!query.prepare(QStringLiteral("UPDATE frames SET frame_hex = ? WHERE id = ?")))
                return false;
            query.addBindValue(text);
            query.addBindValue(made.value(text));
            if (!query.exec())
                return false;
        }
        if (!query.prepare(QStringLiteral("UPDATE receptions SET frame_id = ? WHERE id = ?")))
            return false;
        query.addBindValue(made.value(text));
        query.addBindValue(reception.at(0));
        if (!query.exec())
            return false;
    }
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    return query.exec(QStringLiteral("ALTER TABLE receptions DROP COLUMN frame_text"))
        && query.exec(
            postgres ? QStringLiteral("DROP TRIGGER IF EXISTS receptions_plot_hours ON receptions")
                     : QStringLiteral("DROP TRIGGER IF EXISTS receptions_plot_hours"))
        && query.exec(QStringLiteral("DROP TABLE IF EXISTS plot_hours"))
        && (!postgres || query.exec(QStringLiteral("DROP FUNCTION IF EXISTS plot_hours_add()")))
        && query.exec(QStringLiteral("DROP TABLE IF EXISTS mission_values"))
        && query.exec(QStringLiteral("DROP TABLE IF EXISTS missions"))
        && query.exec(QStringLiteral("DROP TABLE IF EXISTS alarm_events"))
        && query.exec(QStringLiteral("UPDATE schema_version SET version = 7"));
}

} // namespace

class tst_FrameCase : public QObject
{
    Q_OBJECT

private slots:
    void oneFrameWhateverTheCase_data();
    void oneFrameWhateverTheCase();
    void mergedByMigration_data() { oneFrameWhateverTheCase_data(); }
    void mergedByMigration();
};

void tst_FrameCase::oneFrameWhateverTheCase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void tst_FrameCase::oneFrameWhateverTheCase()
{
    QFETCH(bool, postgres);
    PostgresServer server;
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("case.db"));
    if (postgres) {
        QString why;
        if (!server.start(&why))
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + why));
        target = server.target();
    }
    const auto number = [&](const char *sql) {
        return postgres ? server.number(QLatin1String(sql))
                        : liteNumber(target, QLatin1String(sql));
    };
    QByteArray upper, lower, kiss;
    for (int i = 0; i < frameCount; ++i) {
        const QByteArray payload = ax25Number(i);
        upper += payload.toHex().toUpper() + '\n';
        lower += payload.toHex() + '\n';
        kiss += kissFrame(payload);
    }
    const QList<QPair<QString, QByteArray>> captures {{QStringLiteral("upper"), upper},
                                                      {QStringLiteral("lower"), lower},
                                                      {QStringLiteral("kiss"), kiss}};
    for (const auto &[station, bytes] : captures) {
        const QString capture = dir.filePath(station + QStringLiteral(".cap"));
        QVERIFY(writeFile(capture, bytes));
        decode({QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("csv"),
                QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("--archive"),
                target, QStringLiteral("--station"), station, capture},
               dir.path());
    }
    QCOMPARE(number("SELECT count(*) FROM frames"), qint64(frameCount));
    QCOMPARE(number("SELECT count(*) FROM receptions"), qint64(3 * frameCount));
    // The frame keeps the first capture's text (upper case); the others' receptions keep
    // their own.
    QCOMPARE(number("SELECT count(*) FROM receptions WHERE frame_text IS NOT NULL"),
             qint64(2 * frameCount));
    for (const auto &[station, bytes] : captures) {
        const QString capture = dir.filePath(station + QStringLiteral(".cap"));
        const QByteArray direct
            = decode({QStringLiteral("-f"), QStringLiteral("csv"), capture}, dir.path());
        QCOMPARE(direct.count('\n'), 1 + frameCount);
        const QByteArray archived
            = decode({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("--from-archive"),
                      target, QStringLiteral("--station"), station},
                     dir.path());
        QVERIFY2(archived == direct, qPrintable(station));
    }
}

void tst_FrameCase::mergedByMigration()
{
    QFETCH(bool, postgres);
    PostgresServer server;
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("case.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL")
                                                             : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("layout"));
        if (postgres) {
            QString why;
            if (!server.start(&why))
                QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + why));
            target = server.target();
            db.setHostName(server.socketFolder());
            db.setUserName(server.user());
            db.setDatabaseName(QStringLiteral("postgres"));
        } else {
            db.setDatabaseName(target);
        }
        QByteArray upper, lower;
        for (int i = 0; i < frameCount; ++i) {
            upper += ax25Number(i).toHex().toUpper() + '\n';
            lower += ax25Number(i).toHex() + '\n';
        }
        for (const auto &[station, bytes] : {qMakePair(QStringLiteral("lower"), lower),
                                             qMakePair(QStringLiteral("upper"), upper)}) {
            const QString capture = dir.filePath(station + QStringLiteral(".cap"));
            QVERIFY(writeFile(capture, bytes));
            decode({QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("none"),
                    QStringLiteral("--archive"), target, QStringLiteral("--station"), station,
                    capture},
                   dir.path());
        }
        QVERIFY(db.open());
        QVERIFY(unmerge(db));
        QSqlQuery count(db);
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM frames")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2 * frameCount);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("layout"));
    const auto number = [&](const char *sql) {
        return postgres ? server.number(QLatin1String(sql))
                        : liteNumber(target, QLatin1String(sql));
    };
    // Opened to write: merged, said once; the capture again adds nothing.
    QByteArray err;
    decode({QStringLiteral("-f"), QStringLiteral("none"), QStringLiteral("--archive"), target,
            QStringLiteral("--station"), QStringLiteral("upper"),
            dir.filePath(QStringLiteral("upper.cap"))},
           dir.path(), &err);
    QVERIFY2(err.contains(": 42 frames that differed from another only in letter case merged "
                          "into it, their receptions kept\n"),
             err.constData());
    QCOMPARE(number("SELECT version FROM schema_version"), qint64(Archive::schemaVersion));
    QCOMPARE(number("SELECT count(*) FROM frames"), qint64(frameCount));
    QCOMPARE(number("SELECT count(*) FROM receptions"), qint64(2 * frameCount));
    QCOMPARE(number("SELECT count(*) FROM receptions WHERE frame_text IS NOT NULL"),
             qint64(frameCount));
    for (const QString &station : {QStringLiteral("lower"), QStringLiteral("upper")}) {
        const QByteArray direct = decode({QStringLiteral("-f"), QStringLiteral("csv"),
                                          dir.filePath(station + QStringLiteral(".cap"))},
                                         dir.path());
        QCOMPARE(direct.count('\n'), 1 + frameCount);
        const QByteArray archived
            = decode({QStringLiteral("-f"), QStringLiteral("csv"), QStringLiteral("--from-archive"),
                      target, QStringLiteral("--station"), station},
                     dir.path());
        QVERIFY2(archived == direct, qPrintable(station));
    }
}

QTEST_GUILESS_MAIN(tst_FrameCase)
#include "tst_framecase.moc"
