// SPDX-License-Identifier: GPL-3.0-or-later
// Archive targets as shown and as remembered: no password in either.
#include "archivetarget.h"

#include <QtTest>

class tst_ArchiveTarget : public QObject
{
    Q_OBJECT

private slots:
    void passwords_data();
    void passwords();
};

void tst_ArchiveTarget::passwords_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QString>("remembered");

    QTest::newRow("user and password") << "postgresql://qa:S3cretPw@/mission?host=/run/pg"
                                       << "postgresql://qa:***@/mission?host=/run/pg"
                                       << "postgresql://qa@/mission?host=/run/pg";
    QTest::newRow("with a host and port") << "postgres://qa:S3cret@db.example:5433/mission"
                                          << "postgres://qa:***@db.example:5433/mission"
                                          << "postgres://qa@db.example:5433/mission";
    QTest::newRow("an '@' and ':' in the password") << "postgresql://qa:p@ss:w0rd@db/mission"
                                                    << "postgresql://qa:***@db/mission"
                                                    << "postgresql://qa@db/mission";
    QTest::newRow("password parameter")
        << "postgresql:///mission?host=/run/pg&password=S3cret&user=qa"
        << "postgresql:///mission?host=/run/pg&password=***&user=qa"
        << "postgresql:///mission?host=/run/pg&user=qa";
    QTest::newRow("the password parameter alone") << "postgresql://qa@/mission?password=S3cret"
                                                  << "postgresql://qa@/mission?password=***"
                                                  << "postgresql://qa@/mission";
    QTest::newRow("both") << "postgresql://qa:A@/m?password=B&port=x"
                          << "postgresql://qa:***@/m?password=***&port=x"
                          << "postgresql://qa@/m?port=x";
    QTest::newRow("no password") << "postgresql://qa@host/mission"
                                 << "postgresql://qa@host/mission"
                                 << "postgresql://qa@host/mission";
    QTest::newRow("no user") << "postgresql://host:5432/mission"
                             << "postgresql://host:5432/mission"
                             << "postgresql://host:5432/mission";
    QTest::newRow("an SQLite file with ':' and '@'") << "/data/qa:S3cret@host.db"
                                                     << "/data/qa:S3cret@host.db"
                                                     << "/data/qa:S3cret@host.db";
}

void tst_ArchiveTarget::passwords()
{
    QFETCH(QString, target);
    QFETCH(QString, masked);
    QFETCH(QString, remembered);

    QCOMPARE(maskedArchiveTarget(target), masked);
    QCOMPARE(archiveTargetWithoutPassword(target), remembered);
}

QTEST_GUILESS_MAIN(tst_ArchiveTarget)
#include "tst_archivetarget.moc"
