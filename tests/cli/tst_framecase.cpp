// SPDX-License-Identifier: GPL-3.0-or-later
// One frame whatever the letter case of its text: the same frames imported as upper-case
// hex lines, lower-case hex lines and binary KISS, each by a station of its own, are one
// frame each in the archive (SQLite and a PostgreSQL cluster of the test's own), and the
// archive gives each station's receptions back byte for byte as its capture reads.
#include "framefixtures.h"
#include "postgresserver.h"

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

// quendal-decode's standard output; a failure (exit code other than 0) as a warning and an
// empty result.
QByteArray decode(const QStringList &arguments, const QString &dataHome)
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

} // namespace

class tst_FrameCase : public QObject
{
    Q_OBJECT

private slots:
    void oneFrameWhateverTheCase_data();
    void oneFrameWhateverTheCase();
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

QTEST_GUILESS_MAIN(tst_FrameCase)
#include "tst_framecase.moc"
