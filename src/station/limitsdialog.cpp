// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's editor.
#include "limitsdialog.h"

#include "fieldlimits.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

LimitsDialog::LimitsDialog(Limits *limits, const QString &path, QWidget *parent)
    : QDialog(parent), m_limits(limits), m_path(path)
{
    setWindowTitle(tr("Limites des mesures"));
    setObjectName(QStringLiteral("limitsDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *where = new QLabel(tr("Fichier : %1").arg(QDir::toNativeSeparators(path)), this);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    layout->addWidget(where);
    auto *caption = new QLabel(tr("&Limites (une section [champ] par mesure) :"), this);
    layout->addWidget(caption);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("limitsText"));
    m_editor->setAccessibleName(tr("Texte du fichier de limites"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabChangesFocus(true);
    m_editor->setPlainText(limits->text().isEmpty() ? Limits::templateText() : limits->text());
    caption->setBuddy(m_editor);
    layout->addWidget(m_editor, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("limitsError"));
    m_error->setAccessibleDescription(tr("Erreur du fichier de limites"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b03020"));
    m_error->hide();
    layout->addWidget(m_error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
}

QString LimitsDialog::errorText() const
{
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

bool LimitsDialog::apply()
{
    QString error;
    if (m_limits->save(m_path, m_editor->toPlainText(), &error)) {
        m_error->clear();
        m_error->hide();
        return true;
    }
    m_error->setText(tr("Rien n'a été appliqué : %1").arg(error));
    m_error->show();
    // The cursor goes to the line named.
    const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("(\\d+)")).match(error);
    if (line.hasMatch()) {
        const QTextBlock block
            = m_editor->document()->findBlockByNumber(line.captured(1).toInt() - 1);
        if (block.isValid()) {
            QTextCursor cursor(block);
            m_editor->setTextCursor(cursor);
        }
    }
    return false;
}

void LimitsDialog::accept()
{
    if (apply())
        QDialog::accept();
}
