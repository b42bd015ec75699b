// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one window: owns the form and carries the actions of its buttons.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMainWindow>

class MainWindowForm;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void changeEvent(QEvent *event) override;

    // The save dialog, the message boxes and the clock, each in one place so that
    // tests can answer for the user instead of blocking on a modal dialog.
    virtual QString askCsvFileName();
    virtual void showInformation(const QString &title, const QString &text);
    virtual void showWarning(const QString &title, const QString &text);
    virtual QDateTime readClock() const;

private slots:
    // Bound by name when the form is set up; never connected by hand.
    void on_temphexa_editingFinished();
    void on_BtFichierCSV_clicked();
    void on_BtFichierXML_clicked();
    void on_BtInfo_clicked();
    void on_BtToutEffacer_clicked();
    void on_BtDecoder_clicked();

private:
    void genereJournalXML(QByteArray trame);

    MainWindowForm *ui;
    // Frame text of the last decode or journal action; each rebuilds it before use.
    QByteArray trameCourante;
};
