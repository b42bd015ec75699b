// SPDX-License-Identifier: GPL-3.0-or-later
// The main window through its widgets: state after start, slot bindings, Clear all,
// About, Quit, language change and the "Decoder" action.
#include "mainwindow.h"
#include "probetranslator.h"

#include "frametext.h"
#include "report.h"
#include "sampledump.h"

#include <QtTest>
#include <QtWidgets>

#include <optional>

namespace {

// Drives the real main window with simulated clicks and keys and compares what its widgets then
// show with expected values. Tests that act on a window build a fresh Window, so a row starts from
// the state after setup. Many rows carry a widget or slot name as their tag and read it back with
// currentDataTag(). Modal dialogs and the event loop block the test, so whatever ends them is
// scheduled beforehand. The expected clean dump is worked out here by sampleFrame() and spaced(),
// while the expected report comes from the library's own functions.
const QString sample = QString::fromUtf8(sampleDump);

// A shown window and its widgets by objectName.
struct Window
{
    // Waits until the window system has exposed the window, so that later clicks and sizes meet a
    // laid-out window. A timeout only prints a warning and the test goes on; init() does not turn
    // this message into a failure.
    Window()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }

    // Matches both name and type: a QLineEdit asked for as QPushButton counts as not found. qFatal
    // ends the whole test program, so callers use the result without a null check. With the
    // default T any widget of that name will do.
    template<class T = QWidget> T *get(const char *name)
    {
        T *widget = window.findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    // Tries the three kinds of text widget in turn. QPlainTextEdit does not derive from QTextEdit,
    // so each needs its own cast. The function needs no return at its end because qFatal does not
    // come back.
    QString textOf(const char *name)
    {
        QWidget *widget = get(name);
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            return line->text();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            return plain->toPlainText();
        if (auto *rich = qobject_cast<QTextEdit *>(widget))
            return rich->toPlainText();
        qFatal("%s holds no text", name);
    }

    // Replaces the whole dump, the sample put there at setup included.
    void setDump(const QString &dump) { get<QPlainTextEdit>("ZoneTrameBrute")->setPlainText(dump); }
    // Sends a press and a release to the middle of the button. The connected slots have run when
    // this returns, so a test can read the fields on the next line; a slot that opens a modal
    // dialog holds it up until the dialog closes.
    void click(const char *button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }

    MainWindow window;
};

// The order matters: changeEvent() clears entries 0 and 2 by index, and decodeTwice() drops the
// last two. ZoneTrameBrute is left out because it holds the sample after setup, while these start
// empty.
const char *const textFields[]
    = {"EEExpediteur",  "EEESSID",  "EEDestinataire", "EEDSSID",         "OTotal",    "ODonnees",
       "ZoneTypeTrame", "temphexa", "tempnum",        "ZoneTramePropre", "ZoneCE_ENV"};

// What Clear all empties, in its order, and what it leaves.
const char *const clearedFields[]
    = {"ZoneCE_ENV", "ZoneTrameBrute", "ZoneTramePropre", "ZoneTypeTrame", "temphexa", "tempnum"};
// No name is in both lists. Together they hold the eleven textFields and ZoneTrameBrute, so a new
// text field belongs in one of them.
const char *const keptFields[]
    = {"EEExpediteur", "EEESSID", "EEDestinataire", "EEDSSID", "OTotal", "ODonnees"};

// Spaced hexadecimal, worked out here from the frame text: a space before each pair.
QString spaced(const QByteArray &frame)
{
    // An odd length leaves one digit on its own at the end, because mid() returns what is left:
    // "c0c" becomes " c0 c". The rows with 49 and 301 characters depend on this.
    QString text;
    for (qsizetype i = 0; i < frame.size(); i += 2)
        text += QLatin1Char(' ') + QString::fromLatin1(frame.mid(i, 2));
    return text;
}

// The sample's frame text, read off the dump's lines by hand-written rules.
QByteArray sampleFrame()
{
    // Cuts each line after its first ": " and drops the blanks, so "00000000: c0 c0" gives "c0c0".
    // An empty last line adds nothing: indexOf() gives -1, and mid(1) of an empty array is empty.
    QByteArray frame;
    for (const QByteArray &line : QByteArray(sampleDump).split('\n'))
        frame += line.mid(line.indexOf(": ") + 2).simplified().replace(' ', "");
    return frame;
}

// Filled in by readAndCloseModal() from a timer, so it must outlive the polling. The defaults
// describe the case where no dialog came up, which is why a test checks seen before the other
// fields.
struct ModalSeen
{
    bool seen = false;
    QByteArray className;
    QString title;
    // Stays empty when the dialog is not a QMessageBox.
    QString text;
    // Kept for comparing addresses, not for use after the window is gone.
    QWidget *parent = nullptr;
    bool closed = false;
};

// Polls for a modal dialog, reads it and closes it, so that no test waits on a
// user. Gives up after about five seconds.
void readAndCloseModal(ModalSeen *seen, int triesLeft = 500)
{
    // Must be called before the click that opens the dialog: that click blocks in the dialog's own
    // event loop, and it is this loop that fires the timer. Each miss starts another 10 ms shot
    // with one try fewer, so 500 tries take about 5 seconds.
    QTimer::singleShot(10, qApp, [seen, triesLeft] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            if (triesLeft > 0)
                readAndCloseModal(seen, triesLeft - 1);
            return;
        }
        // Everything is copied before close(), since the dialog may be destroyed once its event
        // loop has returned.
        seen->seen = true;
        seen->className = modal->metaObject()->className();
        seen->title = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen->text = box->text();
        seen->parent = modal->parentWidget();
        // close() can be refused, for instance by a QMessageBox with no button that counts as its
        // escape button. The result is kept, so about() still fails even when reject() then ends
        // the dialog.
        seen->closed = modal->close();
        if (!seen->closed) // never leave a dialog open, whatever it is
            qobject_cast<QDialog *>(modal)->reject();
    });
}

// QObject::receivers is protected; a pointer to it, formed in a subclass, may be
// applied to any object.
struct Receivers : QObject
{
    // Expects the signal in the form SIGNAL() writes, with the leading code digit, as
    // slotsConnectedOnce() builds it. The count covers every connection to that signal, whichever
    // object receives it.
    static int count(const QObject *sender, const char *signal)
    {
        int (QObject::*receivers)(const char *) const = &Receivers::receivers;
        return (sender->*receivers)(signal);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here and calls a function once per row of
// its _data partner. A _data function has to keep the name of its test plus that suffix, or the
// test runs without rows.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void windowAfterSetup();
    void fieldsEmptyAfterSetup_data();
    void fieldsEmptyAfterSetup();
    void slotTable();
    void slotsConnectedOnce_data();
    void slotsConnectedOnce();
    void clearAll_data();
    void clearAll();
    void about_data();
    void about();
    void quit_data();
    void quit();
    void changeEvent_data();
    void changeEvent();

    void decode_data();
    void decode();
    void decodeTwice();
    void reportViewAfterDecode_data();
    void reportViewAfterDecode();
};

// Belongs in init(), not initTestCase(): Qt Test forgets such patterns at the end of each test
// function, so the rule has to be set again before the next.
void TestMainWindow::init()
{
    // A slot whose name matches no child would only warn when bound.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("connectSlotsByName")));
}

void TestMainWindow::windowAfterSetup()
{
    // The values expected here are the starting point for the other tests, above all the sample in
    // ZoneTrameBrute, which several of them decode without setting a dump.
    Window w;
    QCOMPARE(w.window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.window.size(), QSize(908, 657));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Quendal"));
    auto *tabs = w.get<QTabWidget>("tabWidget");
    QCOMPARE(tabs->currentWidget(), w.get("tab_general"));
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Général"));
    QCOMPARE(w.textOf("ZoneTrameBrute"), sample);
    auto *date = w.get<QDateTimeEdit>("ZoneDateTM");
    QCOMPARE(date->dateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QCOMPARE(date->displayFormat(), QStringLiteral("dd/MM/yy HH:mm:ss"));
    // Checks the rendered text besides the value and the format: the year has two digits, so 2000
    // shows as 00.
    QCOMPARE(date->text(), QStringLiteral("01/01/00 00:00:00"));
}

void TestMainWindow::fieldsEmptyAfterSetup_data()
{
    // Qt Test wants at least one column before a row can be added. The real datum is the row's
    // tag, the name of the widget.
    QTest::addColumn<int>("unused");
    for (const char *name : textFields)
        QTest::newRow(name) << 0;
}

void TestMainWindow::fieldsEmptyAfterSetup()
{
    Window w;
    QCOMPARE(w.textOf(QTest::currentDataTag()), QString());
}

// Six private slots in this order, and nothing else of the window's own.
void TestMainWindow::slotTable()
{
    // Reads the static meta-object, so no window is needed. The methods follow their declaration
    // order, so moving a slot in the class fails this test as surely as renaming one.
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(meta.className(), "MainWindow");
    const QByteArrayList expected = {"on_temphexa_editingFinished()", "on_BtFichierCSV_clicked()",
                                     "on_BtFichierXML_clicked()",     "on_BtInfo_clicked()",
                                     "on_BtToutEffacer_clicked()",    "on_BtDecoder_clicked()"};
    QByteArrayList found;
    // Starting at methodOffset() skips what is inherited from QMainWindow and its bases. Signals
    // and invokable methods are listed here too and would fail the check for a slot.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
        found << method.methodSignature();
    }
    QCOMPARE(found, expected);
    // Offset and count are equal only if the class declares no property of its own.
    QCOMPARE(meta.propertyOffset(), meta.propertyCount());
}

void TestMainWindow::slotsConnectedOnce_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("signal");
    // The slot signature becomes the row's tag, and the test reads it from there, so it has to be
    // written exactly as the meta-object spells it, without spaces.
    const auto row = [](const char *sender, const char *signal, const char *slot) {
        QTest::newRow(slot) << QString::fromLatin1(sender) << QByteArray(signal);
    };
    row("temphexa", "editingFinished()", "on_temphexa_editingFinished()");
    row("BtFichierCSV", "clicked()", "on_BtFichierCSV_clicked()");
    row("BtFichierXML", "clicked()", "on_BtFichierXML_clicked()");
    row("BtInfo", "clicked()", "on_BtInfo_clicked()");
    row("BtToutEffacer", "clicked()", "on_BtToutEffacer_clicked()");
    row("BtDecoder", "clicked()", "on_BtDecoder_clicked()");
    row("BtQuitter", "clicked()", "close()");
}

// Exactly one receiver on the signal, and it is this slot of the window: after
// disconnecting it nothing is left.
void TestMainWindow::slotsConnectedOnce()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, signal);
    const QByteArray slot = QTest::currentDataTag();
    Window w;
    QObject *object = w.window.findChild<QObject *>(sender);
    QVERIFY(object);
    const QByteArray signalCode = '2' + signal; // as SIGNAL() writes it
    // Two connections, say one by name and one made by hand, would run the slot twice per click
    // and give 2 here.
    QCOMPARE(Receivers::count(object, signalCode), 1);
    if (slot == "close()") {
        // Bound by the form with a pointer to member, so undone the same way.
        QVERIFY(QObject::disconnect(qobject_cast<QPushButton *>(object), &QPushButton::clicked,
                                    &w.window, &QMainWindow::close));
    } else {
        // '1' is the code SLOT() puts before a signature, so the BtInfo row disconnects
        // "2clicked()" from "1on_BtInfo_clicked()". disconnect() returns false if there was no
        // such connection, which proves that the receiver is this slot and not another.
        QVERIFY(QObject::disconnect(object, signalCode, &w.window, '1' + slot));
    }
    QCOMPARE(Receivers::count(object, signalCode), 0);
}

// Says how the window is used before Clear all. Decoding fills fields with results and typing adds
// text by hand, so both ways of filling a field are tried, alone and together.
enum class Before { Nothing, Typing, Decode, DecodeAndTyping };

void TestMainWindow::clearAll_data()
{
    QTest::addColumn<Before>("before");
    QTest::newRow("right after start") << Before::Nothing;
    QTest::newRow("after typing") << Before::Typing;
    QTest::newRow("after a decode") << Before::Decode;
    QTest::newRow("after a decode and typing") << Before::DecodeAndTyping;
}

// Clear all empties its six fields and leaves the others, date included, as they were.
void TestMainWindow::clearAll()
{
    QFETCH(Before, before);
    Window w;
    // Decoding comes before typing, so in the combined row the typed characters are added to a
    // filled window and not to the dump that gets decoded.
    if (before == Before::Decode || before == Before::DecodeAndTyping)
        w.click("BtDecoder");
    if (before == Before::Typing || before == Before::DecodeAndTyping) {
        // Four of these fields are cleared by the button and three are kept, so typed text is
        // checked on both sides. keyClicks sends its events to the given widget, which lets
        // ZoneCE_ENV take them although its tab is not in front.
        for (const char *name : {"ZoneTrameBrute", "ZoneTramePropre", "ZoneCE_ENV", "tempnum",
                                 "EEExpediteur", "EEDSSID", "OTotal"})
            QTest::keyClicks(w.get(name), QStringLiteral("F4XYZ"));
    }
    QStringList kept;
    // Taken after the typing and before the click, so the comparison is with what the fields
    // really held, not with fixed texts.
    for (const char *name : keptFields)
        kept << w.textOf(name);
    const QDateTime date = w.get<QDateTimeEdit>("ZoneDateTM")->dateTime();

    w.click("BtToutEffacer");

    for (const char *name : clearedFields)
        QVERIFY2(w.textOf(name).isEmpty(), name);
    QStringList keptAfter;
    for (const char *name : keptFields)
        keptAfter << w.textOf(name);
    QCOMPARE(keptAfter, kept);
    QCOMPARE(w.get<QDateTimeEdit>("ZoneDateTM")->dateTime(), date);
}

void TestMainWindow::about_data()
{
    // The probe would change any text that goes through translation, so the second row passes only
    // if the box's texts bypass it.
    QTest::addColumn<bool>("withTranslator");
    QTest::newRow("no translator") << false;
    QTest::newRow("translator installed: fixed texts") << true;
}

void TestMainWindow::about()
{
    QFETCH(bool, withTranslator);
    // Declared before the window, so the probe is in place while the window is built and outlives
    // it. It stays empty in the row without a translator.
    std::optional<InstalledProbe> translator;
    if (withTranslator)
        translator.emplace();
    Window w;
    ModalSeen box;
    // Has to come before the click, which does not return until the box is closed.
    readAndCloseModal(&box);
    w.click("BtInfo");

    QVERIFY(box.seen);
    QVERIFY(box.closed);
    QCOMPARE(box.className, "QMessageBox");
    QCOMPARE(box.parent, &w.window);
    QCOMPARE(box.title, QStringLiteral("A propos de Kelmo..."));
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Logiciel de decodage de trame Meravok."));
    // The suffix has 9 characters, so the line needs at least 10: something must stand before the
    // version. What it is stays open.
    QVERIFY(lines[1].size() > int(qstrlen(". V.1-R.2")));
    QVERIFY2(lines[1].endsWith(QLatin1String(". V.1-R.2")), qPrintable(lines[1]));
    // Both texts are plain ASCII, which an accented letter such as é (0xE9) would break.
    for (QChar c : box.title + box.text)
        QVERIFY2(c.unicode() < 0x80, qPrintable(box.text));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::quit_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Quitter button") << true;
    QTest::newRow("window closed") << false;
}

// Closing the last window ends the application's event loop with 0.
void TestMainWindow::quit()
{
    QFETCH(bool, byButton);
    Window w;
    // Queued, so the window closes inside exec(). Closed before the loop starts, it would have no
    // loop to end and exec() would run on until the guard fires.
    QTimer::singleShot(0, &w.window, [&] {
        if (byButton)
            w.click("BtQuitter");
        else
            w.window.close();
    });
    QTimer guard; // a window that never closes fails instead of hanging
    guard.setSingleShot(true);
    // 99 cannot be confused with the 0 of a regular end, so a timeout shows up as a failed
    // comparison. The guard is a local object, so it cannot fire in a later test.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!w.window.isVisible());
}

void TestMainWindow::changeEvent_data()
{
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<bool>("retranslates");
    // The locale change is the counter-example: an event that the window must let pass without
    // touching a text.
    QTest::newRow("language change") << QEvent::LanguageChange << true;
    QTest::newRow("locale change") << QEvent::LocaleChange << false;
}

// A language change sets every text again: the sample returns, the callsigns go,
// everything else stays.
void TestMainWindow::changeEvent()
{
    QFETCH(QEvent::Type, type);
    QFETCH(bool, retranslates);
    Window w;
    // Fills the fields first. In an empty window, fields that stay and fields that are cleared
    // would look the same.
    w.click("BtDecoder");
    // Dump and title are given values that differ from the form's own, so their return to the
    // form's text can be seen.
    w.setDump(QStringLiteral("00000000: c0 c0"));
    w.window.setWindowTitle(QStringLiteral("other"));
    QStringList before;
    for (const char *name : textFields)
        before << w.textOf(name);
    const QDateTime date = w.get<QDateTimeEdit>("ZoneDateTM")->dateTime();

    QEvent event(type);
    // Delivered to the window directly and handled before the call returns, which is why the event
    // may live on the stack.
    QApplication::sendEvent(&w.window, &event);

    QCOMPARE(w.window.windowTitle(),
             retranslates ? QStringLiteral("Quendal") : QStringLiteral("other"));
    QCOMPARE(w.textOf("ZoneTrameBrute"), retranslates ? sample : QStringLiteral("00000000: c0 c0"));
    QStringList expected = before;
    if (retranslates) {
        // These two line edits have an empty text set by the form, which wipes the decoded
        // callsign. The SSID fields have no such text and keep their values.
        expected[0].clear(); // EEExpediteur
        expected[2].clear(); // EEDestinataire
    }
    QStringList after;
    for (const char *name : textFields)
        after << w.textOf(name);
    QCOMPARE(after, expected);
    QCOMPARE(w.get<QDateTimeEdit>("ZoneDateTM")->dateTime(), date);
}

void TestMainWindow::decode_data()
{
    QTest::addColumn<QString>("dump");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("destinationSsid");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sourceSsid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("hexTime");
    QTest::addColumn<QString>("decimalTime");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("clean");

    // Characters that the frame is too short to supply appear as NUL, which is not the same as an
    // empty field. The last row supplies one callsign byte, 9c: shifted right by one bit it is 4e,
    // the letter N, and five NULs follow.
    const QString nul6(6, QChar(0));
    const QString nul1(1, QChar(0));
    const QDateTime shortDate(QDate(1900, 1, 1), QTime(0, 0)); // local midnight
    // The same instant as the sample's hexadecimal and decimal fields: 6b1fb9c7 is 1797241287,
    // which is 09:41:27 UTC on that day.
    const QDateTime sampleTime(QDate(2026, 12, 14), QTime(9, 41, 27), Qt::UTC);
    const QByteArray frame = sampleFrame();
    // 552 digits are 276 bytes, the total expected in the sample row. The data count is the total
    // less 20: 276 gives 256, and an empty dump gives -20.
    QCOMPARE(frame.size(), 552);

    QTest::newRow("empty dump") << QString() << nul6 << nul1 << nul6 << nul1
                                << QString("Erreur trame") + QChar(0) + QChar(0) << "00000000"
                                << "0" << shortDate << "0"
                                << "-20" << QString();
    // The destination is spelled with the letter O and the source with the digit zero, and their
    // SSIDs are 0 and 1, so swapped fields are noticed.
    QTest::newRow("sample") << sample << "NOCALL"
                            << "0"
                            << "N0CALL"
                            << "1"
                            << "Trame type A (00)"
                            << "6b1fb9c7"
                            << "1797241287" << sampleTime << "276"
                            << "256" << spaced(frame);
    // The timestamp's last digit is missing: the three timestamp fields fall back.
    const QByteArray frame49 = frame.left(49);
    QTest::newRow("49 characters") << QString::fromLatin1(frame49) << "NOCALL"
                                   << "0"
                                   << "N0CALL"
                                   << "1"
                                   << "Trame type A (00)"
                                   << "00000000"
                                   << "0" << shortDate << "24"
                                   << "4" << spaced(frame49);
    // Another odd length, now past the timestamp, which therefore decodes in full: 301 / 2 gives
    // 150 bytes, and 150 - 20 gives 130.
    const QByteArray frame301 = frame.left(301);
    QTest::newRow("301 characters") << QString::fromLatin1(frame301) << "NOCALL"
                                    << "0"
                                    << "N0CALL"
                                    << "1"
                                    << "Trame type A (00)"
                                    << "6b1fb9c7"
                                    << "1797241287" << sampleTime << "150"
                                    << "130" << spaced(frame301);
    // Characters 38 and 39 are byte 19, the frame type; two characters replace two, so nothing
    // behind them moves. The type is shown in lower case, (0f), while the hexadecimal time keeps
    // the case of the input.
    const QByteArray upper = frame.toUpper().replace(38, 2, "0F");
    QTest::newRow("upper case, type byte 0F") << QString::fromLatin1(upper) << "NOCALL"
                                              << "0"
                                              << "N0CALL"
                                              << "1"
                                              << "Trame type B (0f)"
                                              << "6B1FB9C7"
                                              << "1797241287" << sampleTime << "276"
                                              << "256" << spaced(upper);
    // The pasted text reaches the frame as Latin-1: other characters become "?".
    QTest::newRow("character outside Latin-1")
        << QString::fromUtf8("00000000: c0 c0 00 9c €") << QString("N") + QString(5, QChar(0))
        << nul1 << nul6 << nul1 << QString("Erreur trame") + QChar(0) + QChar(0) << "00000000"
        << "0" << shortDate << "4"
        << "-16"
        << " c0 c0 00 9c ?";
}

void TestMainWindow::decode()
{
    QFETCH(QString, dump);
    QFETCH(QString, destination);
    QFETCH(QString, destinationSsid);
    QFETCH(QString, source);
    QFETCH(QString, sourceSsid);
    QFETCH(QString, type);
    QFETCH(QString, hexTime);
    QFETCH(QString, decimalTime);
    QFETCH(QDateTime, date);
    QFETCH(QString, total);
    QFETCH(QString, data);
    QFETCH(QString, clean);

    Window w;
    w.setDump(dump);
    w.click("BtDecoder");

    QCOMPARE(w.textOf("EEDestinataire"), destination);
    QCOMPARE(w.textOf("EEDSSID"), destinationSsid);
    QCOMPARE(w.textOf("EEExpediteur"), source);
    QCOMPARE(w.textOf("EEESSID"), sourceSsid);
    QCOMPARE(w.textOf("ZoneTypeTrame"), type);
    QCOMPARE(w.textOf("temphexa"), hexTime);
    QCOMPARE(w.textOf("tempnum"), decimalTime);
    auto *dateEdit = w.get<QDateTimeEdit>("ZoneDateTM");
    // Both sides are turned to UTC because the expected dates mix UTC and local time; the test
    // then holds in any time zone.
    QCOMPARE(dateEdit->dateTime().toUTC(), date.toUTC());
    QCOMPARE(dateEdit->text(), date.toLocalTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss")));
    QCOMPARE(w.textOf("OTotal"), total);
    QCOMPARE(w.textOf("ODonnees"), data);
    QCOMPARE(w.textOf("ZoneTramePropre"), clean);
    QCOMPARE(w.textOf("ZoneTrameBrute"), dump);

    // The report: 46 paragraphs, the lines of the library's report one per paragraph.
    auto *report = w.get<QTextEdit>("ZoneCE_ENV");
    // A block is one paragraph of the document. The count is the same in every row, so even an
    // empty dump must give a full report.
    QCOMPARE(report->document()->blockCount(), 46);
    QCOMPARE(report->document()->firstBlock().text(), QString(80, QLatin1Char('*')));
    // The expected text comes from calling the library on the same Latin-1 bytes. What is tested
    // is that the window passes on the report unchanged, not that its content is right.
    QCOMPARE(report->toPlainText(),
             rapportExperience(nettoieTrame(dump.toLatin1())).join(QLatin1Char('\n')));
}

// A second press appends a second paragraph and a second report and rewrites the
// line edits with the same values.
void TestMainWindow::decodeTwice()
{
    Window w;
    w.click("BtDecoder");
    QStringList once;
    for (const char *name : textFields)
        once << w.textOf(name);
    const QString clean = w.textOf("ZoneTramePropre");
    const QString report = w.textOf("ZoneCE_ENV");

    w.click("BtDecoder");

    QCOMPARE(w.get<QPlainTextEdit>("ZoneTramePropre")->document()->blockCount(), 2);
    // Appending starts a new paragraph, and toPlainText() joins paragraphs with a line feed, hence
    // exactly one between the two copies.
    QCOMPARE(w.textOf("ZoneTramePropre"), clean + QLatin1Char('\n') + clean);
    // Two reports of 46 paragraphs each, with no empty one between them.
    QCOMPARE(w.get<QTextEdit>("ZoneCE_ENV")->document()->blockCount(), 92);
    QCOMPARE(w.textOf("ZoneCE_ENV"), report + QLatin1Char('\n') + report);
    QStringList twice;
    for (const char *name : textFields)
        twice << w.textOf(name);
    // Leaves the nine line edits, which must be overwritten and not added to.
    once.removeLast(); // the two growing boxes are the last fields
    once.removeLast();
    twice.removeLast();
    twice.removeLast();
    QCOMPARE(twice, once);
}

void TestMainWindow::reportViewAfterDecode_data()
{
    QTest::addColumn<bool>("cursorAtStart");
    QTest::addColumn<bool>("atBottom");
    QTest::newRow("text cursor at the end: the view follows") << false << true;
    QTest::newRow("text cursor moved to the start: the view stays") << true << false;
}

// With the report in front, the view ends where the appends leave it: at the bottom
// while the text cursor is at the end, untouched otherwise.
void TestMainWindow::reportViewAfterDecode()
{
    QFETCH(bool, cursorAtStart);
    QFETCH(bool, atBottom);
    Window w;
    // Brings the report's tab to the front, so that its view is laid out and its scroll bar has a
    // real range.
    w.get<QTabWidget>("tabWidget")->setCurrentIndex(1);
    auto *report = w.get<QTextEdit>("ZoneCE_ENV");
    // The first report gives the view something to scroll; the behaviour under test is that of the
    // second append.
    w.click("BtDecoder");
    if (cursorAtStart) {
        // The cursor and the scroll bar are set separately, so the starting point is the top in
        // both respects.
        report->moveCursor(QTextCursor::Start);
        report->verticalScrollBar()->setValue(0);
    }
    w.click("BtDecoder");
    // Lets pending layout and scroll events finish before the bar is read.
    QCoreApplication::processEvents();
    QScrollBar *bar = report->verticalScrollBar();
    // If the text fitted the view, maximum and value would both be 0 and either row would pass
    // without showing anything.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), atBottom ? bar->maximum() : 0);
}

// Creates a QApplication, which widgets need, so this test requires a platform that can show
// windows.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
