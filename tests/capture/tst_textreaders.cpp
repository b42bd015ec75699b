// SPDX-License-Identifier: GPL-3.0-or-later
// Text inputs: dump files with one or many frames, hex lines with and without a time,
// reception times, line splitting across chunks, the detection of the input kind, and a
// repeater path through every reader.
#include "framecollector.h"
#include "framefixtures.h"
#include "kissdecoder.h"
#include "textreaders.h"

#include <QtTest>

using namespace fixtures;

Q_DECLARE_METATYPE(InputKind)

namespace {

const QByteArray sample(sampleDump);

QByteArrayList readDump(const QByteArray &text, FrameCollector *sink)
{
    DumpReader reader(*sink);
    reader.feed(text);
    reader.finish();
    return sink->texts();
}

QList<RawFrame> hexFrames(const QByteArray &text, FrameCollector *sink, bool keep = false)
{
    HexLineReader reader(*sink, keep);
    reader.feed(text);
    reader.finish();
    return sink->frames;
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The sample with blank lines after its third line.
QByteArray sampleWithBlankLines()
{
    QByteArray text = sample;
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i)
        at = text.indexOf('\n', at) + 1;
    return text.insert(at, "\n   \n\t\n");
}

const qint64 sampleTime = 1797241287000; // 2026-12-14T09:41:27Z

// Reads the input as the tool does: the kind from its first 4096 bytes, then the whole
// of it through that reader, `chunk` bytes at a time.
QList<RawFrame> readAuto(const QByteArray &input, FrameCollector *sink, qsizetype chunk = 4096)
{
    const QByteArrayView head = QByteArrayView(input).first(qMin<qsizetype>(input.size(), 4096));
    const InputKind kind = detectInputKind(head, input.size() <= 4096);
    KissDecoder kiss(*sink);
    DumpReader dump(*sink);
    HexLineReader hex(*sink, false);
    ByteDumpReader bytes(*sink, false);
    for (qsizetype at = 0; at < input.size(); at += chunk) {
        const QByteArrayView piece
            = QByteArrayView(input).sliced(at).first(qMin(chunk, input.size() - at));
        switch (kind) {
        case InputKind::Kiss:
            kiss.feed(piece);
            break;
        case InputKind::Dump:
            dump.feed(piece);
            break;
        case InputKind::ByteDump:
            bytes.feed(piece);
            break;
        default:
            hex.feed(piece);
            break;
        }
    }
    kiss.finish(false);
    dump.finish();
    hex.finish();
    bytes.finish();
    return sink->frames;
}

QByteArray utf16(const QByteArray &utf8, bool bigEndian, bool bom)
{
    QString text = QString::fromUtf8(utf8);
    if (bom)
        text.prepend(QChar(0xfeff));
    QByteArray out;
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

QByteArray fixture(const char *name)
{
    QFile file(QFINDTESTDATA(QString::fromLatin1("data/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", name);
    return file.readAll();
}

} // namespace

class tst_TextReaders : public QObject
{
    Q_OBJECT

private slots:
    void dumpFrames_data();
    void dumpFrames();
    void dumpSplitPoints();
    void dumpTooLong();
    void hexLines_data();
    void hexLines();
    void hexLineSplitPoints();
    void hexLineTooLong();
    void receptionTime_data();
    void receptionTime();
    void lineNumber_data();
    void lineNumber();
    void detect_data();
    void detect();
    void pathThroughEveryInput_data();
    void pathThroughEveryInput();
    void strayBytesAndEncodings_data();
    void strayBytesAndEncodings();
    void byteDumpTools_data();
    void byteDumpTools();
    void byteDumpLines_data();
    void byteDumpLines();
};

void tst_TextReaders::dumpFrames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("frames");

    const QByteArray frame = sampleFrameText();
    QTest::newRow("the sample") << sample << QByteArrayList {frame};
    QTest::newRow("the sample with a final LF") << sample + "\n" << QByteArrayList {frame};
    QTest::newRow("CRLF") << crlf(sample + "\n") << QByteArrayList {frame};
    QTest::newRow("two numbered dumps") << sample + "\n" + sample << QByteArrayList {frame, frame};
    QTest::newRow("two numbered dumps, CRLF, blank lines between")
        << crlf(sample + "\n\n\n" + sample + "\n") << QByteArrayList {frame, frame};
    QTest::newRow("blank lines inside a numbered dump")
        << sampleWithBlankLines() << QByteArrayList {frame};
    QTest::newRow("blank lines inside, twice")
        << sampleWithBlankLines() + "\n" + sampleWithBlankLines() << QByteArrayList {frame, frame};
    QTest::newRow("blank lines before and after") << "\n\n  \n" + sample + "\n\n\n"
                                                  << QByteArrayList {frame};
    QTest::newRow("numbering not from 0")
        << QByteArray("00000005: aa bb\n\n00000006: cc\n") << QByteArrayList {"aabbcc"};
    QTest::newRow("white space before the numbers")
        << QByteArray("  00000000: aa\n\t00000001: bb\n  00000000: cc\n")
        << QByteArrayList {"aa"
                           "bb",
                           "cc"};
    QTest::newRow("later colons dropped as the window drops them")
        << QByteArray("00000000: aa:bb:\n") << QByteArrayList {"aabb"};
    QTest::newRow("unnumbered blocks")
        << QByteArray("c0 c0 00 01 02\n03 04\n\nc0 c0 00 05\n\n\n06\n")
        << QByteArrayList {"c0c00001020304", "c0c00005", "06"};
    QTest::newRow("unnumbered blocks, CRLF") << QByteArray("c0 c0 00 01\r\n02\r\n\r\nc0 c0 00 05")
                                             << QByteArrayList {"c0c0000102", "c0c00005"};
    QTest::newRow("unnumbered after a numbered dump and a blank line") << sample
            + "\n\nc0 c0 00 aa\n" << QByteArrayList {frame, "c0c000aa"};
    QTest::newRow("numbered 0 right after an unnumbered block")
        << QByteArray("aa bb\n00000000: cc\n") << QByteArrayList {"aabb", "cc"};
    QTest::newRow("UTF-8 as pasted: Latin-1 kept, the rest '?'")
        << QByteArray("00000000: c0 \xc3\xa9 ab \xe2\x82\xac\n")
        << QByteArrayList {"c0\xe9"
                           "ab?"};
    QTest::newRow("NUL and tabs dropped")
        << QByteArray("00000000: a\0b\tc\n", 15) << QByteArrayList {"abc"};
    QTest::newRow("blank input") << QByteArray(" \n\t\r\n") << QByteArrayList();
    QTest::newRow("empty input") << QByteArray() << QByteArrayList();
    QTest::newRow("line numbers only") << QByteArray("00000000:\n00000001:\n") << QByteArrayList();
}

void tst_TextReaders::dumpFrames()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, frames);

    FrameCollector sink;
    QCOMPARE(readDump(text, &sink), frames);
    QVERIFY(sink.drops.isEmpty());
    // A single dump gives the window's own frame text.
    if (frames.size() == 1 && text.count("00000000") <= 1)
        QCOMPARE(frames.first(), nettoieTrame(QString::fromUtf8(text).toLatin1()));
}

void tst_TextReaders::dumpSplitPoints()
{
    const QByteArray text = crlf(sampleWithBlankLines() + "\n\n" + sample + "\n\naa bb\n\ncc");
    FrameCollector whole;
    const QByteArrayList frames = readDump(text, &whole);
    QCOMPARE(frames.size(), 4);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        FrameCollector sink;
        DumpReader reader(sink);
        reader.feed(QByteArrayView(text).first(cut));
        reader.feed(QByteArrayView(text).sliced(cut));
        reader.finish();
        QVERIFY2(sink.texts() == frames, qPrintable(QString::number(cut)));
    }
}

void tst_TextReaders::dumpTooLong()
{
    // A dump past the bound is dropped; the frames around it are read.
    QByteArray text = sample + "\n";
    const QByteArray line = "00000001: " + QByteArray(1000, 'a') + "\n";
    text += "00000000: bb\n";
    while (text.size() < DumpReader::maxFrameBytes + 4096)
        text += line;
    text += sample;
    FrameCollector sink;
    QCOMPARE(readDump(text, &sink), (QByteArrayList {sampleFrameText(), sampleFrameText()}));
    QCOMPARE(sink.drops.size(), 1);
    QVERIFY(sink.drops.first().startsWith(QLatin1String("line 18: ")));
}

void tst_TextReaders::hexLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QList<qint64>>("receptions"); // -1: none
    QTest::addColumn<quint32>("flags");

    const QByteArray ax25 = sampleAx25().toHex();
    const QByteArray frame = sampleFrameText();
    const QList<qint64> none {-1};
    QTest::newRow("bare AX.25") << ax25 + "\n" << QByteArrayList {frame} << none << 0u;
    QTest::newRow("bare AX.25 without LF") << ax25 << QByteArrayList {frame} << none << 0u;
    QTest::newRow("spaced, upper case")
        << sampleAx25().toHex(' ').toUpper() << QByteArrayList {"c0c000" + ax25.toUpper() + "c0"}
        << none << 0u;
    QTest::newRow("window layout (KISS)") << frame << QByteArrayList {frame} << none << 0u;
    QTest::newRow("KISS escapes undone") << QByteArray("c0 00 01 db dc 02 db dd c0")
                                         << QByteArrayList {"c0c00001c002dbc0"} << none << 0u;
    QTest::newRow("KISS without its closing FEND")
        << QByteArray("c0 00 01 02") << QByteArrayList {"c0c0000102c0"} << none << 0u;
    QTest::newRow("KISS bad escape dropped")
        << QByteArray("c0 00 01 db 41 c0") << QByteArrayList() << QList<qint64>() << 0u;
    QTest::newRow("UNIX seconds|")
        << "1797241287|" + ax25 << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("UNIX seconds,")
        << "1797241287," + ax25 << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("spaces around") << " 1797241287 | " + ax25 + " \r\n"
                                   << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("fraction") << "1797241287.25|" + ax25 << QByteArrayList {frame}
                              << QList<qint64> {sampleTime + 250} << 0u;
    QTest::newRow("milliseconds") << "1797241287123|" + ax25 << QByteArrayList {frame}
                                  << QList<qint64> {sampleTime + 123} << 0u;
    QTest::newRow("ISO Z") << "2026-12-14T09:41:27Z|" + ax25 << QByteArrayList {frame}
                           << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("ISO with ms") << "2026-12-14T09:41:27.250Z," + ax25 << QByteArrayList {frame}
                                 << QList<qint64> {sampleTime + 250} << 0u;
    QTest::newRow("ISO, space, no zone: UTC")
        << "2026-12-14 09:41:27|" + ax25 << QByteArrayList {frame} << QList<qint64> {sampleTime}
        << 0u;
    QTest::newRow("ISO with offset") << "2026-12-14T11:41:27+02:00|" + ax25
                                     << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("unreadable time")
        << "yesterday|" + ax25 << QByteArrayList {frame} << none << quint32(BadTime);
    QTest::newRow("empty time") << "|" + ax25 << QByteArrayList {frame} << none << 0u;
    QTest::newRow("a time frame on the line wins")
        << "1000|" + (kissTime(sampleTime) + kissFrame(sampleAx25())).toHex()
        << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("a time frame mends an unreadable time")
        << "soon|" + (kissTime(sampleTime) + kissFrame(sampleAx25())).toHex()
        << QByteArrayList {frame} << QList<qint64> {sampleTime} << 0u;
    QTest::newRow("CRLF, blank lines, comments")
        << crlf("# a capture\n\n" + ax25 + "\n\n1797241287|" + ax25 + "\n  # more\n")
        << QByteArrayList {frame, frame} << QList<qint64> {-1, sampleTime} << 0u;
    QTest::newRow("not hexadecimal")
        << QByteArray("zz 01\n") << QByteArrayList {"c0c000zz01c0"} << none << 0u;
    QTest::newRow("odd number of digits")
        << QByteArray("abc\n") << QByteArrayList {"c0c000abcc0"} << none << 0u;
    QTest::newRow("not hexadecimal, from C0")
        << QByteArray("c0 c0 00 zz\n") << QByteArrayList {"c0c000zz"} << none << 0u;
    QTest::newRow("prefix only") << QByteArray("1797241287|\n") << QByteArrayList()
                                 << QList<qint64>() << 0u;
}

void tst_TextReaders::hexLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, frames);
    QFETCH(QList<qint64>, receptions);
    QFETCH(quint32, flags);

    FrameCollector sink;
    const QList<RawFrame> found = hexFrames(text, &sink);
    QCOMPARE(sink.texts(), frames);
    QList<qint64> times;
    for (const RawFrame &f : found) {
        times << (f.hasReception ? f.receptionMs : -1);
        QCOMPARE(f.flags, flags);
        bool hex = f.text.size() % 2 == 0;
        for (char c : f.text)
            hex = hex && QByteArray("0123456789abcdefABCDEF").contains(c);
        if (f.knownHex) // never claimed for text that is not whole bytes of hexadecimal
            QVERIFY(hex);
    }
    QCOMPARE(times, receptions);
}

void tst_TextReaders::hexLineSplitPoints()
{
    const QByteArray ax25 = sampleAx25().toHex(' ');
    const QByteArray text
        = crlf("1797241287|" + ax25 + "\n# c\n\n" + sampleFrameText() + "\n" + ax25);
    FrameCollector whole;
    hexFrames(text, &whole);
    QCOMPARE(whole.frames.size(), 3);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        FrameCollector sink;
        HexLineReader reader(sink, false);
        reader.feed(QByteArrayView(text).first(cut));
        reader.feed(QByteArrayView(text).sliced(cut));
        reader.finish();
        QVERIFY2(sink.texts() == whole.texts(), qPrintable(QString::number(cut)));
        QCOMPARE(sink.frames.first().receptionMs, sampleTime);
    }
}

void tst_TextReaders::hexLineTooLong()
{
    const QByteArray ax25 = sampleAx25().toHex();
    const QByteArray text
        = ax25 + "\n" + QByteArray(LineSplitter::maxLineBytes + 10, 'a') + "\n" + ax25 + "\n";
    FrameCollector sink;
    hexFrames(text, &sink);
    QCOMPARE(sink.texts(), (QByteArrayList {sampleFrameText(), sampleFrameText()}));
    QCOMPARE(sink.drops.size(), 1);
    QVERIFY(sink.drops.first().startsWith(QLatin1String("line 2: ")));
}

void tst_TextReaders::receptionTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("ms");

    QTest::newRow("seconds") << QByteArray("1797241287") << true << sampleTime;
    QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
    QTest::newRow("eleven digits: seconds")
        << QByteArray("10000000000") << true << qint64(10000000000000);
    QTest::newRow("twelve digits: milliseconds")
        << QByteArray("100000000000") << true << qint64(100000000000);
    QTest::newRow("fraction, one digit") << QByteArray("1.5") << true << qint64(1500);
    QTest::newRow("fraction, more digits cut") << QByteArray("1.23456") << true << qint64(1234);
    QTest::newRow("ISO date only") << QByteArray("1970-01-02") << true << qint64(86400000);
    QTest::newRow("ISO before 1970") << QByteArray("1969-12-31T23:59:59Z") << true << qint64(-1000);
    QTest::newRow("year 9999") << QByteArray("9999-12-31T23:59:59.999Z") << true
                               << qint64(253402300799999);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    QTest::newRow("word") << QByteArray("now") << false << qint64(0);
    QTest::newRow("sign") << QByteArray("-5") << false << qint64(0);
    QTest::newRow("point only") << QByteArray("1.") << false << qint64(0);
    QTest::newRow("too many digits") << QByteArray("1234567890123456") << false << qint64(0);
    QTest::newRow("bad month") << QByteArray("2026-13-01T00:00:00Z") << false << qint64(0);
}

void tst_TextReaders::receptionTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(qint64, ms);

    qint64 value = 0;
    QCOMPARE(parseReceptionTime(text, &value), ok);
    if (ok)
        QCOMPARE(value, ms);
}

void tst_TextReaders::lineNumber_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<quint64>("number");

    QTest::newRow("eight digits") << QByteArray("0000000a: c0") << true << quint64(10);
    QTest::newRow("white space first") << QByteArray(" \t00000000: c0") << true << quint64(0);
    QTest::newRow("one digit") << QByteArray("0:") << true << quint64(0);
    QTest::newRow("sixteen digits") << QByteArray("ffffffffffffffff:") << true << ~quint64(0);
    QTest::newRow("seventeen digits") << QByteArray("00000000000000000:") << false << quint64(0);
    QTest::newRow("no colon") << QByteArray("00000000 c0") << false << quint64(0);
    QTest::newRow("ISO time") << QByteArray("2026-12-14T09:41:27Z|c0") << false << quint64(0);
    QTest::newRow("colon first") << QByteArray(": c0") << false << quint64(0);
}

void tst_TextReaders::lineNumber()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, numbered);
    QFETCH(quint64, number);

    quint64 value = 12345;
    QCOMPARE(dumpLineNumber(line, &value), numbered);
    if (numbered)
        QCOMPARE(value, number);
}

void tst_TextReaders::detect_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<InputKind>("kind");

    const QByteArray ax25 = sampleAx25().toHex();
    QTest::newRow("KISS from FEND") << kissFrame(sampleAx25()) << true << InputKind::Kiss;
    QTest::newRow("KISS without a first FEND")
        << QByteArray("\x00\x9c\x9e", 3) << true << InputKind::Kiss;
    QTest::newRow("numbered dump") << sample << true << InputKind::Dump;
    QTest::newRow("numbered dump, CRLF") << crlf(sample) << false << InputKind::Dump;
    QTest::newRow("hex lines") << ax25 + "\n" + ax25 + "\n" + ax25 << true << InputKind::HexLines;
    QTest::newRow("one hex line") << ax25 << true << InputKind::HexLines;
    QTest::newRow("hex lines with times")
        << "2026-12-14T09:41:27Z|" + ax25 + "\n1797241287," + ax25 << true << InputKind::HexLines;
    QTest::newRow("hex lines with blank lines")
        << ax25 + "\n\n" + ax25 + "\n\n" + ax25 << true << InputKind::HexLines;
    QTest::newRow("unnumbered blocks")
        << QByteArray("c0 c0 00 01\n02 03\n\nc0 c0 00 04\n05\n") << true << InputKind::Dump;
    QTest::newRow("cut in a numbered line")
        << QByteArray("c0 c0 00 01\n02 03\n0000") << false << InputKind::HexLines;
    QTest::newRow("UTF-8 text") << QByteArray("00000000: c0 \xc3\xa9\n") << true << InputKind::Dump;
    // What KISS really looks like: a FEND-delimited frame, even after a cut frame's tail.
    QTest::newRow("KISS after the tail of a frame")
        << QByteArray("\x01\x02\x03") + kissFrame(sampleAx25()) << false << InputKind::Kiss;
    QTest::newRow("binary without FEND") << QByteArray(64, '\x01') << true << InputKind::Kiss;
    // One stray byte does not make text binary.
    QTest::newRow("colour escape before a dump")
        << "\x1b[1;32m" + sample + "\x1b[0m" << true << InputKind::Dump;
    QTest::newRow("NUL in the first hex line") << ax25.left(10) + QByteArray(1, '\0') + ax25.mid(10)
            + "\n" + ax25 << true << InputKind::HexLines;
    QTest::newRow("UTF-16 LE with BOM") << utf16(sample, false, true) << true << InputKind::Dump;
    QTest::newRow("UTF-16 BE with BOM") << utf16(sample, true, true) << true << InputKind::Dump;
    QTest::newRow("UTF-16 LE without BOM")
        << utf16(ax25 + "\n" + ax25, false, false) << true << InputKind::HexLines;
    QTest::newRow("UTF-16 BE without BOM")
        << utf16(sample, true, false) << false << InputKind::Dump;
    QTest::newRow("UTF-8 BOM") << "\xef\xbb\xbf" + sample << true << InputKind::Dump;
    // The byte dump tools.
    for (const char *name : {"sample-kiss.hexdump", "sample-kiss.xxd", "sample-kiss.od",
                             "sample-kiss.od-ax", "sample-kiss.od-an-v", "sample-ax25.xxd"})
        QTest::newRow(name) << fixture(name) << true << InputKind::ByteDump;
    QTest::newRow("xxd, cut head")
        << fixture("sample-kiss.xxd").left(100) << false << InputKind::ByteDump;
}

void tst_TextReaders::detect()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, complete);
    QFETCH(InputKind, kind);

    QCOMPARE(detectInputKind(head, complete), kind);
}

void tst_TextReaders::pathThroughEveryInput_data()
{
    QTest::addColumn<InputKind>("kind");
    QTest::addColumn<QByteArray>("input");

    const QByteArray ax25 = withPath(
        sampleAx25(), {ax25Address("RELAY", 1, false), ax25Address("WIDE2", 2, true, true)});
    QTest::newRow("KISS") << InputKind::Kiss << kissFrame(ax25);
    QTest::newRow("hex line, bare AX.25") << InputKind::HexLines << ax25.toHex(' ');
    QTest::newRow("hex line, KISS") << InputKind::HexLines << kissFrame(ax25).toHex();
    QTest::newRow("dump") << InputKind::Dump << "00000000: " + windowText(ax25) + "\n";
}

void tst_TextReaders::pathThroughEveryInput()
{
    QFETCH(InputKind, kind);
    QFETCH(QByteArray, input);

    FrameCollector sink;
    KissDecoder kiss(sink);
    DumpReader dump(sink);
    HexLineReader hex(sink, false);
    switch (kind) {
    case InputKind::Kiss:
        kiss.feed(input);
        kiss.finish(false);
        break;
    case InputKind::Dump:
        dump.feed(input);
        dump.finish();
        break;
    default:
        hex.feed(input);
        hex.finish();
        break;
    }
    QCOMPARE(sink.frames.size(), 1);
    const DecodedFrame r = decodeFrame(sink.frames.first());
    QCOMPARE(r.pathText(), QStringLiteral("RELAY-1,WIDE2-2*"));
    QByteArray plain = sampleFrameText();
    plain[33] = '2';
    QCOMPARE(r.trame, plain);
    QCOMPARE(r.status, 0u);
}

// Stray bytes, other encodings and other line ends around captures that are read
// whole: the same frames as the plain text, whatever the chunking.
void tst_TextReaders::strayBytesAndEncodings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");

    const QByteArray hexLines = sampleFrameText() + "\n" + sampleFrameText() + "\n";
    QTest::newRow("colour escapes around a dump") << "\x1b[1;32m" + sample + "\x1b[0m\n" << 1;
    QTest::newRow("NUL in a hex line")
        << hexLines.left(20) + QByteArray(1, '\0') + hexLines.mid(20) << 2;
    QTest::newRow("UTF-16 LE dump, BOM") << utf16(sample, false, true) << 1;
    QTest::newRow("UTF-16 BE dump, BOM") << utf16(sample, true, true) << 1;
    QTest::newRow("UTF-16 LE hex lines, no BOM") << utf16(hexLines, false, false) << 2;
    QTest::newRow("UTF-16 BE hex lines, no BOM") << utf16(hexLines, true, false) << 2;
    QTest::newRow("UTF-8 BOM, hex lines") << "\xef\xbb\xbf" + hexLines << 2;
    QTest::newRow("CR line ends, hex lines") << QByteArray(hexLines).replace('\n', '\r') << 2;
    const QByteArray ax25 = sampleAx25().toHex();
    QTest::newRow("CR line ends, bare AX.25 hex lines") << ax25 + "\r" + ax25 + "\r" << 2;
    QTest::newRow("CR line ends, dump") << QByteArray(sample).replace('\n', '\r') << 1;
    QTest::newRow("CR LF line ends, hex lines") << crlf(hexLines) << 2;
}

void tst_TextReaders::strayBytesAndEncodings()
{
    QFETCH(QByteArray, input);
    QFETCH(int, frames);

    for (qsizetype chunk : {qsizetype(4096), qsizetype(1), qsizetype(7)}) {
        FrameCollector sink;
        const QList<RawFrame> read = readAuto(input, &sink, chunk);
        QCOMPARE(read.size(), frames);
        for (const RawFrame &frame : read) {
            const DecodedFrame r = decodeFrame(frame);
            QCOMPARE(r.trame, sampleFrameText());
            QCOMPARE(r.status, 0u);
        }
    }
}

// Real output of hexdump -C, xxd and od (tests/capture/data, made from the sample frame
// as KISS bytes "c0 c0 00 ... c0" and as bare AX.25 bytes): the bytes they show.
void tst_TextReaders::byteDumpTools_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");

    for (const char *name :
         {"sample-kiss.hexdump", "sample-kiss.xxd", "sample-kiss.od", "sample-kiss.od-ax",
          "sample-kiss.od-an-v", "sample-ax25.hexdump", "sample-ax25.xxd"})
        QTest::newRow(name) << fixture(name) << 1;
    QTest::newRow("two KISS frames, hexdump -C") << fixture("two-kiss.hexdump") << 2;
    QTest::newRow("hexdump -C, CRLF") << crlf(fixture("sample-kiss.hexdump")) << 1;
}

void tst_TextReaders::byteDumpTools()
{
    QFETCH(QByteArray, input);
    QFETCH(int, frames);

    for (qsizetype chunk : {qsizetype(4096), qsizetype(5)}) {
        FrameCollector sink;
        const QList<RawFrame> read = readAuto(input, &sink, chunk);
        QCOMPARE(read.size(), frames);
        for (const RawFrame &frame : read) {
            const DecodedFrame r = decodeFrame(frame);
            QCOMPARE(r.trame, sampleFrameText());
            QCOMPARE(r.status, 0u);
        }
        const QStringList warnings = sink.drops + sink.notices;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }
}

void tst_TextReaders::byteDumpLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("offset");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("hexdump -C, short")
        << QByteArray("00000110  00 00 00 c0                                       |....|") << true
        << QByteArray("00000110") << QByteArray::fromHex("000000c0");
    QTest::newRow("hexdump -C, ascii column looks like hex")
        << QByteArray("00000000  61 62 20 63 64 20 65 66  |ab cd ef|") << true
        << QByteArray("00000000") << QByteArray("ab cd ef");
    QTest::newRow("xxd -g1") << QByteArray("00000000: c0 c0 00  ...") << true
                             << QByteArray("00000000") << QByteArray::fromHex("c0c000");
    QTest::newRow("xxd, ascii column holds two spaces")
        << QByteArray("00000000: 6120 2062  a  b") << true << QByteArray("00000000")
        << QByteArray("a  b");
    QTest::newRow("od, offset only")
        << QByteArray("0000424") << true << QByteArray("0000424") << QByteArray();
    QTest::newRow("od -An") << QByteArray(" c0 00 01") << true << QByteArray()
                            << QByteArray::fromHex("c00001");
    QTest::newRow("odd digits") << QByteArray("00000000: c0c") << false << QByteArray()
                                << QByteArray();
    QTest::newRow("hex line") << sampleFrameText() << false << QByteArray() << QByteArray();
    QTest::newRow("words") << QByteArray("bonjour") << false << QByteArray() << QByteArray();
}

void tst_TextReaders::byteDumpLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, read);
    QFETCH(QByteArray, offset);
    QFETCH(QByteArray, bytes);

    QByteArrayView gotOffset;
    QByteArray got;
    bool repeat = true;
    QCOMPARE(byteDumpLine(line, &gotOffset, &got, &repeat), read);
    if (read) {
        QCOMPARE(gotOffset.toByteArray(), offset);
        QCOMPARE(got, bytes);
        QVERIFY(!repeat);
    }
}

QTEST_GUILESS_MAIN(tst_TextReaders)
#include "tst_textreaders.moc"
