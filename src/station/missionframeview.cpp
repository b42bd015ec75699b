// SPDX-License-Identifier: GPL-3.0-or-later
// The fields and the tree of a mission frame.
#include "missionframeview.h"

#include "description.h"
#include "fieldpath.h"
#include "stationmissions.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A frame's tree is bounded by its bytes, but a description may repeat small items many
// times: past this many rows, or this deep, the rest is left out, said in its place.
constexpr int maxRows = 5000;
constexpr int maxDepth = 64;

QTreeWidget *newTree(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderLabels(headers);
    tree->setRootIsDecorated(headers.size() == 2);
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return tree;
}

QString valueText(const Mission::Value &value)
{
    return QString::fromUtf8(Mission::cellText(value));
}

} // namespace

MissionFrameView::MissionFrameView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("missionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_title);
    auto *split = new QSplitter(Qt::Vertical, this);
    m_fields
        = newTree(split, QStringLiteral("missionFields"), {tr("Champ"), tr("Valeur"), tr("Unité")});
    m_fields->setAccessibleName(tr("Champs de la mission"));
    m_tree = newTree(split, QStringLiteral("missionTree"), {tr("Clé"), tr("Valeur")});
    m_tree->setAccessibleName(tr("Arbre de la trame décodée"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
}

void MissionFrameView::showFrame(const std::shared_ptr<const MissionFrame> &frame)
{
    m_fields->clear();
    m_tree->clear();
    if (!frame) {
        m_title->clear();
        return;
    }
    const Mission::Mission &mission = *frame->mission;
    QString title = tr("%1 (mission %2)").arg(StationMissions::nameOf(&mission), mission.name());
    if (mission.norad() > 0)
        title += tr(", NORAD %1").arg(mission.norad());
    if (!frame->error.isEmpty())
        title += tr(" — erreur de lecture : %1").arg(QString::fromUtf8(frame->error));
    m_title->setText(title);

    QList<QTreeWidgetItem *> rows;
    const std::vector<Mission::MissionField> &fields = mission.fields();
    for (std::size_t i = 0; i < fields.size() && i < frame->values.size(); ++i) {
        const Mission::MissionField &f = fields[i];
        const Mission::Value &v = frame->values[i];
        const QString name = QString::fromUtf8(f.name);
        const QString unit = QString::fromUtf8(f.unit);
        auto *item
            = new QTreeWidgetItem({f.displayName, v.isNone() ? tr("absent") : valueText(v), unit});
        item->setData(0, Qt::UserRole, name);
        item->setToolTip(0, name + QStringLiteral(": ") + f.path);
        // The whole line for a screen reader that reads one cell.
        item->setData(
            1, Qt::AccessibleTextRole,
            (f.displayName + QStringLiteral(" : ") + item->text(1) + u' ' + unit).trimmed());
        rows.append(item);
    }
    m_fields->addTopLevelItems(rows);

    int budget = maxRows;
    auto *root = new QTreeWidgetItem({mission.description().id(), QString()});
    m_tree->addTopLevelItem(root);
    addValue(root, QString(), frame->tree, 0, &budget);
    m_tree->expandAll();
}

void MissionFrameView::addValue(QTreeWidgetItem *item, const QString &key,
                                const Mission::Value &value, int depth, int *budget)
{
    Q_UNUSED(key);
    if (depth > maxDepth) {
        item->setText(1, tr("(trop profond)"));
        return;
    }
    const auto child = [&](const QString &childKey, const Mission::Value &v) {
        if (--*budget < 0) {
            if (*budget == -1)
                new QTreeWidgetItem(item, {QStringLiteral("…"), tr("(suite non montrée)")});
            return;
        }
        auto *row = new QTreeWidgetItem(item, {childKey, QString()});
        addValue(row, childKey, v, depth + 1, budget);
    };
    switch (value.kind()) {
    case Mission::Value::Kind::Object: {
        const Mission::Object *o = value.toObject();
        if (!o)
            return;
        for (std::size_t i = 0; i < o->fields.size(); ++i) {
            const Mission::Value &v = o->fields[i];
            if (v.isNone() || v.kind() == Mission::Value::Kind::Stream)
                continue;
            child(o->type->slotNames.value(qsizetype(i)), v);
        }
        if (o->hasError) {
            auto *row = new QTreeWidgetItem(item, {QStringLiteral("_error"), o->error});
            row->setData(1, Qt::AccessibleTextRole, tr("erreur : %1").arg(o->error));
        }
        return;
    }
    case Mission::Value::Kind::Array: {
        const std::vector<Mission::Value> &items = value.toArray();
        item->setText(1, tr("%n élément(s)", nullptr, int(items.size())));
        for (std::size_t i = 0; i < items.size(); ++i)
            child(QStringLiteral("[%1]").arg(i), items[i]);
        return;
    }
    default:
        item->setText(1, valueText(value));
        item->setData(1, Qt::AccessibleTextRole,
                      item->text(0) + QStringLiteral(" : ") + item->text(1));
        return;
    }
}

QString MissionFrameView::fieldText(const QString &name) const
{
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_fields->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == name)
            return (item->text(1) + u' ' + item->text(2)).trimmed();
    }
    return QString();
}

QString MissionFrameView::treeText(const QString &path) const
{
    const QTreeWidgetItem *item = m_tree->topLevelItem(0);
    if (!item)
        return QString();
    for (const QString &step : path.split(u'.')) {
        const QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == step)
                next = item->child(i);
        }
        if (!next)
            return QString();
        item = next;
    }
    return item->text(1);
}
