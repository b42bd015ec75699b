// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's form.
#include "mainwindowform.h"

#include "sampledump.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The widest a widget may grow: the toolkit's QWIDGETSIZE_MAX.
constexpr int unlimited = 16777215;

QSpacerItem *newSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

void MainWindowForm::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(908, 657);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout_2 = new QGridLayout(centralWidget);
    gridLayout_2->setSpacing(6);
    gridLayout_2->setContentsMargins(11, 11, 11, 11);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));

    // Button row, under the tabs.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    BtDecoder = new QPushButton(centralWidget);
    BtDecoder->setObjectName(QStringLiteral("BtDecoder"));
    horizontalLayout->addWidget(BtDecoder);
    BtToutEffacer = new QPushButton(centralWidget);
    BtToutEffacer->setObjectName(QStringLiteral("BtToutEffacer"));
    horizontalLayout->addWidget(BtToutEffacer);
    BtFichierXML = new QPushButton(centralWidget);
    BtFichierXML->setObjectName(QStringLiteral("BtFichierXML"));
    horizontalLayout->addWidget(BtFichierXML);
    BtFichierCSV = new QPushButton(centralWidget);
    BtFichierCSV->setObjectName(QStringLiteral("BtFichierCSV"));
    horizontalLayout->addWidget(BtFichierCSV);
    horizontalSpacer = newSpacer();
    horizontalLayout->addItem(horizontalSpacer);
    BtInfo = new QPushButton(centralWidget);
    BtInfo->setObjectName(QStringLiteral("BtInfo"));
    horizontalLayout->addWidget(BtInfo);
    BtQuitter = new QPushButton(centralWidget);
    BtQuitter->setObjectName(QStringLiteral("BtQuitter"));
    horizontalLayout->addWidget(BtQuitter);
    gridLayout_2->addLayout(horizontalLayout, 1, 0, 1, 1);

    tabWidget = new QTabWidget(centralWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    // Page "Général": the two dump boxes, the header row and the bottom row.
    tab_general = new QWidget();
    tab_general->setObjectName(QStringLiteral("tab_general"));
    verticalLayout = new QVBoxLayout(tab_general);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    gridLayout_3 = new QGridLayout();
    gridLayout_3->setSpacing(6);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    LabelBrute = new QLabel(tab_general);
    LabelBrute->setObjectName(QStringLiteral("LabelBrute"));
    gridLayout_3->addWidget(LabelBrute, 0, 0, 1, 1);
    LabelTMpropre = new QLabel(tab_general);
    LabelTMpropre->setObjectName(QStringLiteral("LabelTMpropre"));
    gridLayout_3->addWidget(LabelTMpropre, 0, 1, 1, 1);
    ZoneTramePropre = new QPlainTextEdit(tab_general);
    ZoneTramePropre->setObjectName(QStringLiteral("ZoneTramePropre"));
    gridLayout_3->addWidget(ZoneTramePropre, 1, 1, 1, 1);
    ZoneTrameBrute = new QPlainTextEdit(tab_general);
    ZoneTrameBrute->setObjectName(QStringLiteral("ZoneTrameBrute"));
    gridLayout_3->addWidget(ZoneTrameBrute, 1, 0, 1, 1);
    verticalLayout->addLayout(gridLayout_3);

    LayoutEntete = new QHBoxLayout();
    LayoutEntete->setSpacing(6);
    LayoutEntete->setObjectName(QStringLiteral("LayoutEntete"));
    lblExpediteur = new QLabel(tab_general);
    lblExpediteur->setObjectName(QStringLiteral("lblExpediteur"));
    LayoutEntete->addWidget(lblExpediteur);
    EEExpediteur = new QLineEdit(tab_general);
    EEExpediteur->setObjectName(QStringLiteral("EEExpediteur"));
    EEExpediteur->setEnabled(true);
    EEExpediteur->setMinimumSize(QSize(0, 0));
    EEExpediteur->setMaximumSize(QSize(100, unlimited));
    LayoutEntete->addWidget(EEExpediteur);
    EEESSID = new QLineEdit(tab_general);
    EEESSID->setObjectName(QStringLiteral("EEESSID"));
    EEESSID->setMaximumSize(QSize(30, unlimited));
    LayoutEntete->addWidget(EEESSID);
    lblDestinatiare = new QLabel(tab_general);
    lblDestinatiare->setObjectName(QStringLiteral("lblDestinatiare"));
    LayoutEntete->addWidget(lblDestinatiare);
    EEDestinataire = new QLineEdit(tab_general);
    EEDestinataire->setObjectName(QStringLiteral("EEDestinataire"));
    EEDestinataire->setMaximumSize(QSize(100, unlimited));
    LayoutEntete->addWidget(EEDestinataire);
    EEDSSID = new QLineEdit(tab_general);
    EEDSSID->setObjectName(QStringLiteral("EEDSSID"));
    EEDSSID->setMaximumSize(QSize(30, unlimited));
    LayoutEntete->addWidget(EEDSSID);
    horizontalSpacer_2 = newSpacer();
    LayoutEntete->addItem(horizontalSpacer_2);
    lblOTotal = new QLabel(tab_general);
    lblOTotal->setObjectName(QStringLiteral("lblOTotal"));
    LayoutEntete->addWidget(lblOTotal);
    OTotal = new QLineEdit(tab_general);
    OTotal->setObjectName(QStringLiteral("OTotal"));
    OTotal->setMaximumSize(QSize(40, unlimited));
    LayoutEntete->addWidget(OTotal);
    lblODonnees = new QLabel(tab_general);
    lblODonnees->setObjectName(QStringLiteral("lblODonnees"));
    LayoutEntete->addWidget(lblODonnees);
    ODonnees = new QLineEdit(tab_general);
    ODonnees->setObjectName(QStringLiteral("ODonnees"));
    ODonnees->setMaximumSize(QSize(40, unlimited));
    LayoutEntete->addWidget(ODonnees);
    verticalLayout->addLayout(LayoutEntete);

    // The bottom row's items all span rows 1 to 5; row 0 stays empty.
    gridLayout = new QGridLayout();
    gridLayout->setSpacing(6);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    Labeltypetrame = new QLabel(tab_general);
    Labeltypetrame->setObjectName(QStringLiteral("Labeltypetrame"));
    gridLayout->addWidget(Labeltypetrame, 1, 0, 5, 1);
    horizontalSpacer_3 = newSpacer();
    gridLayout->addItem(horizontalSpacer_3, 1, 2, 5, 1);
    tempnum = new QLineEdit(tab_general);
    tempnum->setObjectName(QStringLiteral("tempnum"));
    tempnum->setEnabled(true);
    gridLayout->addWidget(tempnum, 1, 6, 5, 1);
    ZoneDateTM = new QDateTimeEdit(tab_general);
    ZoneDateTM->setObjectName(QStringLiteral("ZoneDateTM"));
    ZoneDateTM->setMinimumSize(QSize(150, 0));
    gridLayout->addWidget(ZoneDateTM, 1, 4, 5, 1);
    LabelDateCouranteTM = new QLabel(tab_general);
    LabelDateCouranteTM->setObjectName(QStringLiteral("LabelDateCouranteTM"));
    gridLayout->addWidget(LabelDateCouranteTM, 1, 3, 5, 1);
    ZoneTypeTrame = new QLineEdit(tab_general);
    ZoneTypeTrame->setObjectName(QStringLiteral("ZoneTypeTrame"));
    ZoneTypeTrame->setEnabled(true);
    ZoneTypeTrame->setMinimumSize(QSize(0, 0));
    gridLayout->addWidget(ZoneTypeTrame, 1, 1, 5, 1);
    temphexa = new QLineEdit(tab_general);
    temphexa->setObjectName(QStringLiteral("temphexa"));
    temphexa->setEnabled(true);
    gridLayout->addWidget(temphexa, 1, 5, 5, 1);
    verticalLayout->addLayout(gridLayout);
    tabWidget->addTab(tab_general, QString());

    // Page "Resultat": the experiment reports.
    tab_environnement = new QWidget();
    tab_environnement->setObjectName(QStringLiteral("tab_environnement"));
    gridLayout_4 = new QGridLayout(tab_environnement);
    gridLayout_4->setSpacing(6);
    gridLayout_4->setContentsMargins(11, 11, 11, 11);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    ZoneCE_ENV = new QTextEdit(tab_environnement);
    ZoneCE_ENV->setObjectName(QStringLiteral("ZoneCE_ENV"));
    gridLayout_4->addWidget(ZoneCE_ENV, 0, 0, 1, 1);
    tabWidget->addTab(tab_environnement, QString());

    gridLayout_2->addWidget(tabWidget, 0, 0, 1, 1);
    window->setCentralWidget(centralWidget);

    retranslateUi(window);
    QObject::connect(BtQuitter, &QPushButton::clicked, window, &QMainWindow::close);
    tabWidget->setCurrentIndex(0);
    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Quendal"));
    BtDecoder->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Cliquez ici pour décoder la trame contenu dans \"Trame Brute\" et remplir tout "
        "les champs"));
    BtDecoder->setText(QCoreApplication::translate("MainWindow", "Decoder"));
    BtToutEffacer->setToolTip(
        QCoreApplication::translate("MainWindow", "Efface tout les champs remplis"));
    BtToutEffacer->setText(QCoreApplication::translate("MainWindow", "Tout Effacer"));
    BtFichierXML->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Crée un fichier journal contenant l'ensemble des informations de la trame."));
    BtFichierXML->setText(QCoreApplication::translate("MainWindow", "Fichier XML"));
    // Speaks of other files than the one this button writes; kept as the program has it.
    BtFichierCSV->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Crée les fichiers data-xxx.bin et data-xxx.xml à déposer sur le serveur de "
        "données."));
    BtFichierCSV->setText(QCoreApplication::translate("MainWindow", "Fichier csv"));
    BtInfo->setToolTip(
        QCoreApplication::translate("MainWindow", "Informations sur l'application."));
    BtInfo->setText(QCoreApplication::translate("MainWindow", "Info"));
    BtQuitter->setToolTip(QCoreApplication::translate("MainWindow", "Quitte l'application."));
    BtQuitter->setText(QCoreApplication::translate("MainWindow", "Quitter"));
    tabWidget->setToolTip(QCoreApplication::translate(
        "MainWindow", "Sélectionner l'onglet pour voir les informations voulues."));
    LabelBrute->setText(QCoreApplication::translate("MainWindow", "Trame brute"));
    LabelTMpropre->setText(QCoreApplication::translate("MainWindow", "Trame propre"));
    ZoneTrameBrute->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Coller ici la trame brute.\nA noter que l'application efface les numéros de "
        "lignes (précédé par les deux-points) s'il y en a."));
    ZoneTrameBrute->setPlainText(QCoreApplication::translate("MainWindow", sampleDump));
    lblExpediteur->setText(QCoreApplication::translate("MainWindow", "Expediteur :"));
    EEExpediteur->setToolTip(
        QCoreApplication::translate("MainWindow", "Indicatif de l'expéditeur."));
    EEExpediteur->setText(QString());
    EEESSID->setToolTip(QCoreApplication::translate("MainWindow", "SSID de l'Expéditeur"));
    lblDestinatiare->setText(QCoreApplication::translate("MainWindow", "Destinataire :"));
    EEDestinataire->setToolTip(
        QCoreApplication::translate("MainWindow", "Indicatif du destinataire."));
    EEDestinataire->setText(QString());
    EEDSSID->setToolTip(QCoreApplication::translate("MainWindow", "SSID du destinataire"));
    lblOTotal->setText(QCoreApplication::translate("MainWindow", "Nbre d'octets :  total"));
    lblODonnees->setText(QCoreApplication::translate("MainWindow", "données"));
    Labeltypetrame->setText(QCoreApplication::translate("MainWindow", "Type de Trame :"));
    tempnum->setToolTip(
        QCoreApplication::translate("MainWindow", "Date de la TM en timestamp UNIX décimal."));
    ZoneDateTM->setToolTip(QCoreApplication::translate("MainWindow", "Affiche la date de la TM"));
    ZoneDateTM->setDisplayFormat(QCoreApplication::translate("MainWindow", "dd/MM/yy HH:mm:ss"));
    LabelDateCouranteTM->setText(QCoreApplication::translate("MainWindow", "Date courante TM :"));
    ZoneTypeTrame->setToolTip(
        QCoreApplication::translate("MainWindow", "Affiche le type de trame."));
    temphexa->setToolTip(
        QCoreApplication::translate("MainWindow", "Date de la TM en timestamp UNIX hexadécimal."));
    tabWidget->setTabText(tabWidget->indexOf(tab_general),
                          QCoreApplication::translate("MainWindow", "Général"));
    tabWidget->setTabText(tabWidget->indexOf(tab_environnement),
                          QCoreApplication::translate("MainWindow", "Resultat"));
}
