// SPDX-License-Identifier: GPL-3.0-or-later
// A TM timestamp typed by hand.
#include "typedtimestamp.h"

#include <QtTest>

// Checks how eight typed hexadecimal digits become a number of seconds and a date. The bytes are
// read least significant first, after spaces are taken out, and characters after the eighth are
// ignored. Two kinds of bad input are told apart by the date alone, since both give 0 seconds: too
// few characters give the start of 1900, while eight that are not hexadecimal give the 1970 epoch.
class tst_TypedTimestamp : public QObject
{
    Q_OBJECT

private slots:
    void litTempsSaisi_data();
    void litTempsSaisi();
};

void tst_TypedTimestamp::litTempsSaisi_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QDateTime>("date");

    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    // Midnight in local time, unlike the epoch above, which is in UTC.
    const QDateTime year1900(QDate(1900, 1, 1), QTime(0, 0));
    QTest::newRow("least significant byte first")
        << "01000000" << 1u << QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC);
    // The bytes 78 56 34 12 reversed are 0x12345678, or 305419896.
    QTest::newRow("spaces between bytes")
        << "78 56 34 12" << 305419896u << QDateTime(QDate(1979, 9, 5), QTime(22, 51, 36), Qt::UTC);
    QTest::newRow("white space around")
        << "\t 78563412 \n"
        << 305419896u << QDateTime(QDate(1979, 9, 5), QTime(22, 51, 36), Qt::UTC);
    QTest::newRow("most significant first reads reversed")
        << "12345678" << 2018915346u << QDateTime::fromSecsSinceEpoch(2018915346, Qt::UTC);
    QTest::newRow("ten characters, first eight count")
        << "0102030405" << 0x04030201u << QDateTime::fromSecsSinceEpoch(0x04030201, Qt::UTC);
    QTest::newRow("seven characters") << "1234567" << 0u << year1900;
    QTest::newRow("empty") << "" << 0u << year1900;
    QTest::newRow("spaces only") << "   " << 0u << year1900;
    QTest::newRow("not hexadecimal") << "0000000g" << 0u << epoch;
    QTest::newRow("0x prefix") << "0x000000" << 0u << epoch;
    QTest::newRow("character beyond Latin-1") << QString::fromUtf8("0000000\u20ac") << 0u << epoch;
    QTest::newRow("tab inside stays") << "0000\t0000" << 0u << epoch;
    // The largest value must stay unsigned; as a signed number it would be -1, a second before the
    // epoch.
    QTest::newRow("upper case") << "FFFFFFFF" << 4294967295u
                                << QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15), Qt::UTC);
}

void tst_TypedTimestamp::litTempsSaisi()
{
    QFETCH(QString, texte);
    QFETCH(quint32, seconds);
    QFETCH(QDateTime, date);

    const TypedTimestamp read = ::litTempsSaisi(texte);
    QCOMPARE(read.seconds, seconds);
    // With both sides in UTC, the local 1900 date and the UTC dates are compared as instants.
    QCOMPARE(read.date.toUTC(), date.toUTC());
}

QTEST_APPLESS_MAIN(tst_TypedTimestamp)
#include "tst_typedtimestamp.moc"
