// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's form: builds every widget, layout and spacer of the window and
// sets every text it shows. Written by hand in the shape that Designer's code
// generator gives, so that the sample dump stays in the decode library.
#pragma once

class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class MainWindowForm
{
public:
    // One member per object, in the order setupUi creates them; each is named after
    // its objectName. The pointers own nothing: the window's children do.
    QWidget *centralWidget = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *BtDecoder = nullptr;
    QPushButton *BtToutEffacer = nullptr;
    QPushButton *BtFichierXML = nullptr;
    QPushButton *BtFichierCSV = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *BtInfo = nullptr;
    QPushButton *BtQuitter = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab_general = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QLabel *LabelBrute = nullptr;
    QLabel *LabelTMpropre = nullptr;
    QPlainTextEdit *ZoneTramePropre = nullptr;
    QPlainTextEdit *ZoneTrameBrute = nullptr;
    QHBoxLayout *LayoutEntete = nullptr;
    QLabel *lblExpediteur = nullptr;
    QLineEdit *EEExpediteur = nullptr;
    QLineEdit *EEESSID = nullptr;
    QLabel *lblDestinatiare = nullptr;
    QLineEdit *EEDestinataire = nullptr;
    QLineEdit *EEDSSID = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QLabel *lblOTotal = nullptr;
    QLineEdit *OTotal = nullptr;
    QLabel *lblODonnees = nullptr;
    QLineEdit *ODonnees = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *Labeltypetrame = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;
    QLineEdit *tempnum = nullptr;
    QDateTimeEdit *ZoneDateTM = nullptr;
    QLabel *LabelDateCouranteTM = nullptr;
    QLineEdit *ZoneTypeTrame = nullptr;
    QLineEdit *temphexa = nullptr;
    QWidget *tab_environnement = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QTextEdit *ZoneCE_ENV = nullptr;

    // Builds the form on the window, sets its texts and binds the window's on_*
    // slots by name. Once per window.
    void setupUi(QMainWindow *window);
    // Sets every text again. Also puts the sample dump back into ZoneTrameBrute and
    // empties both callsign fields, as the generated forms of this program always did.
    void retranslateUi(QMainWindow *window);
};
