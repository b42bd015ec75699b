// SPDX-License-Identifier: GPL-3.0-or-later
// Dump normalisation and spaced hexadecimal.
#include "frametext.h"
#include "sampledump.h"

#include <QtTest>

// Checks how a pasted dump becomes a plain string of digits, and how that string is spaced out
// again for display. In each line, nettoieTrame drops what stands before the first colon, then
// removes white space, NULs and further colons; it does not check that the rest is hexadecimal.
// Most cases are table rows, and the last test runs both functions on the sample dump. Test
// methods share names with the functions and the data they check, so calls need the leading :: to
// reach the global ones.
class tst_FrameText : public QObject
{
    Q_OBJECT

private slots:
    void nettoieTrame_data();
    void nettoieTrame();
    void latin1Conversion();
    void espaceHexa_data();
    void espaceHexa();
    void sampleDump();
};

void tst_FrameText::nettoieTrame_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<QByteArray>("trame");

    QTest::newRow("numbered lines")
        << QByteArray("00000000: c0 c0 00\n00000001: 8c 68") << QByteArray("c0c0008c68");
    QTest::newRow("lines without colon")
        << QByteArray("c0 c0 00\n8c 68") << QByteArray("c0c0008c68");
    QTest::newRow("blank and white lines, CRLF")
        << QByteArray("\r\n  \t\n00000000: c0 c0 00  \r\n\n \v\f \n00000001: 8c 68\r\n\n")
        << QByteArray("c0c0008c68");
    // Without a line break the second number is taken for data: its digits stay and only its colon
    // goes.
    QTest::newRow("two numbered lines run together")
        << QByteArray("00000000: c0 c0 00000001: 8c") << QByteArray("c0c0000000018c");
    QTest::newRow("data before the first colon goes")
        << QByteArray("c0 c0: 00") << QByteArray("00");
    QTest::newRow("only the first colon of a line counts")
        << QByteArray("x: a1:b2\ny: c3") << QByteArray("a1b2c3");
    QTest::newRow("case and foreign characters pass")
        << QByteArray("C0 c0 zz") << QByteArray("C0c0zz");
    QTest::newRow("wide gaps and tabs")
        << QByteArray("00000000: c0\t c0   00  8c") << QByteArray("c0c0008c");
    // The explicit length 5 is needed, as the array would otherwise end at the NUL.
    QTest::newRow("NUL dropped") << QByteArray("c0\0c0", 5) << QByteArray("c0c0");
    // Only a line feed ends a line. All of this is one line, so "a1" and "b2" both stand before
    // its first colon and go.
    QTest::newRow("CR, VT and FF do not end a line")
        << QByteArray("a1\rb2: c3\vd4") << QByteArray("c3d4");
    QTest::newRow("colon alone") << QByteArray(":") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("white space only") << QByteArray(" \n\t\r\n ") << QByteArray();
    QTest::newRow("odd length kept") << QByteArray("c0 c") << QByteArray("c0c");
}

void tst_FrameText::nettoieTrame()
{
    QFETCH(QByteArray, dump);
    QFETCH(QByteArray, trame);
    QCOMPARE(::nettoieTrame(dump), trame);
}

void tst_FrameText::latin1Conversion()
{
    // The window reads its box as Latin-1: a character beyond it reaches the frame as "?".
    const QString pasted = QStringLiteral("00000000: c0 c\u20ac0 \u00e9");
    // The euro sign has become "?" before cleaning, and like the byte e9 it passes through as a
    // foreign character.
    QCOMPARE(::nettoieTrame(pasted.toLatin1()), QByteArray("c0c?0\xe9"));
}

void tst_FrameText::espaceHexa_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<char>("separateur");
    QTest::addColumn<QString>("spaced");

    // The separator goes in front of each pair, the first included, so the text starts with one.
    QTest::newRow("pairs") << QByteArray("c0c0008c68") << ' ' << QStringLiteral(" c0 c0 00 8c 68");
    // A last digit without a partner forms a group of its own.
    QTest::newRow("odd length") << QByteArray("c0c") << ' ' << QStringLiteral(" c0 c");
    QTest::newRow("one pair") << QByteArray("c0") << ' ' << QStringLiteral(" c0");
    QTest::newRow("one digit") << QByteArray("c") << ' ' << QStringLiteral(" c");
    QTest::newRow("empty") << QByteArray() << ' ' << QString();
    QTest::newRow("other separator") << QByteArray("abcd") << ':' << QStringLiteral(":ab:cd");
    QTest::newRow("bytes read as Latin-1")
        << QByteArray("\xe9?") << ' ' << QStringLiteral(" \u00e9?");
}

void tst_FrameText::espaceHexa()
{
    QFETCH(QByteArray, trame);
    QFETCH(char, separateur);
    QFETCH(QString, spaced);
    QCOMPARE(::espaceHexa(trame, separateur), spaced);
}

void tst_FrameText::sampleDump()
{
    const QByteArray trame = ::nettoieTrame(QByteArray(::sampleDump));
    // 276 bytes at two digits each, the 552 digits that the layout tests count on.
    QCOMPARE(trame.size(), 2 * 276);
    QVERIFY(trame.startsWith("c0c000"));
    QVERIFY(trame.endsWith("c0"));
    // Each byte takes a separator and two digits, 828 characters in all.
    QCOMPARE(::espaceHexa(trame, ' ').size(), 3 * 276);
}

QTEST_APPLESS_MAIN(tst_FrameText)
#include "tst_frametext.moc"
