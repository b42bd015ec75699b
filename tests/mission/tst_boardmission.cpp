// SPDX-License-Identifier: GPL-3.0-or-later
// The board's own description (data/missions/board.ksy) against the built-in decoding:
// the test captures read as the command-line tool reads them, each frame decoded both
// ways, every field of the description equal to the catalogue's column of its name.
#include "capturereader.h"
#include "fieldcatalogue.h"
#include "missionfile.h"

#include <QtTest>

namespace {

struct Frames : FrameSink
{
    std::vector<RawFrame> frames;
    void frame(const RawFrame &frame) override { frames.push_back(frame); }
    void dropped(const QString &) override { }
};

// The AX.25 bytes of a frame text: without the KISS prefix and the closing byte.
QByteArray ax25Bytes(const QByteArray &frameText)
{
    QByteArray bytes = QByteArray::fromHex(frameText);
    if (bytes.startsWith(QByteArrayView("\xc0\xc0\x00", 3)))
        bytes.remove(0, 3);
    if (bytes.endsWith('\xc0'))
        bytes.chop(1);
    return bytes;
}

// The first frame of fixture.hex with a repeater (WIDE2-1, repeated) after its source.
QByteArray pathCapture()
{
    QFile file(QStringLiteral(FIXTURE_HEX));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A KISS hex line: the data command byte, the AX.25 bytes, the closing byte.
    QByteArray ax25 = ax25Bytes("c0" + file.readLine().trimmed());
    ax25[13] = char(quint8(ax25[13]) & 0xfe); // the address field goes on
    QByteArray repeater;
    for (char c : QByteArrayView("WIDE2 "))
        repeater += char(c << 1);
    repeater += char(0x80 | 0x60 | 1 << 1 | 1);
    ax25.insert(14, repeater);
    return "c000" + ax25.toHex() + "c0\n";
}

// Whether a mission value is the catalogue's value of the same field.
bool sameValue(const Mission::Value &v, const FieldValue &expected, QByteArray *why)
{
    const QByteArray got = Mission::cellText(v);
    switch (expected.type) {
    case FieldValue::Type::Integer:
        *why = got + " vs " + QByteArray::number(expected.integer);
        return v.isInteger() && v.toInt() == expected.integer;
    case FieldValue::Type::Real:
        *why = got + " vs " + QByteArray::number(expected.real, 'g', 17);
        return v.isNumber() && v.toDouble() == expected.real;
    case FieldValue::Type::Text:
        // An enum's identifiers are lower case: the frame type "a" is the letter A.
        *why = got + " vs " + expected.text;
        return got.toUpper() == expected.text.toUpper();
    default:
        *why = "a value of a kind the description does not give";
        return false;
    }
}

} // namespace

class TestBoardMission : public QObject
{
    Q_OBJECT

private slots:
    void fieldsAreTheCatalogues();
    void capturesDecodeAsBuiltIn_data();
    void capturesDecodeAsBuiltIn();
};

void TestBoardMission::fieldsAreTheCatalogues()
{
    Mission::LoadError error;
    const auto board = Mission::Mission::load(QStringLiteral(BOARD_KSY), &error);
    QVERIFY2(board, qPrintable(error.text()));
    // Every measured column of the catalogue is in the description, under its name.
    QSet<QString> names;
    for (const Mission::MissionField &f : board->fields())
        names.insert(QString::fromUtf8(f.name));
    for (const Field &f : fieldCatalogue()) {
        if (f.isMeasurement() || f.name.endsWith("_unix") || f.name.endsWith("_ssid")
            || f.name.endsWith("_callsign") || f.name == "frame_type")
            QVERIFY2(names.contains(QString::fromLatin1(f.name)), f.name.constData());
    }
    QVERIFY(board->callsigns().isEmpty()); // never picked by callsign over the built-in
}

void TestBoardMission::capturesDecodeAsBuiltIn_data()
{
    QTest::addColumn<QByteArray>("capture");
    QTest::addColumn<int>("repeaters"); // in each frame
    const auto file = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTest::newRow("hex lines with times") << file(QStringLiteral(FIXTURE_HEX)) << 0;
    QTest::newRow("AX.25 hex, upper case") << file(QStringLiteral(FIXTURE_UPPER_HEX)) << 0;
    QTest::newRow("KISS in hexdump -C")
        << file(QStringLiteral(CAPTURE_DATA "/sample-kiss.hexdump")) << 0;
    QTest::newRow("AX.25 in xxd") << file(QStringLiteral(CAPTURE_DATA "/sample-ax25.xxd")) << 0;
    QTest::newRow("two KISS frames") << file(QStringLiteral(CAPTURE_DATA "/two-kiss.hexdump")) << 0;
    QTest::newRow("a repeater path") << pathCapture() << 1;
}

void TestBoardMission::capturesDecodeAsBuiltIn()
{
    QFETCH(QByteArray, capture);
    QFETCH(int, repeaters);
    QVERIFY(!capture.isEmpty());
    Mission::LoadError error;
    const auto board = Mission::Mission::load(QStringLiteral(BOARD_KSY), &error);
    QVERIFY2(board, qPrintable(error.text()));

    Frames frames;
    CaptureReader reader(frames, InputKind::Auto, false);
    reader.feed(capture);
    reader.finish();
    QVERIFY(!frames.frames.empty());
    for (const RawFrame &raw : frames.frames) {
        const DecodedFrame decoded = decodeFrame(raw);
        QCOMPARE(decoded.status & ~readerStatusFlags, 0u);
        QCOMPARE(decoded.path.size(), repeaters);
        const Mission::Value tree = board->parse(ax25Bytes(decoded.frameText));
        QCOMPARE(Mission::parseError(tree), QByteArray());
        const std::vector<Mission::Value> values = board->values(tree);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const QString name = QString::fromUtf8(board->fields()[i].name);
            const Field *field = findField(board->fields()[i].name);
            QVERIFY2(field, qPrintable(name));
            QByteArray why;
            QVERIFY2(sameValue(values[i], field->value(decoded), &why),
                     qPrintable(name + QStringLiteral(": ") + QString::fromLatin1(why)));
        }
    }
}

QTEST_GUILESS_MAIN(TestBoardMission)
#include "tst_boardmission.moc"
