// SPDX-License-Identifier: GPL-3.0-or-later
// What a reception is known by: one without a reception time by its capture's content, so
// that the same capture imported under any name adds nothing.
#include "archive.h"
#include "framefixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

// A capture of `count` frames, every third with a reception time, the others without.
QList<RawFrame> captureFrames(int count, int variant)
{
    QList<RawFrame> frames;
    for (int n = 0; n < count; ++n) {
        QByteArray text = sampleFrameText();
        text.replace(80, 4,
                     QByteArray::number((n + variant * 100) % 65536, 16).rightJustified(4, '0'));
        RawFrame raw;
        raw.text = text;
        raw.hasReception = n % 3 == 0;
        raw.receptionMs = raw.hasReception ? 1797241287000 + n * 1000 : 0;
        frames.append(raw);
    }
    return frames;
}

// Adds the frames as one input, positions from 1; the receptions added.
qint64 import(Archive &archive, const QString &input, const QList<RawFrame> &frames)
{
    const qint64 before = archive.newReceptions();
    qint64 position = 0;
    for (const RawFrame &raw : frames)
        archive.add(raw, input, ++position);
    if (!archive.commit())
        return -1;
    return archive.newReceptions() - before;
}

} // namespace

class TestArchiveKeys : public QObject
{
    Q_OBJECT

private slots:
    void untimedKnownByContent_data();
    void untimedKnownByContent();
};

void TestArchiveKeys::untimedKnownByContent_data()
{
    QTest::addColumn<QString>("again");
    QTest::addColumn<int>("variant"); // 0: the same capture
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("added");
    QTest::newRow("the same name") << QStringLiteral("../k.kiss") << 0 << 30 << qint64(0);
    QTest::newRow("its absolute path") << QStringLiteral("/data/k.kiss") << 0 << 30 << qint64(0);
    QTest::newRow("standard input") << QStringLiteral("-") << 0 << 30 << qint64(0);
    QTest::newRow("a copy under another name")
        << QStringLiteral("copy.kiss") << 0 << 30 << qint64(0);
    QTest::newRow("the capture grown since") << QStringLiteral("-") << 0 << 45 << qint64(15);
    QTest::newRow("another capture") << QStringLiteral("-") << 1 << 30 << qint64(30);
}

void TestArchiveKeys::untimedKnownByContent()
{
    QFETCH(QString, again);
    QFETCH(int, variant);
    QFETCH(int, count);
    QFETCH(qint64, added);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.db"));
    Archive archive;
    QString error;
    QVERIFY2(archive.open(path, &error), qPrintable(error));
    archive.setStation(QStringLiteral("alpha"));
    const QList<RawFrame> first = captureFrames(30, 0);
    QCOMPARE(import(archive, QStringLiteral("../k.kiss"), first), qint64(30));
    // Read twice in one run: the second reading starts over and adds nothing.
    QCOMPARE(import(archive, QStringLiteral("../k.kiss"), first), qint64(0));
    QCOMPARE(import(archive, again, captureFrames(count, variant)), added);
}

QTEST_GUILESS_MAIN(TestArchiveKeys)
#include "tst_archivekeys.moc"
