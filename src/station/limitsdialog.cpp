// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file's editor.
#include "limitsdialog.h"

#include "fieldcatalogue.h"
#include "fieldlimits.h"
#include "fieldtext.h"
#include "stationmissions.h"
#include "stationstate.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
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
    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *listSide = new QWidget(split);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto *listCaption = new QLabel(tr("&Mesures et limites appliquées :"), listSide);
    listLayout->addWidget(listCaption);
    m_fields = new QTreeWidget(listSide);
    m_fields->setObjectName(QStringLiteral("limitsFields"));
    m_fields->setRootIsDecorated(false);
    m_fields->setUniformRowHeights(true);
    m_fields->setHeaderLabels(
        {tr("Mesure"), tr("Unité"), tr("Alerte"), tr("Alarme"), tr("Bande morte"), tr("Trames")});
    m_fields->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    listCaption->setBuddy(m_fields);
    listLayout->addWidget(m_fields, 1);
    connect(m_fields, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { goToField(item->data(0, Qt::UserRole).toString()); });
    auto *textSide = new QWidget(split);
    auto *textLayout = new QVBoxLayout(textSide);
    textLayout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(tr("&Limites (une section [champ] par mesure) :"), textSide);
    textLayout->addWidget(caption);
    m_editor = new QPlainTextEdit(textSide);
    m_editor->setObjectName(QStringLiteral("limitsText"));
    m_editor->setAccessibleName(tr("Texte du fichier de limites"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setTabChangesFocus(true);
    m_editor->setPlainText(limits->text().isEmpty() ? Limits::templateText() : limits->text());
    caption->setBuddy(m_editor);
    textLayout->addWidget(m_editor, 1);
    layout->addWidget(split, 1);
    fillFields();
    connect(limits, &Limits::changed, this, &LimitsDialog::fillFields);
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
    resize(1000, 560);
}

namespace {

QString boundsText(const Field &field, const std::optional<double> &low,
                   const std::optional<double> &high)
{
    if (!low && !high)
        return QString();
    const QString lowText = low ? FieldText::value(field, *low) : QString();
    const QString highText = high ? FieldText::value(field, *high) : QString();
    if (low && high)
        return LimitsDialog::tr("%1 – %2").arg(lowText, highText);
    return low ? LimitsDialog::tr("< %1").arg(lowText) : LimitsDialog::tr("> %1").arg(highText);
}

} // namespace

void LimitsDialog::fillFields()
{
    m_fields->clear();
    for (const Field *field : StationState::fields()) {
        auto *item = new QTreeWidgetItem(m_fields);
        const QString column = QString::fromLatin1(field->name);
        item->setText(0, FieldText::name(*field));
        item->setToolTip(0, column);
        item->setData(0, Qt::UserRole, column);
        item->setText(1, FieldText::unit(*field));
        const std::optional<FieldLimits> l = m_limits->forField(column);
        if (!l)
            continue;
        item->setText(2, boundsText(*field, l->warnLow, l->warnHigh));
        item->setText(3, boundsText(*field, l->alarmLow, l->alarmHigh));
        const std::optional<double> bound = l->warnHigh ? l->warnHigh
            : l->warnLow                                ? l->warnLow
            : l->alarmHigh                              ? l->alarmHigh
                                                        : l->alarmLow;
        if (bound)
            item->setText(4, FieldText::value(*field, m_limits->deadband(*l, *bound)));
        item->setText(5, QString::number(m_limits->minFrames(*l)));
    }
}

void LimitsDialog::goToField(const QString &column)
{
    const QString header = u'[' + column + u']';
    QTextCursor found = m_editor->document()->find(header);
    if (found.isNull()) {
        QString text = m_editor->toPlainText();
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        const Field *field = StationMissions::anyField(column.toUtf8());
        const QString unit = field ? FieldText::unit(*field) : QString();
        text += QStringLiteral("\n%1\n# %2, %3\n# warn_low = \n# warn_high = \n")
                    .arg(header, field ? FieldText::name(*field) : column, unit);
        m_editor->setPlainText(text);
        found = m_editor->document()->find(header);
    }
    found.movePosition(QTextCursor::NextBlock);
    m_editor->setTextCursor(found);
    m_editor->setFocus();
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
