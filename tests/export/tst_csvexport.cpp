// SPDX-License-Identifier: GPL-3.0-or-later
// Appending the report text to a chosen file.
#include "csvexport.h"
#include "filesizelimit.h"
#include "framefixtures.h"

#include <QtTest>

// Checks the three steps of an export: choosing the file name, turning the report into bytes, and
// appending these to the file. An append must be all or nothing: after a failure the file has its
// former content, or does not exist if it was new, and the caller gets the reason. The failures
// are real ones, provoked with a directory as target, a missing folder, a limit on file size and
// the device /dev/full.
class tst_CsvExport : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void bytes_data();
    void bytes();
    void appendsAfterExistingContent();
    void createsMissingFile();
    void failsOnDirectory();
    void failedAppendLeavesFile_data();
    void failedAppendLeavesFile();
};

void tst_CsvExport::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");

    QTest::newRow("no suffix") << "/tmp/rapport"
                               << "/tmp/rapport.csv";
    QTest::newRow(".csv kept") << "/tmp/rapport.csv"
                               << "/tmp/rapport.csv";
    // The suffix test is case-sensitive, so ".CSV" gets a second suffix.
    QTest::newRow(".CSV is not .csv") << "/tmp/rapport.CSV"
                                      << "/tmp/rapport.CSV.csv";
    QTest::newRow(".Csv is not .csv") << "/tmp/rapport.Csv"
                                      << "/tmp/rapport.Csv.csv";
    QTest::newRow("other suffix") << "/tmp/rapport.txt"
                                  << "/tmp/rapport.txt.csv";
    QTest::newRow("csv without dot") << "/tmp/rapportcsv"
                                     << "/tmp/rapportcsv.csv";
}

void tst_CsvExport::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(csvFileName(chosen), used);
}

void tst_CsvExport::bytes_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QByteArray>("bytes");

    // One line feed is added to whatever the report holds, so even an empty report writes a byte.
    QTest::newRow("empty report") << QString() << QByteArray("\n");
    QTest::newRow("tabs and trailing spaces kept")
        << QStringLiteral("Vsh1 :\t0.3 V     \t0.3 V    \n\n")
        << QByteArray("Vsh1 :\t0.3 V     \t0.3 V    \n\n\n");
    // The system encoding is UTF-8 here: a Latin-1 letter keeps its form.
    QTest::newRow("Latin-1 letter") << QStringLiteral("caf\u00e9") << QByteArray("caf\xc3\xa9\n");
    // Characters outside Latin-1 turn into "?" before the text is encoded.
    QTest::newRow("beyond Latin-1") << QStringLiteral("x\u20acy") << QByteArray("x?y\n");
    // This character takes two UTF-16 units, hence two question marks.
    QTest::newRow("beyond the BMP, one ? per UTF-16 unit")
        << QString::fromUtf8("p\xf0\x9f\x98\x80q") << QByteArray("p??q\n");
}

void tst_CsvExport::bytes()
{
    QFETCH(QString, report);
    QFETCH(QByteArray, bytes);
    const QByteArray written = csvExportBytes(report);
    QCOMPARE(written, bytes);
    // Line ends must stay bare line feeds.
    QVERIFY(!written.contains('\r'));
}

void tst_CsvExport::appendsAfterExistingContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rapport.csv");
    {
        // The inner block closes the file, so its content is written out before the appends start.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("other content\n");
    }
    // The reason pointer may be null when the caller does not want the text.
    QVERIFY(appendToFile(path, csvExportBytes("first"), nullptr));
    QVERIFY(appendToFile(path, csvExportBytes("second"), nullptr));
    QCOMPARE(fixtures::fileBytes(path), QByteArray("other content\nfirst\nsecond\n"));
}

void tst_CsvExport::createsMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.csv");
    QVERIFY(appendToFile(path, csvExportBytes("a\nb"), nullptr));
    QCOMPARE(fixtures::fileBytes(path), QByteArray("a\nb\n"));
}

void tst_CsvExport::failsOnDirectory()
{
    QTemporaryDir dir;
    QString reason;
    QVERIFY(!appendToFile(dir.path(), "x", &reason));
    QVERIFY(!reason.isEmpty());
    // The parent folder does not exist, and the append does not create it.
    QVERIFY(!appendToFile(dir.filePath("missing/rapport.csv"), "x", &reason));
}

// A full disk: the append fails as a whole, the file keeps its former bytes and the
// reason is the system's.
void tst_CsvExport::failedAppendLeavesFile_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<qint64>("limit"); // file size limit, 0 for /dev/full
    QTest::addColumn<QString>("reason");

    // Taken from the system at run time, so the expected text follows the locale.
    const QString tooLarge = QString::fromLocal8Bit(strerror(EFBIG));
    // The 14 bytes present leave room for 86 under the limit, so part of the report could be
    // written and would have to be taken back.
    QTest::newRow("file size limit, earlier content")
        << QByteArray("other content\n") << qint64(100) << tooLarge;
    QTest::newRow("file size limit, new file") << QByteArray() << qint64(100) << tooLarge;
    // Here not one more byte fits.
    QTest::newRow("file size limit reached already")
        << QByteArray(100, 'x') << qint64(100) << tooLarge;
    // This device refuses each write with ENOSPC, so no size limit is needed.
    QTest::newRow("/dev/full") << QByteArray() << qint64(0)
                               << QString::fromLocal8Bit(strerror(ENOSPC));
}

void tst_CsvExport::failedAppendLeavesFile()
{
    QFETCH(QByteArray, earlier);
    QFETCH(qint64, limit);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString path = QStringLiteral("/dev/full");
    if (limit) {
        path = dir.filePath("rapport.csv");
        if (!earlier.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
    }
    // 4000 letters and the line feed, far more than the limit of 100 bytes allows.
    const QByteArray report = csvExportBytes(QString(4000, u'r'));
    QString why;
    bool appended;
    {
        // The limit object lives only in this block, so the checks below run after it is gone. A
        // row without a limit passes RLIM_INFINITY.
        FileSizeLimit full(rlim_t(limit ? limit : RLIM_INFINITY));
        // If the limit could not be set, the append would succeed and the failure below would
        // mislead.
        QVERIFY(full.isActive());
        appended = appendToFile(path, report, &why);
    }
    QVERIFY(!appended);
    QCOMPARE(why, reason);
    if (limit) {
        // A file that the failed append had to create must be gone again; one that was there
        // before must remain.
        QCOMPARE(QFileInfo::exists(path), !earlier.isEmpty());
        QCOMPARE(fixtures::fileBytes(path), earlier);
    }
}

QTEST_APPLESS_MAIN(tst_CsvExport)
#include "tst_csvexport.moc"
