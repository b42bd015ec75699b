// SPDX-License-Identifier: GPL-3.0-or-later
// The window's exports and typed timestamp: "Fichier XML", "Fichier csv" and the
// timestamp typed into temphexa, with the dialogs answered by the test.
#include "filesizelimit.h"
#include "framefixtures.h"
#include "mainwindow.h"

#include "sampledump.h"

#include "xmlelements.h"

#include <QtTest>
#include <QtWidgets>

namespace {

const QString sample = QString::fromUtf8(sampleDump);
const QDateTime fixedClock(QDate(2026, 12, 14), QTime(10, 11, 12));
const QString journalName = QStringLiteral("meravok-14-12-26-10-11-12.xml");

// The window with its dialogs and clock answered by the test: what each dialog said
// is recorded, and the save dialog returns the name the test chose.
class ScriptedWindow : public MainWindow
{
public:
    struct Message
    {
        QString kind, title, text;
    };

    QString nextCsvName;
    int csvDialogs = 0;
    QList<Message> messages;
    QDateTime clock = fixedClock;

protected:
    QString askCsvFileName() override
    {
        ++csvDialogs;
        return nextCsvName;
    }
    void showInformation(const QString &title, const QString &text) override
    {
        messages.append({QStringLiteral("information"), title, text});
    }
    void showWarning(const QString &title, const QString &text) override
    {
        messages.append({QStringLiteral("warning"), title, text});
    }
    QDateTime readClock() const override { return clock; }
};

// Element count and first callsign of a journal file, read back with an XML parser;
// -1 elements when it does not parse.
struct ParsedJournal
{
    int elements = -1;
    QString callfrom;
};

ParsedJournal parseJournal(const QString &path)
{
    const QList<XmlElement> elements = parseXml(fixtures::fileBytes(path));
    if (elements.isEmpty())
        return {};
    ParsedJournal parsed {int(elements.size()), {}};
    for (const XmlElement &e : elements) {
        if (e.path == QLatin1String("meravok/callfrom"))
            parsed.callfrom = e.text;
    }
    return parsed;
}

} // namespace

class tst_WindowExports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void journal_data();
    void journal();
    void journalTwiceInOneSecond();
    void journalNotWritten();
    void journalLeavesWindowAlone();
    void journalDiskFull();
    void journalNeverFollowsLink();

    void csvFileNames_data();
    void csvFileNames();
    void csvBytes_data();
    void csvBytes();
    void csvAppends();
    void csvCancelled();
    void csvNotWritten();
    void csvDiskFull();
    void csvRealDialog();

    void typedTimestamp_data();
    void typedTimestamp();
    void untypedTimestamp_data();
    void untypedTimestamp();

private:
    QTemporaryDir *workDir = nullptr;
    QString previousDir;
    ScriptedWindow *window = nullptr;

    template<class T> T *get(const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    void click(const char *button) { get<QPushButton>(button)->click(); }
};

void tst_WindowExports::init()
{
    // The journal goes into the working directory: give each test its own.
    previousDir = QDir::currentPath();
    workDir = new QTemporaryDir;
    QVERIFY(workDir->isValid());
    QVERIFY(QDir::setCurrent(workDir->path()));
    window = new ScriptedWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void tst_WindowExports::cleanup()
{
    delete window;
    QDir::setCurrent(previousDir);
    delete workDir;
}

void tst_WindowExports::journal_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("callfrom");

    QTest::newRow("sample") << sample << "N0CALL";
    // Code-0 callsign characters would make the file unreadable as XML.
    QTest::newRow("empty dump") << QString() << "??????";
    QTest::newRow("address bytes 00 and 02")
        << "00000000: c0 c0 00 00 02 00 02 00 02 00 00 02 00 02 00 02 00"
        << "??????";
}

void tst_WindowExports::journal()
{
    QFETCH(QString, dump);
    QFETCH(QString, callfrom);

    get<QPlainTextEdit>("ZoneTrameBrute")->setPlainText(dump);
    click("BtFichierXML");

    QCOMPARE(QDir().entryList(QDir::Files), QStringList(journalName));
    const ParsedJournal parsed = parseJournal(journalName);
    QCOMPARE(parsed.elements, 26);
    QCOMPARE(parsed.callfrom, callfrom);
    QCOMPARE(window->messages.size(), 1);
    QCOMPARE(window->messages.at(0).kind, QStringLiteral("information"));
    QCOMPARE(window->messages.at(0).title, QStringLiteral("Enregistrement du fichier XML..."));
    QCOMPARE(window->messages.at(0).text,
             QStringLiteral("Le fichier XML est correctement enregistre."));
}

void tst_WindowExports::journalTwiceInOneSecond()
{
    click("BtFichierXML");
    get<QPlainTextEdit>("ZoneTrameBrute")->setPlainText(QString());
    click("BtFichierXML");
    QCOMPARE(QDir().entryList(QDir::Files), QStringList(journalName));
    QCOMPARE(parseJournal(journalName).callfrom, QStringLiteral("??????"));
    QCOMPARE(window->messages.size(), 2);
}

void tst_WindowExports::journalNotWritten()
{
    // Opening fails even for root when the name is taken by a folder.
    QVERIFY(QDir().mkdir(journalName));
    click("BtFichierXML");
    QCOMPARE(window->messages.size(), 1);
    const ScriptedWindow::Message &m = window->messages.at(0);
    QCOMPARE(m.kind, QStringLiteral("warning"));
    QCOMPARE(m.title, QStringLiteral("Enregistrement du fichier XML impossible"));
    QVERIFY2(m.text.contains(QDir::current().absoluteFilePath(journalName)), qPrintable(m.text));
    QVERIFY(QFileInfo(journalName).isDir());
    QCOMPARE(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList(journalName));
}

void tst_WindowExports::journalLeavesWindowAlone()
{
    // The journal reads the box as it is now, decoded or not, and writes no widget.
    auto *dump = get<QPlainTextEdit>("ZoneTrameBrute");
    click("BtDecoder");
    const QString report = get<QTextEdit>("ZoneCE_ENV")->toPlainText();
    const QString sender = get<QLineEdit>("EEExpediteur")->text();
    dump->setPlainText(
        QStringLiteral("00000000: c0 c0 00 a8 8a a6 a8 40 40 60 a8 8a a6 a8 40 40 63"));
    click("BtFichierXML");
    QCOMPARE(parseJournal(journalName).callfrom, QStringLiteral("TEST  "));
    QCOMPARE(get<QTextEdit>("ZoneCE_ENV")->toPlainText(), report);
    QCOMPARE(get<QLineEdit>("EEExpediteur")->text(), sender);

    // After Clear all the journal is that of the now empty box.
    click("BtToutEffacer");
    window->clock = fixedClock.addSecs(1);
    click("BtFichierXML");
    QCOMPARE(parseJournal(QStringLiteral("meravok-14-12-26-10-11-13.xml")).callfrom,
             QStringLiteral("??????"));
}

void tst_WindowExports::journalDiskFull()
{
    // Room for part of the journal only: the warning box, never the confirmation, and no
    // file left behind.
    {
        FileSizeLimit full(1000);
        QVERIFY(full.isActive());
        click("BtFichierXML");
    }
    QCOMPARE(window->messages.size(), 1);
    QCOMPARE(window->messages.at(0).kind, QStringLiteral("warning"));
    QVERIFY2(window->messages.at(0).text.contains(QString::fromLocal8Bit(strerror(EFBIG))),
             qPrintable(window->messages.at(0).text));
    QVERIFY(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

void tst_WindowExports::journalNeverFollowsLink()
{
    // A link at the journal's name: the journal takes the name, the linked file stays.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QVERIFY(QFile::link(target, journalName));
    click("BtFichierXML");
    QCOMPARE(window->messages.size(), 1);
    QCOMPARE(window->messages.at(0).kind, QStringLiteral("information"));
    QVERIFY(!QFileInfo(journalName).isSymLink());
    QCOMPARE(parseJournal(journalName).callfrom, QStringLiteral("N0CALL"));
    QCOMPARE(fixtures::fileBytes(target), QByteArray("keep me"));
}

// The file name and byte rules have their tables in the export library's tests; here, one
// row each shows that the window goes through them.
void tst_WindowExports::csvFileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("rapport") << "rapport"
                             << "rapport.csv";
    QTest::newRow("rapport.csv") << "rapport.csv"
                                 << "rapport.csv";
}

void tst_WindowExports::csvFileNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    window->nextCsvName = QDir::current().absoluteFilePath(chosen);
    click("BtFichierCSV");
    QCOMPARE(QDir().entryList(QDir::Files), QStringList(written));
    QVERIFY(window->messages.isEmpty());
}

void tst_WindowExports::csvBytes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");

    // Latin-1 letters keep their form in the system encoding, others become "?".
    QTest::newRow("e acute and euro")
        << QStringLiteral("caf\u00e9 \u20ac") << QByteArray("caf\xc3\xa9 ?\n");
}

void tst_WindowExports::csvBytes()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);

    get<QTextEdit>("ZoneCE_ENV")->setPlainText(typed);
    window->nextCsvName = QDir::current().absoluteFilePath(QStringLiteral("r.csv"));
    click("BtFichierCSV");
    const QByteArray written = fixtures::fileBytes(QStringLiteral("r.csv"));
    QCOMPARE(written, bytes);
    QVERIFY(!written.contains('\r'));
}

void tst_WindowExports::csvAppends()
{
    // A file of other content keeps it; each save adds the report and one line feed.
    {
        QFile file(QStringLiteral("r.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier content\n");
    }
    get<QPlainTextEdit>("ZoneTrameBrute")->setPlainText(sample);
    click("BtDecoder");
    const QByteArray report = get<QTextEdit>("ZoneCE_ENV")->toPlainText().toUtf8();
    QCOMPARE(report.count('\n'), 45);
    window->nextCsvName = QDir::current().absoluteFilePath(QStringLiteral("r.csv"));
    click("BtFichierCSV");
    click("BtFichierCSV");
    QCOMPARE(fixtures::fileBytes(QStringLiteral("r.csv")),
             QByteArray("earlier content\n") + report + '\n' + report + '\n');
}

void tst_WindowExports::csvCancelled()
{
    window->nextCsvName.clear();
    click("BtFichierCSV");
    QCOMPARE(window->csvDialogs, 1);
    QVERIFY(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(window->messages.isEmpty());
}

void tst_WindowExports::csvNotWritten()
{
    QVERIFY(QDir().mkdir(QStringLiteral("dossier.csv")));
    window->nextCsvName = QDir::current().absoluteFilePath(QStringLiteral("dossier.csv"));
    click("BtFichierCSV");
    QCOMPARE(window->messages.size(), 1);
    QCOMPARE(window->messages.at(0).kind, QStringLiteral("warning"));
    QCOMPARE(window->messages.at(0).title,
             QStringLiteral("Enregistrement du fichier csv impossible"));
    QVERIFY(window->messages.at(0).text.contains(window->nextCsvName));
}

void tst_WindowExports::csvDiskFull()
{
    // The report does not fit: the file keeps its former bytes, the warning says why.
    {
        QFile file(QStringLiteral("r.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier content\n");
    }
    click("BtDecoder");
    window->nextCsvName = QDir::current().absoluteFilePath(QStringLiteral("r.csv"));
    {
        FileSizeLimit full(1000);
        QVERIFY(full.isActive());
        click("BtFichierCSV");
    }
    QCOMPARE(fixtures::fileBytes(QStringLiteral("r.csv")), QByteArray("earlier content\n"));
    QCOMPARE(window->messages.size(), 1);
    QCOMPARE(window->messages.at(0).kind, QStringLiteral("warning"));
    QVERIFY2(window->messages.at(0).text.contains(QString::fromLocal8Bit(strerror(EFBIG))),
             qPrintable(window->messages.at(0).text));
}

void tst_WindowExports::csvRealDialog()
{
    // The window's own dialog (not the test's answer): caption, folder and filter, then
    // a name typed and accepted. Read and answered from a timer so nothing blocks.
    MainWindow real;
    real.show();
    QVERIFY(QTest::qWaitForWindowExposed(&real));
    QString caption, folder;
    QStringList filters;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(QStringLiteral("choisi"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer watchdog; // never leave a dialog open, whatever happens above
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    watchdog.start(5000);
    real.findChild<QPushButton *>(QStringLiteral("BtFichierCSV"))->click();
    QCOMPARE(caption, QStringLiteral("Enregistrer fichier csv"));
    QCOMPARE(folder, QDir::currentPath());
    QCOMPARE(filters, QStringList(QStringLiteral("fichier csv (*.csv)")));
    QCOMPARE(fixtures::fileBytes(QStringLiteral("choisi.csv")), QByteArray("\n"));
}

// The reading rules have their table in the decode library's tests; here, typing into the
// window reaches them, for a value and for a fallback.
void tst_WindowExports::typedTimestamp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tempnum");
    QTest::addColumn<QDateTime>("date");

    const QDateTime year1900(QDate(1900, 1, 1), QTime(0, 0));
    QTest::newRow("spaces") << "78 56 34 12"
                            << "305419896"
                            << QDateTime(QDate(1979, 9, 5), QTime(22, 51, 36), Qt::UTC);
    QTest::newRow("seven characters") << "1234567"
                                      << "0" << year1900;
    QTest::newRow("0000000g") << "0000000g"
                              << "0" << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
}

void tst_WindowExports::typedTimestamp()
{
    QFETCH(QString, typed);
    QFETCH(QString, tempnum);
    QFETCH(QDateTime, date);

    auto *box = get<QLineEdit>("temphexa");
    click("BtDecoder");
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete); // typing an empty box is a user edit too
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(get<QLineEdit>("tempnum")->text(), tempnum);
    QCOMPARE(get<QDateTimeEdit>("ZoneDateTM")->dateTime().toUTC(), date.toUTC());
    QCOMPARE(box->text(), typed); // the typed text stays as it was typed
}

void tst_WindowExports::untypedTimestamp_data()
{
    QTest::addColumn<bool>("pressReturn");

    QTest::newRow("tab through") << false;
    QTest::newRow("Return without typing") << true;
}

void tst_WindowExports::untypedTimestamp()
{
    QFETCH(bool, pressReturn);

    // After a decode, passing through the box must not reread the decoded text.
    click("BtDecoder");
    const QString tempnum = get<QLineEdit>("tempnum")->text();
    const QDateTime date = get<QDateTimeEdit>("ZoneDateTM")->dateTime();
    auto *box = get<QLineEdit>("temphexa");
    QSignalSpy finished(box, &QLineEdit::editingFinished);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    if (pressReturn)
        QTest::keyClick(box, Qt::Key_Return);
    get<QLineEdit>("tempnum")->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    QVERIFY(finished.count() >= 1); // the signal came; the action chose not to convert
    QCOMPARE(get<QLineEdit>("tempnum")->text(), tempnum);
    QCOMPARE(get<QDateTimeEdit>("ZoneDateTM")->dateTime(), date);
}

QTEST_MAIN(tst_WindowExports)
#include "tst_windowexports.moc"
