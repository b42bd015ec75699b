// SPDX-License-Identifier: GPL-3.0-or-later
// The main window. Each slot reads widgets, calls the decode library and writes
// widgets; nothing is computed here.
#include "mainwindow.h"

#include "mainwindowform.h"

#include "codecs.h"
#include "framelayout.h"
#include "frametext.h"
#include "report.h"
#include "typedtimestamp.h"

#include "csvexport.h"
#include "journal.h"
#include "version.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new MainWindowForm)
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

QString MainWindow::askCsvFileName()
{
    return QFileDialog::getSaveFileName(this, tr("Enregistrer fichier csv"), QDir::currentPath(),
                                        tr("fichier csv (*.csv)"));
}

void MainWindow::showInformation(const QString &title, const QString &text)
{
    QMessageBox::information(this, title, text, QMessageBox::Ok);
}

void MainWindow::showWarning(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text);
}

QDateTime MainWindow::readClock() const
{
    return QDateTime::currentDateTime();
}

void MainWindow::on_temphexa_editingFinished()
{
    // Only what the user typed: leaving the box after a decode must not reread the
    // program's most-significant-first text as a little-endian field.
    if (!ui->temphexa->isModified())
        return;
    const TypedTimestamp typed = litTempsSaisi(ui->temphexa->text());
    ui->tempnum->setText(QString::number(typed.seconds));
    ui->ZoneDateTM->setDateTime(typed.date);
}

void MainWindow::on_BtFichierCSV_clicked()
{
    const QByteArray bytes = csvExportBytes(ui->ZoneCE_ENV->toPlainText());
    const QString chosen = askCsvFileName();
    if (chosen.isEmpty())
        return;
    const QString fileName = csvFileName(chosen);
    QString reason;
    if (!appendToFile(fileName, bytes, &reason)) {
        showWarning(
            QStringLiteral("Enregistrement du fichier csv impossible"),
            QStringLiteral("Le rapport n'a pas pu \u00eatre ajout\u00e9 au fichier %1 :\n%2")
                .arg(QDir::toNativeSeparators(fileName), reason));
    }
}

void MainWindow::on_BtFichierXML_clicked()
{
    trameCourante = nettoieTrame(ui->ZoneTrameBrute->toPlainText().toLatin1());
    genereJournalXML(trameCourante);
}

void MainWindow::genereJournalXML(QByteArray trame)
{
    const QDateTime horloge = readClock();
    const QString fileName = journalFileName(horloge);
    QString reason;
    if (!saveJournal(fileName, journalText(decodeTrame(trame), horloge), &reason)) {
        // A journal that was not written is never confirmed.
        showWarning(
            QStringLiteral("Enregistrement du fichier XML impossible"),
            QStringLiteral("Le fichier XML %1 n'a pas pu \u00eatre enregistr\u00e9 :\n%2")
                .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(fileName)), reason));
        return;
    }
    showInformation(QStringLiteral("Enregistrement du fichier XML..."),
                    QStringLiteral("Le fichier XML est correctement enregistre."));
}

void MainWindow::on_BtInfo_clicked()
{
    // Fixed texts, not translated.
    QMessageBox::about(
        this, QStringLiteral("A propos de Kelmo..."),
        QStringLiteral("Logiciel de decodage de trame Meravok.\n"
                       "Concu et realise par l'equipe Quendal. " QUENDAL_RELEASE_NAME));
}

void MainWindow::on_BtToutEffacer_clicked()
{
    // The callsigns, SSIDs, byte counts and TM date stay on screen.
    ui->ZoneCE_ENV->clear();
    ui->ZoneTrameBrute->clear();
    ui->ZoneTramePropre->clear();
    ui->ZoneTypeTrame->clear();
    ui->temphexa->clear();
    ui->tempnum->clear();
}

void MainWindow::on_BtDecoder_clicked()
{
    trameCourante = nettoieTrame(ui->ZoneTrameBrute->toPlainText().toLatin1());
    const QString destination = decodeIndicatif(trameCourante, FrameLayout::destination.offset);
    const QString source = decodeIndicatif(trameCourante, FrameLayout::source.offset);

    // Line edits and the date are replaced; the two large boxes grow with each press.
    ui->EEDestinataire->setText(destination.left(6));
    ui->EEExpediteur->setText(source.left(6));
    ui->EEDSSID->setText(destination.mid(6));
    ui->EEESSID->setText(source.mid(6));
    ui->ZoneTramePropre->appendPlainText(espaceHexa(trameCourante, ' '));
    ui->ZoneTypeTrame->setText(libelleTypeTrame(trameCourante, FrameLayout::frameType.offset));
    ui->temphexa->setText(hexa32(trameCourante, FrameLayout::tmTimestamp.offset));
    ui->tempnum->setText(QString::number(entier32(trameCourante, FrameLayout::tmTimestamp.offset)));
    ui->ZoneDateTM->setDateTime(dateTM(trameCourante, FrameLayout::tmTimestamp.offset));
    ui->OTotal->setText(QString::number(octetsTotal(trameCourante)));
    ui->ODonnees->setText(QString::number(octetsDonnees(trameCourante)));

    // One paragraph per line, so the box's text is the lines joined by line breaks.
    // Each append on its own lays the document out again and, while the view follows
    // the end, scrolls it: with the box in front the 1,000th press cost twice the 1st.
    // One edit block around the report lays out once; the view then goes to the end
    // once, where the appends would have left it.
    const QStringList rapport = rapportExperience(trameCourante);
    const bool followsEnd = ui->ZoneCE_ENV->textCursor().atEnd();
    QTextCursor editBlock(ui->ZoneCE_ENV->document());
    editBlock.beginEditBlock();
    for (const QString &ligne : rapport)
        ui->ZoneCE_ENV->append(ligne);
    editBlock.endEditBlock();
    if (followsEnd) {
        QScrollBar *scrollBar = ui->ZoneCE_ENV->verticalScrollBar();
        scrollBar->setValue(scrollBar->maximum());
    }
}
