// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's editor: the measured fields with their units and the bounds applied,
// and the file's text, saved only when it has no fault; a fault is shown with its line,
// the cursor put on it, and nothing applied. Choosing a field goes to its section in the
// text, or adds one.
#pragma once

#include <QDialog>

class Limits;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;

class LimitsDialog : public QDialog
{
    Q_OBJECT

public:
    LimitsDialog(Limits *limits, const QString &path, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QTreeWidget *fieldList() const { return m_fields; }
    // The cursor on the section of the field of `column`, added at the end if missing.
    void goToField(const QString &column);
    QString errorText() const;
    // Saves and applies the text; false (the dialog stays) if it has a fault.
    bool apply();

    void accept() override;

private:
    Limits *m_limits;
    QString m_path;
    void fillFields();

    QPlainTextEdit *m_editor;
    QTreeWidget *m_fields;
    QLabel *m_error;
};
