// SPDX-License-Identifier: GPL-3.0-or-later
// The status filter of an archive's read: a frame a mission decoded has its parse's status
// ("ok", or "parse-error" where the parse failed), never a word of the board's reading of
// it; the board's frames keep theirs. On SQLite and PostgreSQL, through each read that filters.
#include "archive.h"
#include "framefixtures.h"
#include "postgresserver.h"

#include <QtTest>

namespace {

constexpr qint64 t0 = 1765700000000;

RawFrame rawOf(const QByteArray &ax25, int second)
{
    return fixtures::receivedFrame(ax25, t0 + qint64(second) * 1000);
}

// The frames, each with whether a mission decoded it and how its parse went: the board
// reads the first mission frame as broken and the second as whole, so that neither
// filter can go by the board's reading.
struct Case
{
    const char *name;
    RawFrame raw;
    bool mission;
    QByteArray parseError;
};

// The board's frame from another source: the board reads it as whole.
QByteArray otherSource()
{
    QByteArray ax25 = fixtures::sampleAx25();
    ax25[7] = char('Q' << 1);
    return ax25;
}

QList<Case> cases()
{
    const QByteArray board = fixtures::sampleAx25();
    return {
        {"board ok", rawOf(board, 0), false, {}},
        {"board error", rawOf(board.left(20), 1), false, {}},
        {"mission ok", rawOf(board.left(30), 2), true, {}},
        {"mission parse-error", rawOf(otherSource(), 3), true, "pack: end of stream at byte 17"},
    };
}

// The board's first status word for its broken frame (and for the first mission frame).
QString boardWord()
{
    return statusWords(decodeFrame(cases().at(1).raw).status).value(0);
}

MissionRecord recordOf(const Case &c)
{
    static const auto identity = [] {
        auto made = std::make_shared<MissionIdentity>();
        made->name = QStringLiteral("sat");
        made->fileHash = QByteArray(32, '\x5a');
        made->fieldsJson = R"([{"name":"n","path":"n","unit":""}])";
        return made;
    }();
    MissionRecord record;
    record.identity = identity;
    record.values = R"({"n":1})";
    record.error = c.parseError;
    return record;
}

} // namespace

class TestMissionStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!boardWord().isEmpty());
        QCOMPARE(statusWords(decodeFrame(cases().at(3).raw).status), QStringList());
        QCOMPARE(statusWords(decodeFrame(cases().at(2).raw).status).value(0), boardWord());
        if (!m_postgres.start(&m_postgresSkip))
            qWarning("PostgreSQL tests will be skipped: %s", qPrintable(m_postgresSkip));
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void filter_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("shown");
        for (const bool postgres : {false, true}) {
            const char *db = postgres ? "PostgreSQL" : "SQLite";
            QTest::addRow("%s: ok", db)
                << postgres << QStringLiteral("ok") << QStringList {"board ok", "mission ok"};
            QTest::addRow("%s: parse-error", db)
                << postgres << QStringLiteral("parse-error") << QStringList {"mission parse-error"};
            QTest::addRow("%s: the board's word", db)
                << postgres << boardWord() << QStringList {"board error"};
            QTest::addRow("%s: a word nobody shows", db)
                << postgres << QStringLiteral("bad-time") << QStringList {};
        }
    }
    void filter()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, status);
        QFETCH(QStringList, shown);
        Archive archive;
        if (!open(archive, postgres))
            return;
        ArchiveQuery query;
        query.status = status;
        QString error;
        QCOMPARE(namesOf(archive.page(query, 0, 100, &error)), shown);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(archive.count(query, &error), qint64(shown.size()));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const bool manyRows : {false, true}) {
            query.manyRows = manyRows;
            QStringList sorted
                = namesOf(archive.sortedPage(query, ArchiveSort::Station, false, 0, 100, &error));
            QVERIFY2(error.isEmpty(), qPrintable(error));
            sorted.sort();
            QCOMPARE(sorted, shown);
        }
    }

private:
    static QStringList namesOf(const QList<ArchivedFrame> &frames)
    {
        QStringList names;
        for (const ArchivedFrame &frame : frames) {
            for (const Case &c : cases()) {
                if (c.raw.receptionMs == frame.raw.receptionMs)
                    names << QLatin1String(c.name);
            }
        }
        return names;
    }

    // The archive of the cases, made once per database.
    bool open(Archive &archive, bool postgres)
    {
        QString target = m_dir.filePath(QStringLiteral("status.db"));
        if (postgres) {
            if (!m_postgres.running()) {
                QTest::qSkip(qPrintable(QStringLiteral("no PostgreSQL server: ") + m_postgresSkip),
                             __FILE__, __LINE__);
                return false;
            }
            target = m_postgres.target();
        }
        QString error;
        if (!archive.open(target, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        bool &made = postgres ? m_postgresMade : m_sqliteMade;
        if (!made) {
            archive.setStation(QStringLiteral("F4TST"));
            int position = 0;
            for (const Case &c : cases()) {
                const MissionRecord record = recordOf(c);
                archive.add(decodeFrame(c.raw), QStringLiteral("pass.kiss"), ++position,
                            c.mission ? &record : nullptr);
            }
            if (!archive.commit()) {
                qWarning("%s", qPrintable(archive.errorString()));
                return false;
            }
            made = true;
        }
        return true;
    }

    QTemporaryDir m_dir;
    PostgresServer m_postgres;
    QString m_postgresSkip;
    bool m_sqliteMade = false;
    bool m_postgresMade = false;
};

QTEST_GUILESS_MAIN(TestMissionStatus)
#include "tst_missionstatus.moc"
