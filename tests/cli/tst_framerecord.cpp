// A frame decoded for the outputs: the repeater path taken out so that the window's
// positions hold, the fields read through the decode library, and the status words.
#include "clitestutil.h"
#include "framerecord.h"
#include "report.h"
#include "textreaders.h"

#include <QtTest>

#include <cstring>

using namespace clitest;

Q_DECLARE_METATYPE(InputKind)

namespace {

RawFrame raw(const QByteArray &text, bool knownHex = false, quint32 flags = 0)
{
    RawFrame f;
    f.text = text;
    f.knownHex = knownHex;
    f.flags = flags;
    return f;
}

FrameRecord decoded(const RawFrame &frame)
{
    FrameRecord record;
    decodeFrame(frame, record);
    return record;
}

bool sameMeasurements(const Measurements &a, const Measurements &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QByteArray repeaters(int count)
{
    QByteArray path;
    for (int i = 0; i < count; ++i)
        path += ax25Address("RELAY", i, i == count - 1, i % 2 == 0);
    return path;
}

} // namespace

class tst_FrameRecord : public QObject
{
    Q_OBJECT

private slots:
    void sampleFields();
    void repeaterPath_data();
    void repeaterPath();
    void pathThroughEveryInput_data();
    void pathThroughEveryInput();
    void badPath_data();
    void badPath();
    void status_data();
    void status();
    void statusWordsInOrder();
    void callsigns_data();
    void callsigns();
};

void tst_FrameRecord::sampleFields()
{
    // Every field is the decode library's own value for the same frame text.
    const QByteArray text = sampleFrameText();
    const FrameRecord r = decoded(raw(text));
    using namespace FrameLayout;
    QCOMPARE(r.trame, text);
    QCOMPARE(r.frameText, text);
    QCOMPARE(r.destination, decodeIndicatif(text, destination.offset));
    QCOMPARE(r.source, decodeIndicatif(text, source.offset));
    QCOMPARE(r.typeLetter, QStringLiteral("A"));
    QCOMPARE(r.tmSeconds, entier32(text, tmTimestamp.offset));
    QCOMPARE(r.tmSeconds, 1797241287u);
    QVERIFY(r.hasTm);
    QCOMPARE(r.experimentSeconds, entier32(text, experimentDate.offset));
    QVERIFY(r.hasExperimentDate);
    QVERIFY(sameMeasurements(r.measurements, readMeasurements(text)));
    QVERIFY(r.path.isEmpty());
    QCOMPARE(r.status, 0u);
    QCOMPARE(callsignText(r.destination), QStringLiteral("NOCALL"));
    QCOMPARE(ssidNumber(r.destination), 0);
    QCOMPARE(callsignText(r.source), QStringLiteral("N0CALL"));
    QCOMPARE(ssidNumber(r.source), 1);
}

void tst_FrameRecord::repeaterPath_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("path");

    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("one") << 1 << QStringList {"RELAY*"};
    QTest::newRow("two") << 2 << QStringList {"RELAY*", "RELAY-1"};
    QTest::newRow("three") << 3 << QStringList {"RELAY*", "RELAY-1", "RELAY-2*"};
    QTest::newRow("eight") << 8 << QStringList {"RELAY*",   "RELAY-1", "RELAY-2*", "RELAY-3",
                                                "RELAY-4*", "RELAY-5", "RELAY-6*", "RELAY-7"};
}

void tst_FrameRecord::repeaterPath()
{
    QFETCH(int, count);
    QFETCH(QStringList, path);

    const QByteArray ax25 = sampleAx25();
    const QByteArray text
        = windowText(withPath(ax25, count ? QByteArrayList {repeaters(count)} : QByteArrayList()));
    const FrameRecord r = decoded(raw(text, true));
    QCOMPARE(repeaterCount(text), count);
    QCOMPARE(r.path, path);
    QCOMPARE(r.frameText, text);
    // Without the path the frame is the sample, but for the source's extension bit.
    QByteArray plain = sampleFrameText();
    if (count)
        plain[33] = '2';
    QCOMPARE(r.trame, plain);
    QVERIFY(sameMeasurements(r.measurements, readMeasurements(sampleFrameText())));
    QCOMPARE(rapportExperience(r.trame), rapportExperience(sampleFrameText()));
    QCOMPARE(r.typeLetter, QStringLiteral("A"));
    QCOMPARE(r.tmSeconds, 1797241287u);
    QCOMPARE(callsignText(r.source), QStringLiteral("N0CALL"));
    QCOMPARE(r.status, 0u);
}

void tst_FrameRecord::pathThroughEveryInput_data()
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

void tst_FrameRecord::pathThroughEveryInput()
{
    QFETCH(InputKind, kind);
    QFETCH(QByteArray, input);

    FrameCollector sink;
    KissFrameBuilder builder(sink);
    KissDecoder kiss(builder);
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
    const FrameRecord r = decoded(sink.frames.first());
    QCOMPARE(r.path, (QStringList {"RELAY-1", "WIDE2-2*"}));
    QByteArray plain = sampleFrameText();
    plain[33] = '2';
    QCOMPARE(r.trame, plain);
    QCOMPARE(r.status, 0u);
}

void tst_FrameRecord::badPath_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray ax25 = sampleAx25();
    QByteArray nine;
    for (int i = 0; i < 9; ++i)
        nine += ax25Address("R", i, false);
    QTest::newRow("no end within eight") << windowText(withPath(ax25, {nine}));
    QByteArray open = ax25.left(14);
    open[13] = char(open[13] & ~1);
    QTest::newRow("frame ends in the path") << windowText(open + ax25Address("R", 1, false));
    QTest::newRow("not hexadecimal in the path")
        << windowText(open).left(34) + QByteArray(12, '0') + "zz" + QByteArray(300, '0');
}

void tst_FrameRecord::badPath()
{
    QFETCH(QByteArray, text);

    // Read at the window's positions, flagged.
    const FrameRecord r = decoded(raw(text));
    QCOMPARE(repeaterCount(text), -1);
    QCOMPARE(r.trame, text);
    QVERIFY(r.path.isEmpty());
    QVERIFY(r.status & BadPath);
}

void tst_FrameRecord::status_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint32>("readerFlags");
    QTest::addColumn<QByteArray>("words");

    const QByteArray sample = sampleFrameText();
    QTest::newRow("sample") << sample << 0u << QByteArray();
    QTest::newRow("exactly the last field") << sample.left(fullFrameDigits) << 0u << QByteArray();
    QTest::newRow("one digit short")
        << sample.left(fullFrameDigits - 1) << 0u << QByteArray("short-frame;odd-length");
    QTest::newRow("two digits short")
        << sample.left(fullFrameDigits - 2) << 0u << QByteArray("short-frame");
    QTest::newRow("empty") << QByteArray() << 0u << QByteArray("short-frame;unknown-type");
    QTest::newRow("odd length") << sample + "0" << 0u << QByteArray("odd-length");
    QByteArray nonHex = sample;
    nonHex[300] = 'z';
    QTest::newRow("non-hex after the fields") << nonHex << 0u << QByteArray("non-hex");
    QByteArray typeB = sample;
    typeB.replace(38, 2, "0F");
    QTest::newRow("type B upper case") << typeB << 0u << QByteArray();
    QByteArray unknown = sample;
    unknown.replace(38, 2, "42");
    QTest::newRow("unknown type") << unknown << 0u << QByteArray("unknown-type");
    QTest::newRow("reader's flags kept")
        << sample << quint32(BadEscape | BadTime) << QByteArray("bad-escape;bad-time");
}

void tst_FrameRecord::status()
{
    QFETCH(QByteArray, text);
    QFETCH(quint32, readerFlags);
    QFETCH(QByteArray, words);

    const FrameRecord r = decoded(raw(text, false, readerFlags));
    QCOMPARE(statusText(r.status), words);
    QCOMPARE(statusWords(r.status).join(u';').toLatin1(), words);
}

void tst_FrameRecord::statusWordsInOrder()
{
    QCOMPARE(statusText(~0u),
             QByteArray("short-frame;odd-length;non-hex;unknown-type;bad-escape;bad-path;"
                        "bad-time"));
    QCOMPARE(statusText(0), QByteArray());
}

void tst_FrameRecord::callsigns_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<int>("ssid");

    QTest::newRow("padded") << QStringLiteral("AB1   0") << QStringLiteral("AB1") << 0;
    QTest::newRow("SSID 15") << QStringLiteral("NOCALL?") << QStringLiteral("NOCALL") << 15;
    QTest::newRow("H bit set") << QStringLiteral("NOCALLp") << QStringLiteral("NOCALL") << 0;
    QTest::newRow("space inside kept") << QStringLiteral("A B   1") << QStringLiteral("A B") << 1;
    QTest::newRow("code 0 as '?'") << QString(7, QChar(0)) << QStringLiteral("??????") << 0;
}

void tst_FrameRecord::callsigns()
{
    QFETCH(QString, address);
    QFETCH(QString, callsign);
    QFETCH(int, ssid);

    QCOMPARE(callsignText(address), callsign);
    QCOMPARE(ssidNumber(address), ssid);
}

QTEST_GUILESS_MAIN(tst_FrameRecord)
#include "tst_framerecord.moc"
