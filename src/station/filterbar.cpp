// SPDX-License-Identifier: GPL-3.0-or-later
// The filter bar's fields, and the filter they say.
#include "filterbar.h"

#include "stationmissions.h"
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// Reception times typed in the filter bar: "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or with
// seconds, UTC.
std::optional<qint64> parseBound(const QString &text, bool *ok)
{
    *ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime d = QDateTime::fromString(t, QLatin1String(format));
        if (d.isValid()) {
            d.setTimeSpec(Qt::UTC);
            return d.toMSecsSinceEpoch();
        }
    }
    *ok = false;
    return std::nullopt;
}

} // namespace

FilterBar::FilterBar(QWidget *parent) : QWidget(parent)
{
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    lines->addLayout(row);
    auto *callLabel = new QLabel(tr("I&ndicatif :"), this);
    m_callsign = new QLineEdit(this);
    m_callsign->setObjectName(QStringLiteral("filterCallsign"));
    m_callsign->setAccessibleName(tr("Filtrer par indicatif"));
    m_callsign->setPlaceholderText(tr("tous"));
    m_callsign->setToolTip(tr("Un indicatif tel que le tableau le montre (F5ZQB-1), "
                              "ou son début (F5Z)"));
    callLabel->setBuddy(m_callsign);
    auto *statusLabel = new QLabel(tr("É&tat :"), this);
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("filterStatus"));
    m_status->setAccessibleName(tr("Filtrer par état"));
    m_status->addItem(tr("tous"), QString());
    m_status->addItem(tr("ok"), QStringLiteral("ok"));
    for (quint32 bit = 1; bit <= lastStatusFlag; bit <<= 1) {
        const QString word = statusWords(bit).value(0);
        m_status->addItem(word, word);
    }
    // A mission's frame that did not parse (its frames have no board status word).
    if (!StationMissions::missions().empty())
        m_status->addItem(QStringLiteral("parse-error"), QStringLiteral("parse-error"));
    statusLabel->setBuddy(m_status);
    auto *sinceLabel = new QLabel(tr("&Du :"), this);
    m_since = new QLineEdit(this);
    m_since->setObjectName(QStringLiteral("filterSince"));
    m_since->setAccessibleName(tr("Début de la période (UTC)"));
    m_since->setPlaceholderText(tr("aaaa-mm-jj hh:mm"));
    sinceLabel->setBuddy(m_since);
    auto *untilLabel = new QLabel(tr("au :"), this);
    m_until = new QLineEdit(this);
    m_until->setObjectName(QStringLiteral("filterUntil"));
    m_until->setAccessibleName(tr("Fin de la période (UTC)"));
    m_until->setPlaceholderText(tr("aaaa-mm-jj hh:mm"));
    untilLabel->setBuddy(m_until);
    auto *stationLabel = new QLabel(tr("Stati&on :"), this);
    m_station = new QLineEdit(this);
    m_station->setObjectName(QStringLiteral("filterStation"));
    m_station->setAccessibleName(tr("Filtrer par station de réception"));
    m_station->setPlaceholderText(tr("toutes"));
    stationLabel->setBuddy(m_station);
    // The missions loaded as the window starts; none, no choice to make. No letter of
    // "Mission" is free among the window's Alt keys: the box is reached by Tab.
    auto *missionLabel = new QLabel(tr("Mission :"), this);
    m_mission = new QComboBox(this);
    m_mission->setObjectName(QStringLiteral("filterMission"));
    m_mission->setAccessibleName(tr("Filtrer par mission"));
    m_mission->addItem(tr("toutes"), QString());
    for (const QString &name : StationMissions::names())
        m_mission->addItem(name, name);
    missionLabel->setBuddy(m_mission);
    missionLabel->setVisible(!StationMissions::missions().empty());
    m_mission->setVisible(!StationMissions::missions().empty());
    // A date that cannot be read is said here, not in a box that would stop the typing:
    // on a line of its own under the fields, wrapped to the bar's width, never widening
    // the window.
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problem->setObjectName(QStringLiteral("filterProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b03020"));
    m_problem->hide();
    row->addWidget(callLabel);
    row->addWidget(m_callsign);
    row->addWidget(statusLabel);
    row->addWidget(m_status);
    row->addWidget(sinceLabel);
    row->addWidget(m_since);
    row->addWidget(untilLabel);
    row->addWidget(m_until);
    row->addWidget(stationLabel);
    row->addWidget(m_station);
    row->addWidget(missionLabel);
    row->addWidget(m_mission);
    lines->addWidget(m_problem);

    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &FilterBar::applyNow);
    for (QLineEdit *edit : {m_callsign, m_since, m_until, m_station}) {
        connect(edit, &QLineEdit::textChanged, m_settle, qOverload<>(&QTimer::start));
        connect(edit, &QLineEdit::returnPressed, this, &FilterBar::applyNow);
    }
    connect(m_status, &QComboBox::currentIndexChanged, this, &FilterBar::applyNow);
    connect(m_mission, &QComboBox::currentIndexChanged, this, &FilterBar::applyNow);
}

bool FilterBar::read(FrameFilter *filter, QString *error) const
{
    FrameFilter f;
    f.callsign = m_callsign->text().trimmed().toUpper();
    f.status = m_status->currentData().toString();
    f.station = m_station->text().trimmed();
    f.mission = m_mission->currentData().toString();
    bool okSince, okUntil;
    f.sinceMs = parseBound(m_since->text(), &okSince);
    f.untilMs = parseBound(m_until->text(), &okUntil);
    if (!okSince || !okUntil) {
        *error = tr("Une date se lit aaaa-mm-jj, aaaa-mm-jj hh:mm ou aaaa-mm-jj hh:mm:ss (UTC).");
        return false;
    }
    *filter = f;
    return true;
}

void FilterBar::applyNow()
{
    m_settle->stop();
    FrameFilter f;
    QString error;
    const bool ok = read(&f, &error);
    m_problem->setText(error);
    m_problem->setVisible(!ok);
    if (!ok || f == m_applied)
        return;
    m_applied = f;
    emit filterChanged(f);
}

void FilterBar::focusCallsign()
{
    m_callsign->setFocus();
    m_callsign->selectAll();
}

QString FilterBar::describe(const FrameFilter &filter)
{
    QStringList parts;
    if (!filter.callsign.isEmpty())
        parts << tr("l'indicatif %1").arg(filter.callsign);
    if (!filter.status.isEmpty())
        parts << tr("l'état %1").arg(filter.status);
    const auto time = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    if (!filter.station.isEmpty())
        parts << tr("la station %1").arg(filter.station);
    if (!filter.mission.isEmpty())
        parts << tr("la mission %1").arg(filter.mission);
    if (filter.sinceMs)
        parts << tr("depuis %1").arg(time(*filter.sinceMs));
    if (filter.untilMs)
        parts << tr("jusqu'à %1").arg(time(*filter.untilMs));
    return parts.join(QLatin1String(", "));
}
