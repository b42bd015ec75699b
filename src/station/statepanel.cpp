// SPDX-License-Identifier: GPL-3.0-or-later
// The state panel's layout and its ticking.
#include "statepanel.h"

#include "statepanelmodel.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

StatePanel::StatePanel(const Limits *limits, QWidget *parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setObjectName(QStringLiteral("statePanel"));
    auto *layout = new QVBoxLayout(this);
    // Each label's text holds its caption and its value, and a screen reader reads the
    // text: what each is goes in its description, never in a name that would be read
    // instead.
    const auto label = [this, layout](const char *name, const QString &description) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setAccessibleDescription(description);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        l->setFocusPolicy(Qt::TabFocus);
        l->setWordWrap(true);
        layout->addWidget(l);
        return l;
    };
    auto *choiceRow = new QHBoxLayout;
    m_station = new QComboBox(this);
    m_station->setObjectName(QStringLiteral("stateStation"));
    m_station->addItem(tr("Toutes les stations"), QString());
    m_station->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_station->setMinimumContentsLength(12);
    auto *choiceLabel = new QLabel(tr("Trames de :"), this);
    choiceLabel->setBuddy(m_station);
    choiceRow->addWidget(choiceLabel);
    choiceRow->addWidget(m_station, 1);
    layout->addLayout(choiceRow);
    connect(m_station, &QComboBox::currentIndexChanged, this,
            [this] { emit followedStationChanged(followedStation()); });
    m_lastFrame = label("stateLastFrame", tr("Âge de la dernière trame"));
    m_rate = label("stateRate", tr("Trames de la dernière minute"));
    m_pass = label("statePass", tr("Trames du passage"));
    m_link = label("stateLink", tr("État de la liaison"));

    m_model = new StatePanelModel(&m_state, limits, this);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("stateTree"));
    m_tree->setAccessibleName(tr("Dernières valeurs mesurées"));
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setRootIsDecorated(true);
    m_tree->expandAll();
    m_tree->setTextElideMode(Qt::ElideMiddle);
    // A group's title takes the whole line.
    for (int g = 0; g < m_model->rowCount(); ++g)
        m_tree->setFirstColumnSpanned(g, QModelIndex(), true);
    // Few rows: the values, units and ages fit their text as it changes; the name takes
    // what is left, elided, so that a narrow dock still shows every unit.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(StatePanelModel::Name, QHeaderView::Stretch);
    for (int column : {StatePanelModel::Value, StatePanelModel::Unit, StatePanelModel::Age,
                       StatePanelModel::Station})
        m_tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(m_tree, 1);

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &StatePanel::refresh);
    m_tick->start();
    setLinkState(QString());
    refresh();
}

void StatePanel::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    refresh();
}

void StatePanel::addFrames(const QList<LiveFrame> &frames)
{
    const qint64 now = m_clock();
    bool any = false;
    for (const LiveFrame &frame : frames) {
        addStation(frame.stored.station);
        if (!follows(frame))
            continue;
        const RawFrame &raw = frame.stored.raw;
        m_state.addFrame(frame.decoded, raw.hasReception ? raw.receptionMs : now,
                         frame.stored.station);
        any = true;
    }
    if (!any)
        return;
    m_model->valuesChanged();
    refresh();
}

QString StatePanel::followedStation() const
{
    return m_station->currentData().toString();
}

void StatePanel::setFollowedStation(const QString &station)
{
    addStation(station);
    const int i = m_station->findData(station);
    m_station->setCurrentIndex(qMax(0, i));
}

void StatePanel::addStation(const QString &station)
{
    if (station.isEmpty() || m_station->findData(station) >= 0)
        return;
    m_station->addItem(station, station);
}

bool StatePanel::follows(const LiveFrame &frame) const
{
    const QString followed = followedStation();
    return followed.isEmpty() || frame.stored.station == followed;
}

void StatePanel::setLinkState(const QString &text)
{
    m_link->setText(tr("Liaison : %1").arg(text.isEmpty() ? tr("—") : text));
}

QString StatePanel::lastFrameText() const
{
    return m_lastFrame->text();
}

QString StatePanel::rateText() const
{
    return m_rate->text();
}

QString StatePanel::passText() const
{
    return m_pass->text();
}

QString StatePanel::linkText() const
{
    return m_link->text();
}

void StatePanel::refresh()
{
    const qint64 now = m_clock();
    m_model->setNow(now);
    if (!m_state.hasFrame()) {
        m_lastFrame->setText(tr("Dernière trame : aucune"));
        m_pass->setText(tr("Passage : aucune trame"));
    } else {
        m_lastFrame->setText(tr("Dernière trame : il y a %1")
                                 .arg(StatePanelModel::ageText(now - m_state.lastFrameMs())));
        const int frames = int(m_state.passFrames());
        m_pass->setText(m_state.passOpen(now)
                            ? tr("Passage en cours : %n trame(s)", nullptr, frames)
                            : tr("Passage terminé : %n trame(s)", nullptr, frames));
    }
    m_rate->setText(tr("%n trame(s) par minute", nullptr, m_state.framesPerMinute(now)));
}
