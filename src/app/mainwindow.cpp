// The main window. Each slot reads widgets, calls the decode library and writes
// widgets; nothing is computed here.
#include "mainwindow.h"

#include "mainwindowform.h"

#include "codecs.h"
#include "framelayout.h"
#include "frametext.h"
#include "report.h"

#include <QDateTimeEdit>
#include <QEvent>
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

void MainWindow::on_temphexa_editingFinished()
{
    // The hand-typed timestamp comes with its own change.
}

void MainWindow::on_BtFichierCSV_clicked()
{
    // The CSV export comes with its own change.
}

void MainWindow::on_BtFichierXML_clicked()
{
    // The XML journal comes with its own change.
}

void MainWindow::genereJournalXML(QByteArray)
{
    // Written with the XML journal.
}

void MainWindow::on_BtInfo_clicked()
{
    // Fixed texts, not translated.
    QMessageBox::about(this, QStringLiteral("A propos de Kelmo..."),
                       QStringLiteral("Logiciel de decodage de trame Meravok.\n"
                                      "Concu et realise par l'equipe Quendal. V.1-R.2"));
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
