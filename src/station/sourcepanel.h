// SPDX-License-Identifier: GPL-3.0-or-later
// The row of the live source's fields (KISS TCP and serial), remembered between sessions,
// and its state: the panel shows and edits the target, the window starts the live source
// (livesource.h) from it.
#pragma once

#include <QGroupBox>

class ElidedLabel;
class QComboBox;
class QLineEdit;
class QSpinBox;

class SourcePanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit SourcePanel(QWidget *parent = nullptr);

    QString host() const;
    quint16 port() const;
    QString device() const;
    qint32 baud() const;

    // Shows a target in the fields.
    void showTcp(const QString &host, quint16 port);
    void showSerial(const QString &device, qint32 baud);

    // The link's state, as the panel shows it.
    void setStateText(const QString &text);
    // The fields, for the next session.
    void saveSettings() const;

signals:
    // The buttons: start the link from the fields (TCP or serial), or stop it.
    void startRequested(bool tcp);
    void stopRequested();

private:
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_device;
    QComboBox *m_baud;
    ElidedLabel *m_stateLabel;
};
