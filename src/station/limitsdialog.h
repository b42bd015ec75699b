// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's editor: its text, saved only when it has no fault; a fault is shown
// with its line, the cursor put on it, and nothing applied.
#pragma once

#include <QDialog>

class Limits;
class QLabel;
class QPlainTextEdit;

class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    LimitsDialog(Limits *limits, const QString &path, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QString errorText() const;
    // Saves and applies the text; false (the dialog stays) if it has a fault.
    bool apply();

    void accept() override;

private:
    Limits *m_limits;
    QString m_path;
    QPlainTextEdit *m_editor;
    QLabel *m_error;
};
