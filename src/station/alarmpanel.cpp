// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list's panel.
#include "alarmpanel.h"

#include "alarmlist.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

AlarmPanel::AlarmPanel(AlarmList *alarms, QWidget *parent) : QWidget(parent), m_alarms(alarms)
{
    setObjectName(QStringLiteral("alarmPanel"));
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("alarmTable"));
    m_table->setAccessibleName(tr("Alarmes à acquitter"));
    m_table->setModel(alarms);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setTabKeyNavigation(false);
    // One line an alarm: the whole of it in its tooltip.
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for the alarms not yet acknowledged, in bold.
    QFont bold = m_table->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    m_table->setColumnWidth(AlarmList::Time,
                            metrics.horizontalAdvance(QStringLiteral("2026-12-14 09:41:27.000  ")));
    m_table->setColumnWidth(
        AlarmList::FieldName,
        metrics.horizontalAdvance(QStringLiteral("Température sensor1 temperature  ")));
    layout->addWidget(m_table, 1);

    auto *row = new QHBoxLayout;
    auto *acknowledge = new QPushButton(tr("Ac&quitter"), this);
    acknowledge->setObjectName(QStringLiteral("acknowledgeAlarm"));
    acknowledge->setAccessibleName(tr("Acquitter l'alarme choisie"));
    auto *acknowledgeAll = new QPushButton(tr("Tout acq&uitter"), this);
    acknowledgeAll->setObjectName(QStringLiteral("acknowledgeAllAlarms"));
    acknowledgeAll->setAccessibleName(tr("Acquitter toutes les alarmes"));
    auto *edit = new QPushButton(tr("&Limites…"), this);
    edit->setObjectName(QStringLiteral("editLimits"));
    edit->setAccessibleName(tr("Modifier les limites"));
    m_notify = new QCheckBox(tr("Notifier sur le &bureau"), this);
    m_notify->setObjectName(QStringLiteral("notifyAlarms"));
    m_limitsState = new QLabel(this);
    m_limitsState->setObjectName(QStringLiteral("limitsState"));
    m_limitsState->setAccessibleDescription(tr("État du fichier de limites"));
    m_limitsState->setWordWrap(true);
    m_limitsState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(acknowledge);
    row->addWidget(acknowledgeAll);
    row->addWidget(edit);
    row->addWidget(m_notify);
    row->addWidget(m_limitsState, 1);
    layout->addLayout(row);

    connect(acknowledge, &QPushButton::clicked, this, &AlarmPanel::acknowledgeSelected);
    connect(acknowledgeAll, &QPushButton::clicked, this, &AlarmPanel::acknowledgeAll);
    connect(edit, &QPushButton::clicked, this, &AlarmPanel::editLimitsRequested);
}

void AlarmPanel::setLimitsState(const QString &text, bool problem)
{
    m_limitsState->setText(text);
    m_limitsState->setStyleSheet(problem ? QStringLiteral("color: #b03020") : QString());
}

QString AlarmPanel::limitsState() const
{
    return m_limitsState->text();
}

void AlarmPanel::acknowledgeSelected()
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && m_table->currentIndex().isValid())
        rows.append(m_table->currentIndex().row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    const QString who = m_who ? m_who() : QString();
    const qint64 at = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    for (int row : rows)
        m_alarms->acknowledge(row, who, at);
}

void AlarmPanel::acknowledgeAll()
{
    m_alarms->acknowledgeAll(m_who ? m_who() : QString(),
                             m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch());
}

void AlarmPanel::setOperator(std::function<QString()> who, std::function<qint64()> clock)
{
    m_who = std::move(who);
    m_clock = std::move(clock);
}
