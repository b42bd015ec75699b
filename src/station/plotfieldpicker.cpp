// SPDX-License-Identifier: GPL-3.0-or-later
// The plot panel's field picker.
#include "plotfieldpicker.h"

#include "fieldcatalogue.h"

#include <QMenu>

PlotFieldPicker::PlotFieldPicker(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("plotFields"));
    setText(tr("C&hamps…"));
    setAccessibleName(tr("Choisir les champs du graphique"));
    setToolTip(tr("Jusqu'à %1 champs, en deux unités au plus").arg(PlotChoices::maxFields));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
}

void PlotFieldPicker::setPicked(const PlotChoice &choice)
{
    m_columns = choice.columns;
    QMenu *top = menu();
    // A menu per chart of the catalogue, and one for the temperatures' statistics: the
    // fields as an operator finds them on the preset charts.
    top->clear();
    qDeleteAll(top->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    QStringList units;
    for (const Field *field : choice.fields) {
        if (!units.contains(PlotChoices::unitText(*field)))
            units << PlotChoices::unitText(*field);
    }
    const bool full = choice.columns.size() >= PlotChoices::maxFields;
    QMenu *group = nullptr;
    QString groupTitle;
    for (const Field *field : PlotChoices::chartable()) {
        const QString title = field->temperature >= 0
            ? tr("Températures")
            : QStringLiteral("%1 exp. %2")
                  .arg(QLatin1String(FrameLayout::componentName(field->component)))
                  .arg(field->block + 1);
        if (!group || title != groupTitle) {
            group = top->addMenu(title);
            groupTitle = title;
        }
        const QString unit = PlotChoices::unitText(*field);
        QAction *action = group->addAction(
            QStringLiteral("%1 (%2)").arg(PlotChoices::legendName(*field), unit));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(field->name));
        const bool chosen = choice.columns.contains(field->name);
        action->setChecked(chosen);
        // No ninth field, no third unit.
        action->setEnabled(
            chosen || (!full && (units.size() < PlotChoices::maxUnits || units.contains(unit))));
        // Queued: the menu that sends it is rebuilt there.
        connect(
            action, &QAction::triggered, this,
            [this, column = field->name](bool checked) { toggle(column, checked); },
            Qt::QueuedConnection);
    }
    top->addSeparator();
    QAction *clear = top->addAction(tr("Aucun champ"));
    clear->setEnabled(!choice.columns.isEmpty());
    connect(
        clear, &QAction::triggered, this, [this] { emit picked({}); }, Qt::QueuedConnection);
}

void PlotFieldPicker::toggle(const QByteArray &column, bool on)
{
    QByteArrayList columns = m_columns;
    columns.removeAll(column);
    if (on)
        columns << column;
    emit picked(columns);
}
