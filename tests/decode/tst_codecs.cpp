// SPDX-License-Identifier: GPL-3.0-or-later
// Field codecs: base-16 parsing, byte order, short fields and fallbacks.
#include "codecs.h"
#include "report.h"

#include <QtTest>

namespace {

// n characters of code 0, as short address fields give them.
QString nuls(int n)
{
    // The explicit count matters: these strings hold real code 0 characters, so nuls(7) has length
    // 7 and does not compare equal to an empty string.
    return QString(n, QChar(0));
}

// Months and days count from 1. Expected dates are built in UTC so that they name the same instant
// whatever time zone the test runs in.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot it is named after. The pair must keep matching names, and the columns fetched
// in the test must match those added in its table by name and type.
class tst_Codecs : public QObject
{
    Q_OBJECT

private slots:
    void decodeIndicatif_data();
    void decodeIndicatif();
    void typeTrame_data();
    void typeTrame();
    void word32_data();
    void word32();
    void word16_data();
    void word16();
    void measurementText_data();
    void measurementText();
};

// Each address is seven pairs of digits, and each pair gives one character: the byte shifted right
// by one bit. So a8 becomes 0x54, "T", and the padding byte 40 becomes 0x20, a space. The result
// has seven characters in every row, even when the frame holds fewer digits.
void tst_Codecs::decodeIndicatif_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("indicatif");

    QTest::newRow("short callsign, SSID 0")
        << QByteArray("a88aa6a8404060") << 0 << QStringLiteral("TEST  0");
    QTest::newRow("SSID 1") << QByteArray("a88aa6a8404062") << 0 << QStringLiteral("TEST  1");
    // 61 and 60 both shift down to 0x30, "0", so the lowest bit leaves no trace in the text.
    QTest::newRow("extension bit dropped")
        << QByteArray("a88aa6a8404061") << 0 << QStringLiteral("TEST  0");
    // The top bit survives the shift and changes the last character: e0 becomes 0x70, "p", where
    // 60 gives "0".
    QTest::newRow("command bit set")
        << QByteArray("a88aa6a84040e0") << 0 << QStringLiteral("TEST  p");
    // SSIDs above 9 run on past the digits in character code: 7e becomes 0x3f, "?", which is 0x30
    // plus 15.
    QTest::newRow("SSID 15") << QByteArray("a88aa6a840407e") << 0 << QStringLiteral("TEST  ?");
    QTest::newRow("upper case") << QByteArray("A88AA6A8404060") << 0 << QStringLiteral("TEST  0");
    // Fourteen digits are read from offset 2, so the closing 9c is not part of the address. The
    // two x characters before the offset must not matter either.
    QTest::newRow("at an offset") << QByteArray("xx9c9e86829898609c") << 2
                                  << QStringLiteral("NOCALL0");
    QTest::newRow("beyond the end") << QByteArray("c0c000") << 6 << nuls(7);
    QTest::newRow("empty frame") << QByteArray() << 6 << nuls(7);
    // The last pair has one digit left: it reads as that digit alone.
    QTest::newRow("half pair at the end")
        << QByteArray("a88aa6a840406") << 0 << QStringLiteral("TEST  ") + QChar(3);
    // A bad pair costs only its own character; the pairs after it are still read at their own
    // places.
    QTest::newRow("invalid pair gives code 0")
        << QByteArray("a88azza8404060") << 0 << QStringLiteral("TE") + QChar(0) + "T  0";
    QTest::newRow("sign is not a digit") << QByteArray("+1") << 0 << nuls(7);
}

void tst_Codecs::decodeIndicatif()
{
    QFETCH(QByteArray, trame);
    QFETCH(int, offset);
    QFETCH(QString, indicatif);
    // The leading :: is needed here: inside the class the plain name finds the test slot, not the
    // codec under test.
    QCOMPARE(::decodeIndicatif(trame, offset), indicatif);
}

// A known type is matched whatever the case of its digits, and its label shows them in lower case.
// An unknown one keeps the frame's own characters in the error label, so F0 stays "F0".
void tst_Codecs::typeTrame_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QString>("lettre");
    QTest::addColumn<QString>("libelle");

    QTest::newRow("00") << QByteArray("00") << "A"
                        << "Trame type A (00)";
    QTest::newRow("0f") << QByteArray("0f") << "B"
                        << "Trame type B (0f)";
    QTest::newRow("0F") << QByteArray("0F") << "B"
                        << "Trame type B (0f)";
    QTest::newRow("ff") << QByteArray("ff") << "C"
                        << "Trame type C (ff)";
    QTest::newRow("Ff") << QByteArray("Ff") << "C"
                        << "Trame type C (ff)";
    QTest::newRow("FF") << QByteArray("FF") << "C"
                        << "Trame type C (ff)";
    QTest::newRow("F0") << QByteArray("F0") << "Erreur"
                        << "Erreur trameF0";
    QTest::newRow("0a") << QByteArray("0a") << "Erreur"
                        << "Erreur trame0a";
    QTest::newRow("01") << QByteArray("01") << "Erreur"
                        << "Erreur trame01";
    QTest::newRow("12") << QByteArray("12") << "Erreur"
                        << "Erreur trame12";
    // The error label takes two characters from the frame whatever its length, and a position past
    // the end gives a code 0 character. "f" is therefore followed by one of them, and an empty
    // type field gives two.
    QTest::newRow("f") << QByteArray("f") << "Erreur"
                       << QString(QStringLiteral("Erreur tramef") + QChar(0));
    QTest::newRow("0 alone") << QByteArray("0") << "Erreur"
                             << QString(QStringLiteral("Erreur trame0") + QChar(0));
    QTest::newRow("empty") << QByteArray() << "Erreur"
                           << QString(QStringLiteral("Erreur trame") + nuls(2));
    // The byte e9 has to come out as the single character U+00E9, which is its Latin-1 reading;
    // taken as UTF-8 it would be an invalid sequence.
    QTest::newRow("Latin-1 byte") << QByteArray("\xe9x") << "Erreur"
                                  << QStringLiteral("Erreur trame\u00e9x");
}

void tst_Codecs::typeTrame()
{
    QFETCH(QByteArray, trame);
    QFETCH(QString, lettre);
    QFETCH(QString, libelle);
    // The type byte is read at the same offset whatever precedes it.
    const QByteArray frame = QByteArray(38, '0') + trame;
    QCOMPARE(::lettreTypeTrame(frame, 38), lettre);
    QCOMPARE(::libelleTypeTrame(frame, 38), libelle);
}

// Four bytes, lowest first, are read three ways: as text with the pairs reversed, as an unsigned
// number and as a date that many seconds after 1970. For 78563412 the pairs turn round to
// 12345678, while the two digits inside each pair keep their order.
void tst_Codecs::word32_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("hexa");
    QTest::addColumn<quint32>("entier");
    QTest::addColumn<QDateTime>("date");

    const QDateTime epoch = utc(1970, 1, 1, 0, 0, 0);
    // This date has no time zone given, so it is local midnight, unlike the epoch above, which is
    // an instant in UTC. A field that is too short gives this date, while one that is whole but
    // unreadable gives the epoch.
    const QDateTime year1900 = QDateTime(QDate(1900, 1, 1), QTime(0, 0));

    QTest::newRow("one") << QByteArray("01000000") << 0 << "00000001" << 1u
                         << utc(1970, 1, 1, 0, 0, 1);
    // These rows straddle the signed 32-bit limit: the value must stay unsigned, so 2^31 falls one
    // second after 2^31 - 1 in 2038 and does not wrap to a negative time.
    QTest::newRow("2^31") << QByteArray("00000080") << 0 << "80000000" << 2147483648u
                          << utc(2038, 1, 19, 3, 14, 8);
    QTest::newRow("2^31 - 1") << QByteArray("ffffff7f") << 0 << "7fffffff" << 2147483647u
                              << utc(2038, 1, 19, 3, 14, 7);
    QTest::newRow("2^32 - 1") << QByteArray("ffffffff") << 0 << "ffffffff" << 4294967295u
                              << utc(2106, 2, 7, 6, 28, 15);
    QTest::newRow("byte order") << QByteArray("78563412") << 0 << "12345678" << 0x12345678u
                                << utc(1979, 9, 5, 22, 51, 36);
    // The text keeps the case of each digit as it stands in the frame, here "0000cdAB", while the
    // number ignores it: 0xcdab is 52651 seconds, or 14:37:31.
    QTest::newRow("case kept") << QByteArray("ABcd0000") << 0 << "0000cdAB" << 0xcdabu
                               << utc(1970, 1, 1, 14, 37, 31);
    QTest::newRow("at offset 42, 50 characters")
        << QByteArray(42, 'x') + "01000000" << 42 << "00000001" << 1u << utc(1970, 1, 1, 0, 0, 1);
    // With 42 characters before it the field needs digits up to position 50. One fewer and the
    // whole field counts as absent: the seven digits that are there are not used.
    QTest::newRow("at offset 42, 49 characters")
        << QByteArray(42, 'x') + "0100000" << 42 << "00000000" << 0u << year1900;
    QTest::newRow("empty") << QByteArray() << 0 << "00000000" << 0u << year1900;
    QTest::newRow("longer frame, first eight count")
        << QByteArray("0102030405") << 0 << "04030201" << 0x04030201u
        << QDateTime::fromSecsSinceEpoch(0x04030201, Qt::UTC);

    // A field that is there but not hexadecimal: kept as text, 0, the epoch. Every
    // position of the field, and what the platform's number parsing would accept.
    for (int i = 0; i < 8; ++i) {
        QByteArray field("00000000");
        field[i] = 'g';
        // The expected text is the field with its four pairs in reverse order. For i = 0 the field
        // g0000000 gives 000000g0, so the bad character moves with its pair.
        QByteArray hexa = field.mid(6, 2) + field.mid(4, 2) + field.mid(2, 2) + field.mid(0, 2);
        QTest::addRow("g at %d", i) << field << 0 << QString::fromLatin1(hexa) << 0u << epoch;
    }
    // Prefixes, signs and spaces are things general number parsers often accept. Here each of the
    // eight positions must hold a hexadecimal digit, or the number is 0 while the text still shows
    // the characters.
    QTest::newRow("0x prefix") << QByteArray("0x120000") << 0 << "0000120x" << 0u << epoch;
    QTest::newRow("plus sign") << QByteArray("+1000000") << 0 << "000000+1" << 0u << epoch;
    QTest::newRow("minus sign") << QByteArray("-1000000") << 0 << "000000-1" << 0u << epoch;
    QTest::newRow("leading space") << QByteArray(" 1000000") << 0 << "000000 1" << 0u << epoch;
}

void tst_Codecs::word32()
{
    QFETCH(QByteArray, trame);
    QFETCH(int, offset);
    QFETCH(QString, hexa);
    QFETCH(quint32, entier);
    QFETCH(QDateTime, date);

    QCOMPARE(::hexa32(trame, offset), hexa);
    QCOMPARE(::entier32(trame, offset), entier);
    const QDateTime read = ::dateTM(trame, offset);
    // The codec hands back local time. The next check turns both sides into UTC, so that it
    // compares instants and holds in any time zone, including for the 1900 date that was built as
    // local midnight.
    QCOMPARE(read.timeSpec(), Qt::LocalTime);
    QCOMPARE(read.toUTC(), date.toUTC());
}

void tst_Codecs::word16_data()
{
    // Raw word bytes as they stand in the frame, and every codec's value.
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("tension");
    QTest::addColumn<double>("courant4200");
    QTest::addColumn<double>("courant5640");
    QTest::addColumn<double>("courant8200k");
    QTest::addColumn<double>("courant18040k");

    // Only the volts are given by hand; each current is those volts divided by the resistance in
    // ohms, so 8200k is 8200000. The values must be streamed in the order the columns were added.
    auto row = [](const char *name, const QByteArray &trame, double temperature, double volts) {
        QTest::newRow(name) << trame << temperature << volts << volts / 4200 << volts / 5640
                            << volts / 8200000 << volts / 18040000;
    };
    // The low byte comes first, so 6400 is the word 0x0064, or 100. The temperature is 100 * 0.25
    // = 25 and the voltage 100 * 5 / 1024 = 0.48828125.
    row("64 00", "6400", 25, 100 * 5 / 1024.0);
    row("00 04", "0004", 256, 5);
    row("ff 03", "ff03", 255.75, 1023 * 5 / 1024.0);
    row("ff 7f", "ff7f", 8191.75, 32767 * 5 / 1024.0);
    // The same word is signed for the temperature and unsigned for the voltage: 0x8000 gives
    // -32768 * 0.25 = -8192 on one side and 32768 * 5 / 1024 = 160 on the other.
    row("00 80", "0080", -8192, 32768 * 5 / 1024.0);
    row("ff ff", "ffff", -0.25, 65535 * 5 / 1024.0);
    row("FF FF upper case", "FFFF", -0.25, 65535 * 5 / 1024.0);
    row("00 00", "0000", 0, 0);
    // The high byte's missing digits are left out: "4" then "64" reads 0x464.
    row("three digits", "640", 25, 100 * 5 / 1024.0);
    row("high byte 04", "6404", 0x464 * 0.25, 0x464 * 5 / 1024.0);
    row("low byte only", "64", 25, 100 * 5 / 1024.0);
    // A lone digit is the low byte's whole value: "6" reads as 6, not 0x60, which gives 6 * 0.25 =
    // 1.5.
    row("one digit", "6", 1.5, 6 * 5 / 1024.0);
    row("empty", "", 0, 0);
    // One bad character in either byte makes the whole word 0; the good byte is not used by
    // itself. In an address, by contrast, only the bad pair is lost.
    row("z in low byte", "6z00", 0, 0);
    row("z in high byte", "640z", 0, 0);
    row("sign", "+100", 0, 0);
    row("space", " 100", 0, 0);
}

void tst_Codecs::word16()
{
    QFETCH(QByteArray, trame);
    QFETCH(double, temperature);
    QFETCH(double, tension);
    QFETCH(double, courant4200);
    QFETCH(double, courant5640);
    QFETCH(double, courant8200k);
    QFETCH(double, courant18040k);

    // Exact equality: the products are exact and only the division by R rounds.
    QCOMPARE(::convTemperature(trame, 0), temperature);
    QCOMPARE(::convTension(trame, 0), tension);
    QCOMPARE(::convCourant4200(trame, 0), courant4200);
    QCOMPARE(::convCourant5640(trame, 0), courant5640);
    QCOMPARE(::convCourant8200k(trame, 0), courant8200k);
    QCOMPARE(::convCourant18040k(trame, 0), courant18040k);
}

// The texts keep six significant digits without trailing zeros, and very small values switch to an
// exponent: 0.000116257 is written out, but the next smaller current becomes 8.65747e-05.
void tst_Codecs::measurementText_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("tension");
    QTest::addColumn<QString>("courant4200");
    QTest::addColumn<QString>("courant5640");
    QTest::addColumn<QString>("courant8200k");
    QTest::addColumn<QString>("courant18040k");

    QTest::newRow("1024") << QByteArray("0004") << "256"
                          << "5"
                          << "0.00119048"
                          << "0.000886525"
                          << "6.09756e-07"
                          << "2.77162e-07";
    QTest::newRow("100") << QByteArray("6400") << "25"
                         << "0.488281"
                         << "0.000116257"
                         << "8.65747e-05"
                         << "5.95465e-08"
                         << "2.70666e-08";
    QTest::newRow("1023") << QByteArray("ff03") << "255.75"
                          << "4.99512"
                          << "0.00118931"
                          << "0.000885659"
                          << "6.09161e-07"
                          << "2.76891e-07";
    QTest::newRow("0xffff") << QByteArray("ffff") << "-0.25"
                            << "319.995"
                            << "0.0761893"
                            << "0.0567367"
                            << "3.90238e-05"
                            << "1.77381e-05";
    QTest::newRow("0x8000") << QByteArray("0080") << "-8192"
                            << "160"
                            << "0.0380952"
                            << "0.0283688"
                            << "1.95122e-05"
                            << "8.86918e-06";
    // Exact ties round away from zero, unlike printf.
    QTest::newRow("tie 304.0625") << QByteArray("40f3") << "-816"
                                  << "304.063"
                                  << "0.0723958"
                                  << "0.0539118"
                                  << "3.70808e-05"
                                  << "1.68549e-05";
    QTest::newRow("zero") << QByteArray() << "0"
                          << "0"
                          << "0"
                          << "0"
                          << "0"
                          << "0";
}

// Each value goes through its codec and then through texteMesure, so a failure here with word16
// passing points at the formatting.
void tst_Codecs::measurementText()
{
    QFETCH(QByteArray, trame);
    QFETCH(QString, temperature);
    QFETCH(QString, tension);
    QFETCH(QString, courant4200);
    QFETCH(QString, courant5640);
    QFETCH(QString, courant8200k);
    QFETCH(QString, courant18040k);

    QCOMPARE(texteMesure(::convTemperature(trame, 0)), temperature);
    QCOMPARE(texteMesure(::convTension(trame, 0)), tension);
    QCOMPARE(texteMesure(::convCourant4200(trame, 0)), courant4200);
    QCOMPARE(texteMesure(::convCourant5640(trame, 0)), courant5640);
    QCOMPARE(texteMesure(::convCourant8200k(trame, 0)), courant8200k);
    QCOMPARE(texteMesure(::convCourant18040k(trame, 0)), courant18040k);
}

QTEST_APPLESS_MAIN(tst_Codecs)
#include "tst_codecs.moc"
