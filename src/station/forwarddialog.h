// SPDX-License-Identifier: GPL-3.0-or-later
// The forwarding settings dialog: the servers (one URL a line), the NORAD number, the
// callsign and the place. OK with forwarding turned on but something missing keeps the
// dialog open and says what is missing.
#pragma once

#include "forwardsettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

class ForwardDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ForwardDialog(QWidget *parent = nullptr);

    void setSettings(const ForwardSettings &settings);
    ForwardSettings settings() const;
    // What stops OK, as shown (empty once accepted).
    QString problemText() const;

    QCheckBox *enabledBox() const { return m_enabled; }
    QPlainTextEdit *serversEdit() const { return m_servers; }
    QSpinBox *noradBox() const { return m_norad; }
    QLineEdit *callsignEdit() const { return m_callsign; }
    QLineEdit *positionEdit() const { return m_position; }

public slots:
    void accept() override;

private:
    QCheckBox *m_enabled;
    QPlainTextEdit *m_servers;
    QSpinBox *m_norad;
    QLineEdit *m_callsign;
    QLineEdit *m_position;
    QSpinBox *m_rate;
    QLabel *m_problem;
};
