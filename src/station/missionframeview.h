// SPDX-License-Identifier: GPL-3.0-or-later
// A mission frame in the frame view: the satellite, the mission's fields (name, value
// with its unit), then the whole parsed tree, one row per value, every value a cell's
// text that a keyboard and a screen reader reach.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct MissionFrame;

namespace Mission {
class Value;
}

class MissionFrameView : public QWidget
{
    Q_OBJECT

public:
    explicit MissionFrameView(QWidget *parent = nullptr);

    // Shows the frame; null clears the view.
    void showFrame(const std::shared_ptr<const MissionFrame> &frame);

    QLabel *title() const { return m_title; }
    QTreeWidget *fields() const { return m_fields; }
    QTreeWidget *tree() const { return m_tree; }
    // The value shown for a mission field, by its name ("pack_1_vbatt"): "7400 mV".
    QString fieldText(const QString &name) const;
    // The tree's value at a dotted path of its keys ("beacon.pack_1_vbatt", "list.[2]").
    QString treeText(const QString &path) const;

private:
    void addValue(QTreeWidgetItem *parent, const QString &key, const Mission::Value &value,
                  int depth, int *budget);

    QLabel *m_title;
    QTreeWidget *m_fields;
    QTreeWidget *m_tree;
};
