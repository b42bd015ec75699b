// SPDX-License-Identifier: GPL-3.0-or-later
// Binary KISS: FEND runs, split points, escapes, bad escapes, oversize frames, time
// frames, commands, and the frame text handed to the decoder.
#include "framecollector.h"
#include "framefixtures.h"
#include "kissdecoder.h"

#include <QtTest>

using namespace fixtures;

namespace {

const QByteArray FEND(1, char(0xc0));

void feedAll(KissDecoder &kiss, const QByteArray &stream, bool closeOpenFrame = false)
{
    kiss.feed(stream);
    kiss.finish(closeOpenFrame);
}

// Several frames with escapes, FEND runs, a time frame and a non-data frame.
QByteArray mixedStream()
{
    return FEND + FEND + kissFrame("\x01\xc0\x02") + kissTime(1797241287123)
        + kissFrame(sampleAx25()) + FEND + FEND + FEND + kissFrame("\xdb\xdb\xc0\xc0", 0x06)
        + kissFrame("\xc0", 0x10)
        + kissFrame("a\xdb"
                    "b");
}

} // namespace

class tst_KissDecoder : public QObject
{
    Q_OBJECT

private slots:
    void openEndNotices_data();
    void openEndNotices();
    void frames_data();
    void frames();
    void splitPoints_data();
    void splitPoints();
    void escapeAtEveryPosition_data();
    void escapeAtEveryPosition();
    void badEscape_data();
    void badEscape();
    void oversize_data();
    void oversize();
    void timeFrames_data();
    void timeFrames();
    void frameText_data();
    void frameText();
    void builder();
};

void tst_KissDecoder::frames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("skipped");

    QTest::newRow("one frame") << kissFrame("abc") << QByteArrayList {"abc"} << QList<int> {0} << 0
                               << 0;
    QTest::newRow("FEND run before") << FEND + FEND + FEND + kissFrame("abc")
                                     << QByteArrayList {"abc"} << QList<int> {0} << 0 << 0;
    QTest::newRow("FEND run after")
        << kissFrame("abc") + FEND + FEND << QByteArrayList {"abc"} << QList<int> {0} << 0 << 0;
    QTest::newRow("only FENDs") << QByteArray(50, char(0xc0)) << QByteArrayList() << QList<int>()
                                << 0 << 0;
    QTest::newRow("shared FEND") << QByteArray("\xc0\x00"
                                               "a\xc0\x00"
                                               "b\xc0",
                                               7)
                                 << QByteArrayList {"a", "b"} << QList<int> {0, 0} << 0 << 0;
    QTest::newRow("window's double FEND") << QByteArray("\xc0\xc0\x00"
                                                        "abc\xc0",
                                                        7)
                                          << QByteArrayList {"abc"} << QList<int> {0} << 0 << 0;
    QTest::newRow("escaped FEND and FESC")
        << kissFrame("\xc0\xdb\xc0") << QByteArrayList {"\xc0\xdb\xc0"} << QList<int> {0} << 0 << 0;
    QTest::newRow("FESC TFEND spelt out")
        << QByteArray("\xc0\x00\xdb\xdc\xdb\xdd\xc0", 7) << QByteArrayList {"\xc0\xdb"}
        << QList<int> {0} << 0 << 0;
    QTest::newRow("TFEND alone is data") << QByteArray("\xc0\x00\xdc\xdd\xc0", 5)
                                         << QByteArrayList {"\xdc\xdd"} << QList<int> {0} << 0 << 0;
    QTest::newRow("data on port 1")
        << kissFrame("x", 0x10) << QByteArrayList {"x"} << QList<int> {0x10} << 0 << 0;
    QTest::newRow("command byte only")
        << QByteArray("\xc0\x00\xc0", 3) << QByteArrayList {""} << QList<int> {0} << 0 << 0;
    QTest::newRow("non-data commands skipped")
        << kissFrame("\x32", 0x01) + kissFrame("\x01", 0x06) + kissFrame("", 0xff) + kissFrame("d")
        << QByteArrayList {"d"} << QList<int> {0} << 0 << 3;
    QTest::newRow("bytes before the first FEND")
        << QByteArray("junk") + kissFrame("d") << QByteArrayList {"d"} << QList<int> {0} << 1 << 0;
    QTest::newRow("no FEND at all")
        << QByteArray("junk") << QByteArrayList() << QList<int>() << 1 << 0;
    QTest::newRow("no closing FEND") << kissFrame("d")
            + QByteArray("\xc0\x00"
                         "partial",
                         9) << QByteArrayList {"d"}
                                     << QList<int> {0} << 1 << 0;
    QTest::newRow("empty input") << QByteArray() << QByteArrayList() << QList<int>() << 0 << 0;
}

void tst_KissDecoder::frames()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, payloads);
    QFETCH(QList<int>, commands);
    QFETCH(int, dropped);
    QFETCH(int, skipped);

    KissCollector sink;
    KissDecoder kiss(sink);
    feedAll(kiss, stream);
    QCOMPARE(sink.payloads, payloads);
    QCOMPARE(sink.commands, commands);
    QCOMPARE(sink.drops.size(), dropped);
    QCOMPARE(sink.skips, skipped);
}

void tst_KissDecoder::splitPoints_data()
{
    QTest::addColumn<QByteArray>("stream");

    QTest::newRow("mixed") << mixedStream();
    QTest::newRow("escapes only") << kissFrame("\xc0\xc0\xdb\xdb\xc0\xdb");
    QTest::newRow("bad escape between frames")
        << kissFrame("a") + QByteArray("\xc0\x00\xdb\x41\xc0", 5) + kissFrame("b");
}

void tst_KissDecoder::splitPoints()
{
    QFETCH(QByteArray, stream);

    KissCollector whole;
    KissDecoder reference(whole);
    feedAll(reference, stream);
    QVERIFY(!whole.payloads.isEmpty());

    // Every split into two chunks, then one byte at a time, gives the same frames.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        KissCollector sink;
        KissDecoder kiss(sink);
        kiss.feed(QByteArrayView(stream).first(cut));
        kiss.feed(QByteArrayView(stream).sliced(cut));
        kiss.finish(false);
        QVERIFY2(sink.payloads == whole.payloads, qPrintable(QString::number(cut)));
        QVERIFY2(sink.receptions == whole.receptions, qPrintable(QString::number(cut)));
        QCOMPARE(sink.drops.size(), whole.drops.size());
        QCOMPARE(sink.skips, whole.skips);
    }
    KissCollector bytewise;
    KissDecoder kiss(bytewise);
    for (char c : stream)
        kiss.feed(QByteArrayView(&c, 1));
    kiss.finish(false);
    QCOMPARE(bytewise.payloads, whole.payloads);
    QCOMPARE(bytewise.receptions, whole.receptions);
}

void tst_KissDecoder::escapeAtEveryPosition_data()
{
    QTest::addColumn<char>("special");

    QTest::newRow("FEND (C0)") << char(0xc0);
    QTest::newRow("FESC (DB)") << char(0xdb);
}

void tst_KissDecoder::escapeAtEveryPosition()
{
    QFETCH(char, special);

    const QByteArray ax25 = sampleAx25();
    for (qsizetype at = 0; at < ax25.size(); ++at) {
        QByteArray payload = ax25;
        payload[at] = special;
        KissCollector sink;
        KissDecoder kiss(sink);
        feedAll(kiss, kissFrame(payload));
        QCOMPARE(sink.payloads.size(), 1);
        QVERIFY2(sink.payloads.first() == payload, qPrintable(QString::number(at)));
        // Every later field stays where the layout puts it.
        QByteArray text;
        kissFrameText(0, sink.payloads.first(), text);
        QCOMPARE(text.size(), windowText(ax25).size());
    }
}

void tst_KissDecoder::badEscape_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::addColumn<int>("dropped");

    const QByteArray bad("\xc0\x00"
                         "ab\xdb\x41"
                         "cd\xc0",
                         9);
    const QByteArray next = kissFrame("next");
    QTest::newRow("dropped") << bad + next << false << QByteArrayList {"next"} << 1;
    QTest::newRow("kept") << bad + next << true
                          << QByteArrayList {"ab\x41"
                                             "cd",
                                             "next"}
                          << 0;
    const QByteArray first("\xc0\x00\xdb\x00"
                           "x\xc0",
                           6);
    QTest::newRow("first byte, dropped") << first + next << false << QByteArrayList {"next"} << 1;
    QTest::newRow("first byte, kept")
        << first + next << true << QByteArrayList {QByteArray("\x00x", 2), "next"} << 0;
    const QByteArray beforeFend("\xc0\x00"
                                "ab\xdb\xc0",
                                6);
    QTest::newRow("FESC FEND, dropped")
        << beforeFend + next << false << QByteArrayList {"next"} << 1;
    QTest::newRow("FESC FEND, kept")
        << beforeFend + next << true << QByteArrayList {"ab", "next"} << 0;
    QTest::newRow("FESC at the end of the input") << next
            + QByteArray("\xc0\x00"
                         "ab\xdb",
                         5) << false << QByteArrayList {"next"}
                                                  << 1;
    QTest::newRow("FESC alone, kept")
        << QByteArray("\xc0\xdb\xc0", 3) + next << true << QByteArrayList {"next"} << 1;
}

void tst_KissDecoder::badEscape()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, keep);
    QFETCH(QByteArrayList, payloads);
    QFETCH(int, dropped);

    KissCollector sink;
    KissDecoder kiss(sink, keep);
    feedAll(kiss, stream);
    QCOMPARE(sink.payloads, payloads);
    QCOMPARE(sink.drops.size(), dropped);
    for (qsizetype i = 0; i < payloads.size(); ++i)
        QCOMPARE(sink.badEscapes.at(i), keep && payloads.at(i) != "next");
    for (const QString &what : sink.drops)
        QVERIFY2(what.contains(QLatin1String("escape")) || what.contains(QLatin1String("FEND")),
                 qPrintable(what));
}

void tst_KissDecoder::oversize_data()
{
    QTest::addColumn<qsizetype>("payloadBytes");
    QTest::addColumn<bool>("kept");

    const qsizetype max = KissDecoder::maxFrameBytes - 1; // the command byte counts
    QTest::newRow("at the bound") << max << true;
    QTest::newRow("one over") << max + 1 << false;
    QTest::newRow("a megabyte") << qsizetype(1 << 20) << false;
}

void tst_KissDecoder::oversize()
{
    QFETCH(qsizetype, payloadBytes);
    QFETCH(bool, kept);

    // Escaped bytes count once: the bound is on the unescaped frame.
    const QByteArray payload(payloadBytes, char(0xc0));
    KissCollector sink;
    KissDecoder kiss(sink);
    const QByteArray stream = kissFrame(payload) + kissFrame("after");
    for (qsizetype at = 0; at < stream.size(); at += 65536)
        kiss.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(65536, stream.size() - at)));
    kiss.finish(false);
    QCOMPARE(sink.payloads.size(), kept ? 2 : 1);
    QCOMPARE(sink.payloads.last(), QByteArray("after"));
    if (kept)
        QCOMPARE(sink.payloads.first(), payload);
    QCOMPARE(sink.drops.size(), kept ? 0 : 1);
    if (!kept)
        QVERIFY(sink.drops.first().contains(QLatin1String("longer than 4096 bytes")));
}

void tst_KissDecoder::timeFrames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<qint64>>("receptions");
    QTest::addColumn<int>("notices");
    QTest::addColumn<bool>("keepBadEscapes");

    const qint64 t = 1797241287123;
    const QByteArray a = kissFrame("a");
    QTest::newRow("before a frame") << kissTime(t) + a << QList<qint64> {t} << 0 << false;
    QTest::newRow("only the next frame")
        << kissTime(t) + a + a << QList<qint64> {t, -1} << 0 << false;
    QTest::newRow("the last one wins")
        << kissTime(5) + kissTime(t) + a << QList<qint64> {t} << 0 << false;
    QTest::newRow("across a non-data frame")
        << kissTime(t) + kissFrame("x", 0x06) + a << QList<qint64> {t} << 0 << false;
    QTest::newRow("consumed by a dropped frame")
        << kissTime(t) + QByteArray("\xc0\x00\xdb\x41\xc0", 5) + a << QList<qint64> {-1} << 0
        << false;
    // 0x0000019D... holds neither C0 nor DB; this one needs escaping.
    const qint64 escaped = 0x0000019dc0db0000;
    QTest::newRow("escaped bytes in the time")
        << kissTime(escaped) + a << QList<qint64> {escaped} << 0 << false;
    QTest::newRow("epoch") << kissTime(0) + a << QList<qint64> {0} << 0 << false;
    QTest::newRow("seven bytes") << kissFrame("1234567", 0x09) + a << QList<qint64> {-1} << 1
                                 << false;
    QTest::newRow("nine bytes") << kissFrame("123456789", 0x09) + a << QList<qint64> {-1} << 1
                                << false;
    QTest::newRow("beyond year 9999")
        << kissTime(253402300800000) + a << QList<qint64> {-1} << 1 << false;
    QTest::newRow("negative") << kissTime(-1) + a << QList<qint64> {-1} << 1 << false;
    QTest::newRow("on port 2") << kissTime(t, 0x29) + a << QList<qint64> {t} << 0 << false;
    QTest::newRow("consumed by an oversize frame")
        << kissTime(t) + kissFrame(QByteArray(KissDecoder::maxFrameBytes + 1, 'x')) + a
        << QList<qint64> {-1} << 0 << false;
    // Eight bytes once the bad escape's byte is kept: still no time.
    QTest::newRow("bad escape in a time frame, bad escapes kept")
        << QByteArray("\xc0\x09\x00\x00\x01\x9d\x00\x00\x00\xdb\x41\xc0", 12) + a
        << QList<qint64> {-1} << 1 << true;
}

void tst_KissDecoder::timeFrames()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<qint64>, receptions);
    QFETCH(int, notices);
    QFETCH(bool, keepBadEscapes);

    KissCollector sink;
    KissDecoder kiss(sink, keepBadEscapes);
    feedAll(kiss, stream);
    QCOMPARE(sink.receptions, receptions);
    QCOMPARE(sink.notices.size(), notices);
}

void tst_KissDecoder::frameText_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << 0 << QByteArray() << QByteArray("c0c000c0");
    QTest::newRow("port 1") << 0x10 << QByteArray("\x01\xff", 2) << QByteArray("c0c01001ffc0");
    QTest::newRow("escaped bytes as they are")
        << 0 << QByteArray("\xc0\xdb") << QByteArray("c0c000c0dbc0");
    QTest::newRow("sample") << 0 << sampleAx25() << sampleFrameText();
}

void tst_KissDecoder::frameText()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);

    QByteArray out = "previous content, longer than the frame text of the first rows";
    kissFrameText(quint8(command), payload, out);
    QCOMPARE(out, text);
}

void tst_KissDecoder::builder()
{
    // The sample sent over KISS reaches the decoder as the very frame text that the
    // window reads from the sample dump.
    FrameCollector frames;
    KissDecoder kiss(frames, true);
    feedAll(kiss, kissTime(1000) + kissFrame(sampleAx25()) + QByteArray("\xc0\x00\xdb\x41\xc0", 5));
    QCOMPARE(frames.frames.size(), 2);
    QCOMPARE(frames.frames.at(0).text, sampleFrameText());
    QVERIFY(frames.frames.at(0).knownHex);
    QVERIFY(frames.frames.at(0).hasReception);
    QCOMPARE(frames.frames.at(0).receptionMs, 1000);
    QCOMPARE(frames.frames.at(0).flags, 0u);
    QCOMPARE(frames.frames.at(1).text, QByteArray("c0c00041c0"));
    QCOMPARE(frames.frames.at(1).flags, quint32(BadEscape));
    QVERIFY(!frames.frames.at(1).hasReception);
}

// Live, bytes without a frame end are said as they come (a file says so at its end).
void tst_KissDecoder::openEndNotices_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("every"); // 0: no notice while reading
    QTest::addColumn<QStringList>("notices");

    QTest::newRow("no FEND") << QByteArray(5000, 'x') << qint64(1000)
                             << QStringList {"byte 0: 1000 bytes without any FEND so far",
                                             "byte 0: 2000 bytes without any FEND so far",
                                             "byte 0: 4000 bytes without any FEND so far"};
    QTest::newRow("no FEND, as a file") << QByteArray(5000, 'x') << qint64(0) << QStringList();
    QTest::newRow("a frame that does not end")
        << FEND + QByteArray(9000, 'x') << qint64(1000)
        << QStringList {"byte 1: frame of 4099 bytes without its closing FEND so far",
                        "byte 1: frame of 8099 bytes without its closing FEND so far"};
    QTest::newRow("frames that end")
        << (FEND + QByteArray(900, 'x') + FEND).repeated(10) << qint64(1000) << QStringList();
}

void tst_KissDecoder::openEndNotices()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, every);
    QFETCH(QStringList, notices);

    KissCollector sink;
    KissDecoder decoder(sink);
    decoder.setOpenEndNotice(every);
    for (qsizetype at = 0; at < stream.size(); at += 100)
        decoder.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(100, stream.size() - at)));
    QCOMPARE(sink.notices, notices);
}

QTEST_GUILESS_MAIN(tst_KissDecoder)
#include "tst_kissdecoder.moc"
