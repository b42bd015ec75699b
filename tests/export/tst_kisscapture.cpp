// SPDX-License-Identifier: GPL-3.0-or-later
// The binary KISS capture of a live run, read back by the KISS reader: FEND and FESC in
// payloads and in time frames, commands kept, frames appended across runs.
#include "framecollector.h"
#include "framefixtures.h"
#include "kisscapture.h"
#include "kissdecoder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

DecodedFrame frame(quint8 command, const QByteArray &payload, qint64 receptionMs)
{
    RawFrame raw;
    kissFrameText(command, payload, raw.text);
    raw.knownHex = true;
    raw.hasReception = receptionMs >= 0;
    raw.receptionMs = receptionMs;
    return decodeFrame(raw);
}

} // namespace

class tst_KissCapture : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void bytes();
};

void tst_KissCapture::roundTrip_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qint64>("reception");

    QTest::newRow("sample") << 0x00 << sampleAx25() << qint64(1797241287123);
    QTest::newRow("FEND and FESC at the edges")
        << 0x00 << QByteArray("\xc0\xdb x \xdb\xc0") << qint64(1797241287123);
    QTest::newRow("FEND and FESC in the time") << 0x00 << QByteArray("t") << qint64(0xc0db00c0dbc0);
    QTest::newRow("port 1") << 0x10 << QByteArray("p") << qint64(0);
    QTest::newRow("a C0 command byte") << 0xc0 << QByteArray("c") << qint64(5);
    QTest::newRow("no reception time") << 0x00 << QByteArray("n") << qint64(-1);
    QTest::newRow("empty payload") << 0x00 << QByteArray() << qint64(1);
}

void tst_KissCapture::roundTrip()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(qint64, reception);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass.kiss"));
    // Two runs on the same file: the second appends.
    for (int run = 0; run < 2; ++run) {
        KissCaptureWriter writer;
        QString error;
        QVERIFY2(writer.open(path, &error), qPrintable(error));
        QVERIFY2(writer.write(frame(quint8(command), payload, reception), &error),
                 qPrintable(error));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    KissCollector sink;
    KissDecoder kiss(sink);
    kiss.feed(file.readAll());
    kiss.finish(false);
    // Command C0 has low nibble 0: a data frame like any other.
    QCOMPARE(sink.payloads, QByteArrayList(2, payload));
    QCOMPARE(sink.commands, QList<int>(2, command));
    QCOMPARE(sink.receptions, QList<qint64>(2, reception));
    QCOMPARE(sink.drops, QStringList());
    QCOMPARE(sink.notices, QStringList());
}

void tst_KissCapture::bytes()
{
    QByteArray out;
    KissCaptureWriter::encode(0xdb, 0x00, QByteArray("\xc0", 1), out);
    QCOMPARE(out.toHex(' '), QByteArray("c0 09 00 00 00 00 00 00 00 db dd c0 c0 00 db dc c0"));
}

QTEST_GUILESS_MAIN(tst_KissCapture)
#include "tst_kisscapture.moc"
