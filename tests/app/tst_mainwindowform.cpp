// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's form, set up on a bare QMainWindow: widget tree, creation order,
// layout places and settings, size limits and every text.
#include "mainwindowform.h"
#include "probetranslator.h"
#include "sampledump.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Builds the form on a plain QMainWindow, without the application's own window class, and compares
// it with tables of names, positions, limits and texts written out here. Each test makes its own
// Form, whose constructor runs setupUi(), and looks up objects by objectName, mostly taken from
// the row's tag. Spacers have no name and are reached through the form's members. The text tests
// then install a probe translator and call retranslateUi() themselves, to see which texts are
// looked up and in what order.
struct Form
{
    Form() { ui.setupUi(&window); }

    // The window owns the widgets through Qt's parent-child tree; the pointers in ui refer to them
    // and are valid only as long as the window lives.
    QMainWindow window;
    MainWindowForm ui;
};

// The name under which the tables below know a layout item: the objectName of its
// widget or layout, or the form member that holds a spacer.
QString itemName(const MainWindowForm &ui, QLayoutItem *item)
{
    // A layout item is a widget, a nested layout or a spacer, and the accessors for the other two
    // kinds return null, so the order of these checks does not matter.
    if (QWidget *w = item->widget())
        return w->objectName();
    if (QLayout *l = item->layout())
        return l->objectName();
    // A spacer is not a QObject and has no objectName, so it is known by comparing its address
    // with the form's members.
    const QSpacerItem *spacer = item->spacerItem();
    if (spacer == ui.horizontalSpacer)
        return QStringLiteral("horizontalSpacer");
    if (spacer == ui.horizontalSpacer_2)
        return QStringLiteral("horizontalSpacer_2");
    if (spacer == ui.horizontalSpacer_3)
        return QStringLiteral("horizontalSpacer_3");
    // Shows up in the failed comparison of the item lists, so an unexpected spacer is reported
    // with its place in the layout.
    return QStringLiteral("<unknown item>");
}

// One text of the form: where it is found and what it must be. The strings are UTF-8 and are
// converted with fromUtf8(), which the accented texts need.
struct TextRow
{
    const char *object; // "MainWindow" is the window itself
    const char *property; // "tabTitle": the title of the page's tab
    const char *text;
};

// Every text the form sets, in the order it sets them.
const TextRow textTable[] = {
    {"MainWindow", "windowTitle", "Quendal"},
    {"BtDecoder", "toolTip",
     "Cliquez ici pour décoder la trame contenu dans \"Trame Brute\" et remplir tout les "
     "champs"},
    {"BtDecoder", "text", "Decoder"},
    {"BtToutEffacer", "toolTip", "Efface tout les champs remplis"},
    {"BtToutEffacer", "text", "Tout Effacer"},
    {"BtFichierXML", "toolTip",
     "Crée un fichier journal contenant l'ensemble des informations de la trame."},
    {"BtFichierXML", "text", "Fichier XML"},
    {"BtFichierCSV", "toolTip",
     "Crée les fichiers data-xxx.bin et data-xxx.xml à déposer sur le serveur de données."},
    {"BtFichierCSV", "text", "Fichier csv"},
    {"BtInfo", "toolTip", "Informations sur l'application."},
    {"BtInfo", "text", "Info"},
    {"BtQuitter", "toolTip", "Quitte l'application."},
    {"BtQuitter", "text", "Quitter"},
    {"tabWidget", "toolTip", "Sélectionner l'onglet pour voir les informations voulues."},
    {"LabelBrute", "text", "Trame brute"},
    {"LabelTMpropre", "text", "Trame propre"},
    {"ZoneTrameBrute", "toolTip",
     "Coller ici la trame brute.\nA noter que l'application efface les numéros de lignes "
     "(précédé par les deux-points) s'il y en a."},
    {"ZoneTrameBrute", "plainText", sampleDump},
    {"lblExpediteur", "text", "Expediteur :"},
    {"EEExpediteur", "toolTip", "Indicatif de l'expéditeur."},
    {"EEExpediteur", "text", ""},
    {"EEESSID", "toolTip", "SSID de l'Expéditeur"},
    {"lblDestinatiare", "text", "Destinataire :"},
    {"EEDestinataire", "toolTip", "Indicatif du destinataire."},
    {"EEDestinataire", "text", ""},
    {"EEDSSID", "toolTip", "SSID du destinataire"},
    {"lblOTotal", "text", "Nbre d'octets :  total"},
    {"lblODonnees", "text", "données"},
    {"Labeltypetrame", "text", "Type de Trame :"},
    {"tempnum", "toolTip", "Date de la TM en timestamp UNIX décimal."},
    {"ZoneDateTM", "toolTip", "Affiche la date de la TM"},
    {"ZoneDateTM", "displayFormat", "dd/MM/yy HH:mm:ss"},
    {"LabelDateCouranteTM", "text", "Date courante TM :"},
    {"ZoneTypeTrame", "toolTip", "Affiche le type de trame."},
    {"temphexa", "toolTip", "Date de la TM en timestamp UNIX hexadécimal."},
    {"tab_general", "tabTitle", "Général"},
    {"tab_environnement", "tabTitle", "Resultat"},
};

// Fields that get no text and no tool tip at all.
const TextRow untouchedTexts[] = {
    {"ZoneTramePropre", "plainText", ""},
    {"ZoneTramePropre", "toolTip", ""},
    {"OTotal", "text", ""},
    {"OTotal", "toolTip", ""},
    {"ODonnees", "text", ""},
    {"ODonnees", "toolTip", ""},
    {"ZoneCE_ENV", "plainText", ""},
    {"ZoneCE_ENV", "toolTip", ""},
};

// Reads one text back from the form in the way its row describes; the texts before and after
// translation both go through here.
QString textOf(const Form &form, const TextRow &row)
{
    const QString name = QString::fromUtf8(row.object);
    // findChild() searches the descendants only, so the window itself has to be picked out by
    // name. The const_cast is for the common pointer type; nothing is changed through it.
    QObject *object = name == QLatin1String("MainWindow")
        ? static_cast<QObject *>(const_cast<QMainWindow *>(&form.window))
        : form.window.findChild<QObject *>(name);
    // Returned as if it were the text, so a wrong name fails the comparison with a readable
    // message and does not end in a null pointer.
    if (!object)
        return QStringLiteral("<no object %1>").arg(name);
    // A tab's title belongs to the QTabWidget and not to the page, so it is found through the
    // page's index there.
    if (qstrcmp(row.property, "tabTitle") == 0)
        return form.ui.tabWidget->tabText(
            form.ui.tabWidget->indexOf(qobject_cast<QWidget *>(object)));
    // The property has to exist on the object: an unknown name gives an invalid QVariant, which
    // reads as an empty string.
    return object->property(row.property).toString();
}

} // namespace

// A _data function and its test share their name, and Qt Test joins them by it. Apart from the two
// tests that resize or type, nothing here shows the window, so most checks see the form exactly as
// setupUi() left it.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void windowObjectName_data();
    void windowObjectName();
    void objectNames_data();
    void objectNames();
    void structure();
    void childOrder_data();
    void childOrder();
    void layoutItems_data();
    void layoutItems();
    void layoutSettings_data();
    void layoutSettings();
    void spacers_data();
    void spacers();
    void sizeLimits_data();
    void sizeLimits();
    void sizeLimitsHeldWhenResized_data();
    void sizeLimitsHeldWhenResized();
    void everyFieldEnabledAndEditable();
    void typingIntoOutputFields_data();
    void typingIntoOutputFields();
    void texts_data();
    void texts();
    void textsTranslatedInTableOrder();
};

void TestMainWindowForm::windowObjectName_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // setupUi() names the window only if it has no name yet.
    QTest::newRow("unnamed window") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("named window keeps its name")
        << QStringLiteral("mine") << QStringLiteral("mine");
}

void TestMainWindowForm::windowObjectName()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QMainWindow window;
    // The name has to be set before setupUi(), since the test is about what setupUi() finds. That
    // is why it does not use Form, which runs it at once.
    window.setObjectName(before);
    MainWindowForm ui;
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), after);
}

void TestMainWindowForm::objectNames_data()
{
    QTest::addColumn<QString>("className");
    // Covers the named widgets and layouts. The spacers are not listed because they are no
    // QObjects, nor is the window, because findChildren() does not return the object it starts
    // from.
    const char *const members[][2] = {
        {"centralWidget", "QWidget"},
        {"gridLayout_2", "QGridLayout"},
        {"horizontalLayout", "QHBoxLayout"},
        {"BtDecoder", "QPushButton"},
        {"BtToutEffacer", "QPushButton"},
        {"BtFichierXML", "QPushButton"},
        {"BtFichierCSV", "QPushButton"},
        {"BtInfo", "QPushButton"},
        {"BtQuitter", "QPushButton"},
        {"tabWidget", "QTabWidget"},
        {"tab_general", "QWidget"},
        {"verticalLayout", "QVBoxLayout"},
        {"gridLayout_3", "QGridLayout"},
        {"LabelBrute", "QLabel"},
        {"LabelTMpropre", "QLabel"},
        {"ZoneTramePropre", "QPlainTextEdit"},
        {"ZoneTrameBrute", "QPlainTextEdit"},
        {"LayoutEntete", "QHBoxLayout"},
        {"lblExpediteur", "QLabel"},
        {"EEExpediteur", "QLineEdit"},
        {"EEESSID", "QLineEdit"},
        {"lblDestinatiare", "QLabel"},
        {"EEDestinataire", "QLineEdit"},
        {"EEDSSID", "QLineEdit"},
        {"lblOTotal", "QLabel"},
        {"OTotal", "QLineEdit"},
        {"lblODonnees", "QLabel"},
        {"ODonnees", "QLineEdit"},
        {"gridLayout", "QGridLayout"},
        {"Labeltypetrame", "QLabel"},
        {"tempnum", "QLineEdit"},
        {"ZoneDateTM", "QDateTimeEdit"},
        {"LabelDateCouranteTM", "QLabel"},
        {"ZoneTypeTrame", "QLineEdit"},
        {"temphexa", "QLineEdit"},
        {"tab_environnement", "QWidget"},
        {"gridLayout_4", "QGridLayout"},
        {"ZoneCE_ENV", "QTextEdit"},
    };
    for (const auto &member : members)
        QTest::newRow(member[0]) << QString::fromLatin1(member[1]);
}

void TestMainWindowForm::objectNames()
{
    QFETCH(QString, className);
    Form form;
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QList<QObject *> found = form.window.findChildren<QObject *>(name);
    // A name used twice fails here as well as one not found, which matters because findChild()
    // would silently return the first match.
    QCOMPARE(found.size(), 1);
    // Compares the exact class; a subclass of the expected widget would not pass.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
}

void TestMainWindowForm::structure()
{
    Form form;
    const MainWindowForm &ui = form.ui;
    QCOMPARE(form.window.centralWidget(), ui.centralWidget);
    QCOMPARE(ui.centralWidget->layout(), ui.gridLayout_2);
    QCOMPARE(ui.tab_general->layout(), ui.verticalLayout);
    QCOMPARE(ui.tab_environnement->layout(), ui.gridLayout_4);
    QCOMPARE(ui.tabWidget->count(), 2);
    QCOMPARE(ui.tabWidget->widget(0), ui.tab_general);
    QCOMPARE(ui.tabWidget->widget(1), ui.tab_environnement);
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QCOMPARE(form.window.size(), QSize(908, 657));
    // 0 and QWIDGETSIZE_MAX are Qt's defaults for a widget without limits, so the window starts at
    // 908 x 657 but can be resized freely.
    QCOMPARE(form.window.minimumSize(), QSize(0, 0));
    QCOMPARE(form.window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // menuWidget() only looks. menuBar() would create a menu bar on the first call, and
    // statusBar() a status bar, which is also why the next lines search with findChild().
    QVERIFY(!form.window.menuWidget());
    QVERIFY(!form.window.findChild<QToolBar *>());
    QVERIFY(!form.window.findChild<QStatusBar *>());
}

// The named children of each parent, in the order they were created or added.
void TestMainWindowForm::childOrder_data()
{
    // Creation order is also where Qt's default Tab key order comes from, so a change here can be
    // felt by a keyboard user as well.
    QTest::addColumn<QStringList>("children");
    QTest::newRow("MainWindow") << QStringList {"centralWidget"};
    QTest::newRow("centralWidget")
        << QStringList {"gridLayout_2", "BtDecoder", "BtToutEffacer", "BtFichierXML",
                        "BtFichierCSV", "BtInfo",    "BtQuitter",     "tabWidget"};
    // A layout is the parent of the layouts nested in it but not of its widgets, which belong to
    // the widget the layout is set on. So LabelBrute is found under tab_general and not under
    // gridLayout_3.
    QTest::newRow("gridLayout_2") << QStringList {"horizontalLayout"};
    QTest::newRow("tab_general") << QStringList {
        "verticalLayout", "LabelBrute",   "LabelTMpropre", "ZoneTramePropre",     "ZoneTrameBrute",
        "lblExpediteur",  "EEExpediteur", "EEESSID",       "lblDestinatiare",     "EEDestinataire",
        "EEDSSID",        "lblOTotal",    "OTotal",        "lblODonnees",         "ODonnees",
        "Labeltypetrame", "tempnum",      "ZoneDateTM",    "LabelDateCouranteTM", "ZoneTypeTrame",
        "temphexa"};
    QTest::newRow("verticalLayout") << QStringList {"gridLayout_3", "LayoutEntete", "gridLayout"};
    QTest::newRow("tab_environnement") << QStringList {"gridLayout_4", "ZoneCE_ENV"};
}

void TestMainWindowForm::childOrder()
{
    QFETCH(QStringList, children);
    Form form;
    const QString parentName = QString::fromLatin1(QTest::currentDataTag());
    // The window is not its own descendant, so findChild() would not find it.
    QObject *parent = parentName == QLatin1String("MainWindow")
        ? &form.window
        : form.window.findChild<QObject *>(parentName);
    QVERIFY(parent);
    QStringList named;
    // children() gives the direct children only, in the order they were added; deeper levels have
    // rows of their own.
    for (const QObject *child : parent->children()) {
        // The toolkit names its own helpers "_layout", "qt_...".
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('_'))
            && !name.startsWith(QLatin1String("qt_")))
            named << name;
    }
    QCOMPARE(named, children);
}

// Every item of each layout in index order; grid items with row, column and spans.
void TestMainWindowForm::layoutItems_data()
{
    // An item's index tells when it was added, not where it is seen: in gridLayout_2 the button
    // row was added first but stands in row 1, below the tabs in row 0.
    QTest::addColumn<QStringList>("items");
    QTest::newRow("gridLayout_2") << QStringList {"horizontalLayout 1 0 1 1", "tabWidget 0 0 1 1"};
    QTest::newRow("horizontalLayout")
        << QStringList {"BtDecoder",        "BtToutEffacer", "BtFichierXML", "BtFichierCSV",
                        "horizontalSpacer", "BtInfo",        "BtQuitter"};
    QTest::newRow("verticalLayout") << QStringList {"gridLayout_3", "LayoutEntete", "gridLayout"};
    // The right-hand box was added before the left-hand one: ZoneTramePropre is in column 1,
    // ZoneTrameBrute in column 0.
    QTest::newRow("gridLayout_3") << QStringList {"LabelBrute 0 0 1 1", "LabelTMpropre 0 1 1 1",
                                                  "ZoneTramePropre 1 1 1 1",
                                                  "ZoneTrameBrute 1 0 1 1"};
    QTest::newRow("LayoutEntete") << QStringList {"lblExpediteur",      "EEExpediteur",   "EEESSID",
                                                  "lblDestinatiare",    "EEDestinataire", "EEDSSID",
                                                  "horizontalSpacer_2", "lblOTotal",      "OTotal",
                                                  "lblODonnees",        "ODonnees"};
    // Row 0 stays empty: every item spans rows 1 to 5.
    QTest::newRow("gridLayout") << QStringList {
        "Labeltypetrame 1 0 5 1", "horizontalSpacer_3 1 2 5 1",  "tempnum 1 6 5 1",
        "ZoneDateTM 1 4 5 1",     "LabelDateCouranteTM 1 3 5 1", "ZoneTypeTrame 1 1 5 1",
        "temphexa 1 5 5 1"};
    QTest::newRow("gridLayout_4") << QStringList {"ZoneCE_ENV 0 0 1 1"};
}

void TestMainWindowForm::layoutItems()
{
    QFETCH(QStringList, items);
    Form form;
    auto *layout = form.window.findChild<QLayout *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    // One of the two casts gives null. The else branch below uses box unchecked, so a layout
    // listed here has to be a grid or a box.
    auto *grid = qobject_cast<QGridLayout *>(layout);
    auto *box = qobject_cast<QBoxLayout *>(layout);
    QStringList found;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // No alignment means that an item fills its whole cell.
        QCOMPARE(item->alignment(), Qt::Alignment());
        QString text = itemName(form.ui, item);
        if (grid) {
            // getItemPosition() writes its four results through the pointers. For tabWidget they
            // are 0, 0, 1 and 1, which makes the text "tabWidget 0 0 1 1".
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            text
                += QStringLiteral(" %1 %2 %3 %4").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
        } else {
            // With no stretch factors, spare width goes by the size policies alone, which leaves
            // it to the expanding items.
            QCOMPARE(box->stretch(i), 0);
        }
        found << text;
    }
    QCOMPARE(found, items);
}

void TestMainWindowForm::layoutSettings_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QMargins>("margins");
    // The three layouts with these margins are the ones set directly on a widget, as structure()
    // checks. Their default margins would come from the style and differ between desktops.
    const QMargins set(11, 11, 11, 11);
    // A default-constructed QMargins is 0 on each side.
    const QMargins nested; // nested layouts keep the toolkit's none
    QTest::newRow("gridLayout_2") << 6 << set;
    QTest::newRow("horizontalLayout") << 6 << nested;
    QTest::newRow("verticalLayout") << 6 << set;
    QTest::newRow("gridLayout_3") << 6 << nested;
    QTest::newRow("LayoutEntete") << 6 << nested;
    QTest::newRow("gridLayout") << 6 << nested;
    QTest::newRow("gridLayout_4") << 6 << set;
}

void TestMainWindowForm::layoutSettings()
{
    QFETCH(int, spacing);
    QFETCH(QMargins, margins);
    Form form;
    auto *layout = form.window.findChild<QLayout *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), spacing);
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        // QGridLayout::spacing() gives -1 when the two directions differ; checking each of them
        // tells which one is off.
        QCOMPARE(grid->horizontalSpacing(), spacing);
        QCOMPARE(grid->verticalSpacing(), spacing);
    }
    QCOMPARE(layout->contentsMargins(), margins);
}

void TestMainWindowForm::spacers_data()
{
    // A number stands for the member because a spacer cannot be found by name.
    QTest::addColumn<int>("which");
    QTest::newRow("button row") << 1;
    QTest::newRow("header row") << 2;
    QTest::newRow("bottom row") << 3;
}

void TestMainWindowForm::spacers()
{
    QFETCH(int, which);
    Form form;
    const QSpacerItem *spacer = which == 1 ? form.ui.horizontalSpacer
        : which == 2                       ? form.ui.horizontalSpacer_2
                                           : form.ui.horizontalSpacer_3;
    // Checked before the pointer is used in the lines that follow.
    QVERIFY(spacer);
    // The spacer asks for 40 pixels of width and takes whatever is left over, pushing its
    // neighbours apart. In height it wants no less than 20 but claims no extra space.
    QCOMPARE(spacer->sizeHint(), QSize(40, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

void TestMainWindowForm::sizeLimits_data()
{
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    // Qt's largest widget size, which amounts to no limit.
    const int none = QWIDGETSIZE_MAX;
    QTest::newRow("EEExpediteur") << QSize(0, 0) << QSize(100, none);
    QTest::newRow("EEESSID") << QSize(0, 0) << QSize(30, none);
    QTest::newRow("EEDestinataire") << QSize(0, 0) << QSize(100, none);
    QTest::newRow("EEDSSID") << QSize(0, 0) << QSize(30, none);
    QTest::newRow("OTotal") << QSize(0, 0) << QSize(40, none);
    QTest::newRow("ODonnees") << QSize(0, 0) << QSize(40, none);
    // The one field here with a lower limit, so the full date and time stay readable.
    QTest::newRow("ZoneDateTM") << QSize(150, 0) << QSize(none, none);
    // Has no limits of its own; the row would catch one being added.
    QTest::newRow("ZoneTypeTrame") << QSize(0, 0) << QSize(none, none);
}

void TestMainWindowForm::sizeLimits()
{
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    Form form;
    auto *widget = form.window.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->minimumSize(), minimum);
    QCOMPARE(widget->maximumSize(), maximum);
}

// In a very wide window the capped fields reach their limit and stop there; in a
// very narrow one the date keeps its minimum.
void TestMainWindowForm::sizeLimitsHeldWhenResized_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("maxWidth");
    // Far wider than the form's 908 pixels, so there is more than enough room for every capped
    // field to reach its limit.
    const int wide = 6000;
    // The same value for lower and upper bound demands an exact width: the field has to grow to
    // its cap of 100 and stop there.
    QTest::newRow("sender callsign, wide") << "EEExpediteur" << wide << 100 << 100;
    QTest::newRow("sender SSID, wide") << "EEESSID" << wide << 30 << 30;
    QTest::newRow("destination callsign, wide") << "EEDestinataire" << wide << 100 << 100;
    QTest::newRow("destination SSID, wide") << "EEDSSID" << wide << 30 << 30;
    QTest::newRow("total bytes, wide") << "OTotal" << wide << 40 << 40;
    QTest::newRow("data bytes, wide") << "ODonnees" << wide << 40 << 40;
    // 10 pixels is less than the layout needs, so the window will end up wider than asked. What
    // counts is that the date keeps its 150.
    QTest::newRow("TM date, narrow") << "ZoneDateTM" << 10 << 150 << QWIDGETSIZE_MAX;
    QTest::newRow("TM date, wide") << "ZoneDateTM" << wide << 150 << QWIDGETSIZE_MAX;
}

void TestMainWindowForm::sizeLimitsHeldWhenResized()
{
    QFETCH(QString, name);
    QFETCH(int, windowWidth);
    QFETCH(int, minWidth);
    QFETCH(int, maxWidth);
    Form form;
    // Resized before it is shown, so the first layout already uses the new width.
    form.window.resize(windowWidth, 657);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Makes sure that the window system granted the full width, without which a capped field might
    // stay below its limit for want of room. The narrow row is left out because its window cannot
    // shrink to the 10 pixels asked for.
    if (windowWidth > 908)
        QCOMPARE(form.window.width(), windowWidth);
    auto *widget = form.window.findChild<QWidget *>(name);
    QVERIFY(widget);
    QVERIFY2(widget->width() >= minWidth && widget->width() <= maxWidth,
             qPrintable(QStringLiteral("width %1").arg(widget->width())));
}

void TestMainWindowForm::everyFieldEnabledAndEditable()
{
    Form form;
    // Goes through the toolkit's inner widgets too, such as the line edit inside the date field.
    for (const QWidget *widget : form.window.findChildren<QWidget *>()) {
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
        // Widgets without such a property, labels and buttons for example, give an invalid
        // QVariant and are skipped.
        const QVariant readOnly = widget->property("readOnly");
        if (readOnly.isValid())
            QVERIFY2(!readOnly.toBool(), qPrintable(widget->objectName()));
    }
}

void TestMainWindowForm::typingIntoOutputFields_data()
{
    // Fields that show results of a decode still accept typing. The chosen ones cover the three
    // text widget classes of the form.
    QTest::addColumn<QString>("name");
    QTest::newRow("sender callsign") << "EEExpediteur";
    QTest::newRow("frame type") << "ZoneTypeTrame";
    QTest::newRow("decimal timestamp") << "tempnum";
    QTest::newRow("clean dump") << "ZoneTramePropre";
    QTest::newRow("report") << "ZoneCE_ENV";
}

void TestMainWindowForm::typingIntoOutputFields()
{
    QFETCH(QString, name);
    Form form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    auto *widget = form.window.findChild<QWidget *>(name);
    QVERIFY(widget);
    // The fields are empty after setup, so the text read back must be exactly what was typed. The
    // report's tab is not in front, but the keys are sent to the widget directly.
    QTest::keyClicks(widget, QStringLiteral("F4XYZ"));
    // QLineEdit keeps its content in "text"; QPlainTextEdit and QTextEdit both call it
    // "plainText".
    const QByteArray property = qobject_cast<QLineEdit *>(widget) ? "text" : "plainText";
    QCOMPARE(widget->property(property).toString(), QStringLiteral("F4XYZ"));
}

void TestMainWindowForm::texts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("fromTable");
    // Adds one row per table entry, tagged with object and property, for example "BtDecoder
    // toolTip". The row holds just the index, and the test fetches the entry from the table again.
    const auto add = [](const TextRow *rows, int count, bool fromTable) {
        for (int i = 0; i < count; ++i)
            QTest::addRow("%s %s", rows[i].object, rows[i].property) << i << fromTable;
    };
    add(textTable, int(std::size(textTable)), true);
    add(untouchedTexts, int(std::size(untouchedTexts)), false);
}

// Each text word for word; then, with a translator installed, the translation of
// that very text (empty texts are set without translation).
void TestMainWindowForm::texts()
{
    QFETCH(int, row);
    QFETCH(bool, fromTable);
    // An index has a meaning only together with its table: 0 is the window title in one and the
    // clean dump in the other.
    const TextRow &text = fromTable ? textTable[row] : untouchedTexts[row];
    const QString expected = QString::fromUtf8(text.text);
    Form form;
    // Checked before the translator is installed, so this is the source text itself.
    QCOMPARE(textOf(form, text), expected);

    InstalledProbe translator;
    // Called by hand because a plain QMainWindow does not set the form's texts again when a
    // translator is installed.
    form.ui.retranslateUi(&form.window);
    QCOMPARE(textOf(form, text), expected.isEmpty() ? expected : ProbeTranslator::marked(expected));
}

void TestMainWindowForm::textsTranslatedInTableOrder()
{
    Form form;
    // Installed after the form is built, so the lookups made by setupUi() are not recorded.
    InstalledProbe translator;
    translator.probe.lookups.clear(); // the application's own lookup on installation
    form.ui.retranslateUi(&form.window);
    QStringList expected;
    for (const TextRow &row : textTable) {
        // An empty text is set without a lookup, so the two callsign fields drop out of the
        // expected list.
        if (*row.text)
            expected << QString::fromUtf8(row.text);
    }
    QStringList sources;
    for (const ProbeTranslator::Lookup &lookup : translator.probe.lookups) {
        // The context stays "MainWindow" although the window here is a plain QMainWindow.
        // Translation files are keyed by context and source text, so a new context would leave
        // existing translations unused.
        QCOMPARE(lookup.context, QStringLiteral("MainWindow"));
        QVERIFY(!lookup.hasDisambiguation);
        sources << lookup.source;
    }
    // Compares order and number as well as wording, so a text looked up twice or one absent from
    // the table fails. A text added to the form has to go into textTable at the same place.
    QCOMPARE(sources, expected);
}

QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
