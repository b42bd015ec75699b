// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded frame: the repeater path taken out so that the window's positions hold,
// every field read once through the codecs, and the status words.
#include "decodedframe.h"
#include "framefixtures.h"
#include "report.h"

#include <QtTest>

#include <cstring>

using namespace fixtures;

namespace {

// The defaults stand for a frame whose digits have not been vouched for and whose reader reported
// nothing. Tests that put bad digits in the text leave knownHex false.
RawFrame raw(const QByteArray &text, bool knownHex = false, quint32 flags = 0)
{
    RawFrame f;
    f.text = text;
    f.knownHex = knownHex;
    f.flags = flags;
    return f;
}

DecodedFrame decoded(const RawFrame &frame)
{
    return decodeFrame(frame);
}

// Each repeater appears as its callsign, then a dash and the SSID when that is not 0, then "*"
// when its H bit is set.
QStringList pathTexts(const DecodedFrame &frame)
{
    QStringList list;
    for (const Address &address : frame.path)
        list << address.pathText();
    return list;
}

// The bytes are compared, not the numbers: 0.0 and -0.0 count as different, and a NaN equals an
// identical NaN. This works only while Measurements is a plain block of values; a pointer or
// padding inside it would make the result meaningless.
bool sameMeasurements(const Measurements &a, const Measurements &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds the path as raw address bytes, with SSIDs counting up from 0. Only the last address
// carries the bit that ends the address field, and the even ones have the H bit set, so three give
// RELAY*, RELAY-1 and RELAY-2*. A count of 0 gives no bytes.
QByteArray repeaters(int count)
{
    QByteArray path;
    for (int i = 0; i < count; ++i)
        path += ax25Address("RELAY", i, i == count - 1, i % 2 == 0);
    return path;
}

} // namespace

// Two ways of decoding are compared throughout: decodeFrame, which takes the repeater path out and
// sets the status, and decodeTrame, which reads the text at fixed positions with any path still in
// it.
class tst_DecodedFrame : public QObject
{
    Q_OBJECT

private slots:
    void sampleFields();
    void repeaterPath_data();
    void repeaterPath();
    void badPath_data();
    void badPath();
    void status_data();
    void status();
    void statusWordsInOrder();
    void badAddress_data();
    void badAddress();
    void callsigns_data();
    void callsigns();
    void addressesReadAsTheWindowDoes_data();
    void addressesReadAsTheWindowDoes();
    void fieldWhollyInside_data();
    void fieldWhollyInside();
    void windowReadingKeepsThePath();
};

void tst_DecodedFrame::sampleFields()
{
    // Every field is the codecs' own value for the same frame text (the sample's values
    // themselves are pinned once, with the sample dump).
    const QByteArray text = sampleFrameText();
    const DecodedFrame r = decoded(raw(text));
    using namespace FrameLayout;
    QCOMPARE(r.trame, text);
    // trame is the text the fields are read from and frameText the frame as it was received. They
    // agree here because the sample has no path; the repeater test shows them apart.
    QCOMPARE(r.frameText, text);
    QCOMPARE(r.destination.text(), decodeIndicatif(text, destination.offset));
    QCOMPARE(r.source.text(), decodeIndicatif(text, source.offset));
    QCOMPARE(r.type, FrameType::A);
    QCOMPARE(frameTypeLetter(r.type), lettreTypeTrame(text, frameType.offset));
    QCOMPARE(r.tmTimestamp.seconds, entier32(text, tmTimestamp.offset));
    QVERIFY(r.tmTimestamp.present);
    QCOMPARE(r.experimentDate.seconds, entier32(text, experimentDate.offset));
    QVERIFY(r.experimentDate.present);
    QVERIFY(sameMeasurements(r.measurements, readMeasurements(text)));
    QVERIFY(r.path.isEmpty());
    QCOMPARE(r.status, 0u);
    QCOMPARE(r.destination.callsignText(), QStringLiteral("NOCALL"));
    QCOMPARE(r.destination.ssid, 0);
    QCOMPARE(r.source.callsignText(), QStringLiteral("N0CALL"));
    QCOMPARE(r.source.ssid, 1);
}

void tst_DecodedFrame::repeaterPath_data()
{
    // Eight is the longest path accepted, so the last row is the upper limit; a ninth address
    // belongs to the bad paths below.
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("path");

    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("one") << 1 << QStringList {"RELAY*"};
    QTest::newRow("two") << 2 << QStringList {"RELAY*", "RELAY-1"};
    QTest::newRow("three") << 3 << QStringList {"RELAY*", "RELAY-1", "RELAY-2*"};
    QTest::newRow("eight") << 8 << QStringList {"RELAY*",   "RELAY-1", "RELAY-2*", "RELAY-3",
                                                "RELAY-4*", "RELAY-5", "RELAY-6*", "RELAY-7"};
}

void tst_DecodedFrame::repeaterPath()
{
    QFETCH(int, count);
    QFETCH(QStringList, path);

    const QByteArray ax25 = sampleAx25();
    const QByteArray text
        = windowText(withPath(ax25, count ? QByteArrayList {repeaters(count)} : QByteArrayList()));
    // The frame is passed as already known to be hexadecimal here, which is true of the text that
    // windowText builds from bytes. The result must still be complete, with no status flag set.
    const DecodedFrame r = decoded(raw(text, true));
    QCOMPARE(repeaterCount(text), count);
    QCOMPARE(pathTexts(r), path);
    QCOMPARE(r.frameText, text);
    // Without the path the frame is the sample, but for the source's extension bit.
    QByteArray plain = sampleFrameText();
    // Digit 33 is the last of the source address. With SSID 1 that byte is 63 when the address
    // field ends there and 62 when repeaters follow, and taking the path out does not set the bit
    // again. With no path the sample is left as it is.
    if (count)
        plain[33] = '2';
    QCOMPARE(r.trame, plain);
    QVERIFY(sameMeasurements(r.measurements, readMeasurements(sampleFrameText())));
    // The report reads trame at fixed positions, so it can match the sample's only if all the
    // path's digits are gone and the later fields have moved back into place.
    QCOMPARE(rapportExperience(r.trame), rapportExperience(sampleFrameText()));
    QCOMPARE(r.type, FrameType::A);
    QCOMPARE(r.tmTimestamp.seconds, 1797241287u);
    QCOMPARE(r.source.callsignText(), QStringLiteral("N0CALL"));
    QCOMPARE(r.status, 0u);
}

void tst_DecodedFrame::badPath_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray ax25 = sampleAx25();
    QByteArray nine;
    for (int i = 0; i < 9; ++i)
        nine += ax25Address("R", i, false);
    // None of the nine addresses has its end bit set, so the search gives up after eight without
    // having found where the fields start.
    QTest::newRow("no end within eight") << windowText(withPath(ax25, {nine}));
    QByteArray open = ax25.left(14);
    // Clearing the lowest bit of the source's SSID byte, the last of the 14 address bytes,
    // announces that repeaters follow. Without this the address field would end at the source and
    // there would be no path to fail on.
    open[13] = char(open[13] & ~1);
    QTest::newRow("frame ends in the path") << windowText(open + ax25Address("R", 1, false));
    // The 34 digits kept end with the source address. Six zero bytes then fill the first
    // repeater's callsign, and "zz" falls on its SSID byte, the one that says whether the path
    // ends.
    QTest::newRow("not hexadecimal in the path")
        << windowText(open).left(34) + QByteArray(12, '0') + "zz" + QByteArray(300, '0');
}

void tst_DecodedFrame::badPath()
{
    QFETCH(QByteArray, text);

    // Read at the window's positions, flagged.
    const DecodedFrame r = decoded(raw(text));
    // -1 means a path that cannot be followed, as distinct from 0 for a frame without repeaters.
    // Nothing is cut out in that case, so trame must stay equal to the text.
    QCOMPARE(repeaterCount(text), -1);
    QCOMPARE(r.trame, text);
    QVERIFY(r.path.isEmpty());
    // Only this bit is tested, since the rows may raise other flags as well: the one with "zz" in
    // it is not hexadecimal either.
    QVERIFY(r.status & BadPath);
}

void tst_DecodedFrame::status_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint32>("readerFlags");
    QTest::addColumn<QByteArray>("words");

    const QByteArray sample = sampleFrameText();
    QTest::newRow("sample") << sample << 0u << QByteArray();
    // fullFrameDigits is the shortest length that holds all the fields. It is an even number,
    // which is why one digit less raises both words and two digits less only the first.
    QTest::newRow("exactly the last field") << sample.left(fullFrameDigits) << 0u << QByteArray();
    QTest::newRow("one digit short")
        << sample.left(fullFrameDigits - 1) << 0u << QByteArray("short-frame;odd-length");
    QTest::newRow("two digits short")
        << sample.left(fullFrameDigits - 2) << 0u << QByteArray("short-frame");
    // Zero digits is an even length, so odd-length does not appear, but there is no type byte to
    // recognise.
    QTest::newRow("empty") << QByteArray() << 0u << QByteArray("short-frame;unknown-type");
    QTest::newRow("odd length") << sample + "0" << 0u << QByteArray("odd-length");
    QByteArray nonHex = sample;
    // Digit 300 lies behind the decoded fields, so no value changes; the flag covers the whole
    // text and not just the parts that are read.
    nonHex[300] = 'z';
    QTest::newRow("non-hex after the fields") << nonHex << 0u << QByteArray("non-hex");
    QByteArray typeB = sample;
    typeB.replace(38, 2, "0F");
    QTest::newRow("type B upper case") << typeB << 0u << QByteArray();
    QByteArray unknown = sample;
    unknown.replace(38, 2, "42");
    QTest::newRow("unknown type") << unknown << 0u << QByteArray("unknown-type");
    // Flags set by the reader before decoding must come through along with any that the decoding
    // adds, and show up in the same list of words.
    QTest::newRow("reader's flags kept")
        << sample << quint32(BadEscape | BadTime) << QByteArray("bad-escape;bad-time");
}

void tst_DecodedFrame::status()
{
    QFETCH(QByteArray, text);
    QFETCH(quint32, readerFlags);
    QFETCH(QByteArray, words);

    const DecodedFrame r = decoded(raw(text, false, readerFlags));
    QCOMPARE(statusText(r.status), words);
    // The joined text and the word list are two outputs of the same flags and must not drift
    // apart. No flags gives an empty list, which joins to an empty string.
    QCOMPARE(statusWords(r.status).join(u';').toLatin1(), words);
}

void tst_DecodedFrame::statusWordsInOrder()
{
    // With all 32 bits set, the words appear in one fixed order and bits that have no word add
    // nothing. A new status word has to be added to this string, at its place in the order.
    QCOMPARE(statusText(~0u),
             QByteArray("short-frame;odd-length;non-hex;unknown-type;bad-escape;bad-path;"
                        "bad-time;bad-address"));
    QCOMPARE(statusText(0), QByteArray());
}

void tst_DecodedFrame::badAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("words");

    const QByteArray ax25 = sampleAx25();
    // Swaps the first seven bytes, the destination, and leaves the rest alone. The next helper
    // does the same for bytes 7 to 13, the source, so each row spoils one address only.
    const auto destination = [&ax25](const QByteArray &address) {
        return windowText(address + ax25.mid(7));
    };
    const auto source = [&ax25](const QByteArray &address) {
        return windowText(ax25.left(7) + address + ax25.mid(14));
    };
    const QByteArray bad = "bad-address";

    QTest::newRow("sample") << windowText(ax25) << QByteArray();
    QTest::newRow("letters, digits and padding")
        << destination(ax25Address("AB1", 15, false)) << QByteArray();
    // The top bit of the SSID byte is allowed on any address, so it must not be taken for a fault.
    QTest::newRow("H bit on the destination")
        << destination(ax25Address("NOCALL", 0, false, true)) << QByteArray();
    QTest::newRow("lower-case destination") << destination(ax25Address("nocall", 0, false)) << bad;
    QTest::newRow("lower-case source") << source(ax25Address("F4kxa", 1, true)) << bad;
    QTest::newRow("punctuation") << source(ax25Address("F4-KX", 1, true)) << bad;
    QTest::newRow("space inside") << source(ax25Address("F4 KX", 1, true)) << bad;
    QByteArray lowBit = ax25;
    // The lowest bit may be set only in an address's seventh byte, where it ends the address
    // field. Here it is set in the third, a callsign letter.
    lowBit[2] = char(lowBit[2] | 1);
    QTest::newRow("low bit in a callsign byte") << windowText(lowBit) << bad;
    // The end bit is in the right byte but on the wrong address: a source must always follow, so
    // the field cannot end at the destination.
    QTest::newRow("destination ends the address field")
        << destination(ax25Address("NOCALL", 0, true)) << bad;
    QTest::newRow("repeater") << windowText(withPath(ax25, {ax25Address("WIDE2", 2, true, true)}))
                              << QByteArray();
    QTest::newRow("lower-case repeater") << windowText(
        withPath(ax25, {ax25Address("RELAY", 1, false), ax25Address("wide2", 2, true)}))
                                         << bad;
    // Only the bytes the frame holds are judged.
    QTest::newRow("frame ends in the source")
        << windowText(ax25).left(26) << QByteArray("short-frame;unknown-type");
}

void tst_DecodedFrame::badAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, words);

    // Flagged, and decoded as it always was.
    const DecodedFrame r = decoded(raw(text));
    QCOMPARE(statusText(r.status), words);
    // Decoding trame again at fixed positions must give the same addresses and measurements, so
    // the flag changes nothing in the values. It also works for the repeater rows, because trame
    // no longer holds the path.
    const DecodedFrame window = decodeTrame(r.trame);
    QCOMPARE(r.destination.text(), window.destination.text());
    QCOMPARE(r.source.text(), window.source.text());
    QVERIFY(sameMeasurements(r.measurements, window.measurements));
}

void tst_DecodedFrame::callsigns_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<int>("ssid");

    QTest::newRow("padded") << QStringLiteral("AB1   0") << QStringLiteral("AB1") << 0;
    // The SSID is the low four bits of the last character: "?" is 0x3f and gives 15, "p" is 0x70
    // and gives 0. The callsign is the first six characters without their trailing spaces.
    QTest::newRow("SSID 15") << QStringLiteral("NOCALL?") << QStringLiteral("NOCALL") << 15;
    QTest::newRow("H bit set") << QStringLiteral("NOCALLp") << QStringLiteral("NOCALL") << 0;
    QTest::newRow("space inside kept") << QStringLiteral("A B   1") << QStringLiteral("A B") << 1;
    QTest::newRow("code 0 as '?'") << QString(7, QChar(0)) << QStringLiteral("??????") << 0;
}

void tst_DecodedFrame::callsigns()
{
    QFETCH(QString, address);
    QFETCH(QString, callsign);
    QFETCH(int, ssid);

    // The address's bytes are its characters shifted left by one bit.
    QByteArray bytes;
    for (QChar c : address)
        bytes.append(char(c.unicode() << 1));
    QByteArray text = sampleFrameText();
    // Seven bytes make 14 digits, which replace exactly the 14 of the destination. The length
    // stays the same, so the fields after it keep their positions.
    text.replace(FrameLayout::destination.offset, bytes.size() * 2, bytes.toHex());
    const DecodedFrame r = decodeTrame(text);
    QCOMPARE(r.destination.text(), address);
    QCOMPARE(r.destination.callsignText(), callsign);
    QCOMPARE(r.destination.ssid, ssid);
}

void tst_DecodedFrame::addressesReadAsTheWindowDoes_data()
{
    QTest::addColumn<QByteArray>("text");

    using namespace FrameLayout;
    const QByteArray sample = sampleFrameText();
    // Cut inside either address, on a pair's boundary or after a lone digit.
    for (qsizetype cut :
         {destination.offset, destination.offset + 1, destination.offset + 7, source.offset,
          source.offset + 5, source.offset + 12, source.offset + 13}) {
        QTest::addRow("cut after %lld digits", qlonglong(cut)) << sample.left(cut);
    }
    QByteArray nonHex = sample;
    // One bad digit is the second of its pair and the other the first, here in the source's SSID.
    // Either way the whole pair must read as the codec reads it.
    nonHex[destination.offset + 3] = 'g';
    nonHex[source.offset + 12] = ' ';
    QTest::newRow("non-hex digits") << nonHex;
    QTest::newRow("upper case") << sample.toUpper();
}

void tst_DecodedFrame::addressesReadAsTheWindowDoes()
{
    QFETCH(QByteArray, text);

    // Read in one pass without the codec's string, the characters are still the codec's.
    const DecodedFrame r = decoded(raw(text));
    QCOMPARE(r.destination.text(), decodeIndicatif(text, FrameLayout::destination.offset));
    QCOMPARE(r.source.text(), decodeIndicatif(text, FrameLayout::source.offset));
}

void tst_DecodedFrame::fieldWhollyInside_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("tmPresent");
    QTest::addColumn<bool>("experimentDatePresent");

    // The TM timestamp ends at digit 50, the experiment date at digit 70.
    QTest::newRow("49 digits") << 49 << false << false;
    QTest::newRow("50 digits") << 50 << true << false;
    QTest::newRow("69 digits") << 69 << true << false;
    QTest::newRow("70 digits") << 70 << true << true;
}

void tst_DecodedFrame::fieldWhollyInside()
{
    QFETCH(int, digits);
    QFETCH(bool, tmPresent);
    QFETCH(bool, experimentDatePresent);

    // The cut falls one digit before a field's end or exactly on it: the TM timestamp starts at
    // digit 42 and has eight digits, so 49 leaves it one short and 50 completes it.
    const QByteArray text = sampleFrameText().left(digits);
    const DecodedFrame r = decodeTrame(text);
    QCOMPARE(r.tmTimestamp.present, tmPresent);
    QCOMPARE(r.experimentDate.present, experimentDatePresent);
    // A field cut short reads as the window reads it, present or not.
    QCOMPARE(r.tmTimestamp.seconds, entier32(text, FrameLayout::tmTimestamp.offset));
}

// decodeTrame must not look for repeaters: path stays empty and trame keeps the whole text. The
// measurements are then whatever stands at the fixed positions, moved along by the extra address,
// and must equal what readMeasurements gets from that same text.
void tst_DecodedFrame::windowReadingKeepsThePath()
{
    // The window reads at fixed positions whatever follows the source address.
    const QByteArray text = windowText(withPath(sampleAx25(), {ax25Address("RELAY", 1, true)}));
    const DecodedFrame r = decodeTrame(text);
    QVERIFY(r.path.isEmpty());
    QCOMPARE(r.trame, text);
    QCOMPARE(r.destination.text(), decodeIndicatif(text, FrameLayout::destination.offset));
    QVERIFY(sameMeasurements(r.measurements, readMeasurements(text)));
}

QTEST_GUILESS_MAIN(tst_DecodedFrame)
#include "tst_decodedframe.moc"
