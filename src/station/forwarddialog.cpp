// SPDX-License-Identifier: GPL-3.0-or-later
#include "forwarddialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

ForwardDialog::ForwardDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Transfert de télémétrie"));
    m_enabled = new QCheckBox(tr("&Transmettre chaque trame reçue aux serveurs de télémétrie"));
    m_servers = new QPlainTextEdit;
    m_servers->setPlaceholderText(tr("https://serveur.example/api/telemetry/ (une URL par ligne)"));
    m_servers->setTabChangesFocus(true);
    m_norad = new QSpinBox;
    m_norad->setRange(0, 999999);
    m_norad->setSpecialValueText(tr("non donné"));
    m_callsign = new QLineEdit;
    m_callsign->setPlaceholderText(tr("F4ABC"));
    m_position = new QLineEdit;
    m_position->setPlaceholderText(tr("48.8566,2.3522"));
    m_rate = new QSpinBox;
    m_rate->setRange(0, 100000);
    m_rate->setSpecialValueText(tr("sans limite"));
    m_rate->setSuffix(tr(" requêtes/s"));
    m_problem = new QLabel;
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->hide();

    auto *form = new QFormLayout;
    form->addRow(tr("&Serveurs :"), m_servers);
    form->addRow(tr("Numéro &NORAD :"), m_norad);
    form->addRow(tr("&Indicatif :"), m_callsign);
    form->addRow(tr("&Position (lat,lon) :"), m_position);
    form->addRow(tr("&Débit par serveur :"), m_rate);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ForwardDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ForwardDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

void ForwardDialog::setSettings(const ForwardSettings &settings)
{
    m_enabled->setChecked(settings.enabled);
    m_servers->setPlainText(settings.servers.join(u'\n'));
    m_norad->setValue(settings.noradId);
    m_callsign->setText(settings.callsign);
    m_position->setText(settings.hasPosition ? QStringLiteral("%1,%2")
                                                   .arg(settings.latitude, 0, 'f', 4)
                                                   .arg(settings.longitude, 0, 'f', 4)
                                             : QString());
    m_rate->setValue(settings.maxPerSecond);
}

ForwardSettings ForwardDialog::settings() const
{
    ForwardSettings s;
    s.enabled = m_enabled->isChecked();
    for (const QString &line : m_servers->toPlainText().split(u'\n')) {
        if (!line.trimmed().isEmpty())
            s.servers << line.trimmed();
    }
    s.noradId = m_norad->value();
    s.callsign = m_callsign->text().trimmed().toUpper();
    s.hasPosition = ForwardSettings::parsePosition(m_position->text(), &s.latitude, &s.longitude);
    s.maxPerSecond = m_rate->value();
    return s;
}

QString ForwardDialog::problemText() const
{
    return m_problem->isVisible() || !m_problem->text().isEmpty() ? m_problem->text() : QString();
}

void ForwardDialog::accept()
{
    const ForwardSettings s = settings();
    QStringList problems = s.enabled ? s.problems() : QStringList();
    if (s.enabled && !s.hasPosition && !m_position->text().trimmed().isEmpty()) {
        problems.removeAll(
            QCoreApplication::translate("ForwardSettings", "la position de la station manque"));
        problems << tr("« %1 » n'est pas une position : latitude,longitude en degrés décimaux")
                        .arg(m_position->text().trimmed());
    }
    if (!problems.isEmpty()) {
        m_problem->setText(tr("Le transfert ne peut pas être activé : %1.")
                               .arg(problems.join(QStringLiteral(" ; "))));
        m_problem->show();
        return;
    }
    m_problem->clear();
    m_problem->hide();
    QDialog::accept();
}
