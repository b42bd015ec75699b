// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcepanel.h"

#include "elidedlabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

SourcePanel::SourcePanel(QWidget *parent) : QGroupBox(tr("Source"), parent)
{
    QSettings settings;
    setObjectName(QStringLiteral("sourcePanel"));
    setAccessibleName(tr("Source des trames"));
    auto *row = new QHBoxLayout(this);

    auto *hostLabel = new QLabel(tr("Modem &KISS TCP :"), this);
    m_host = new QLineEdit(
        settings.value(QStringLiteral("source/host"), QStringLiteral("localhost")).toString(),
        this);
    m_host->setObjectName(QStringLiteral("kissHost"));
    m_host->setAccessibleName(tr("Hôte du modem KISS TCP"));
    hostLabel->setBuddy(m_host);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("kissPort"));
    m_port->setAccessibleName(tr("Port du modem KISS TCP"));
    m_port->setRange(1, 65535);
    m_port->setValue(settings.value(QStringLiteral("source/port"), 8001).toInt());
    auto *connectTcp = new QPushButton(tr("&Connecter"), this);
    connectTcp->setObjectName(QStringLiteral("connectTcp"));
    connectTcp->setAccessibleName(tr("Se connecter au modem KISS TCP"));

    auto *deviceLabel = new QLabel(tr("TNC sé&rie :"), this);
    m_device = new QLineEdit(
        settings.value(QStringLiteral("source/device"), QStringLiteral("/dev/ttyUSB0")).toString(),
        this);
    m_device->setObjectName(QStringLiteral("serialDevice"));
    // A path wider than the field shows its start ("/dev/tty..."), not its end.
    m_device->setCursorPosition(0);
    m_device->setAccessibleName(tr("Périphérique série du TNC"));
    deviceLabel->setBuddy(m_device);
    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("serialBaud"));
    m_baud->setAccessibleName(tr("Vitesse de la liaison série en bauds"));
    for (int baud : {1200, 4800, 9600, 19200, 38400, 57600, 115200})
        m_baud->addItem(QString::number(baud), baud);
    m_baud->setCurrentText(settings.value(QStringLiteral("source/baud"), 9600).toString());
    auto *connectSerial = new QPushButton(tr("Connecter"), this);
    connectSerial->setObjectName(QStringLiteral("connectSerial"));
    connectSerial->setAccessibleName(tr("Se connecter au TNC série"));
    auto *disconnect = new QPushButton(tr("Déconn&ecter"), this);
    disconnect->setObjectName(QStringLiteral("disconnect"));
    disconnect->setAccessibleName(tr("Fermer la liaison KISS"));

    // At 1280 pixels the row is full: a long state ends in "…", whole in its tooltip.
    m_stateLabel = new ElidedLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("connectionState"));
    m_stateLabel->setAccessibleDescription(tr("État de la liaison"));

    row->addWidget(hostLabel);
    row->addWidget(m_host);
    row->addWidget(m_port);
    row->addWidget(connectTcp);
    row->addSpacing(12);
    row->addWidget(deviceLabel);
    row->addWidget(m_device);
    row->addWidget(m_baud);
    row->addWidget(connectSerial);
    row->addSpacing(12);
    row->addWidget(disconnect);
    row->addWidget(m_stateLabel, 1);

    connect(connectTcp, &QPushButton::clicked, this, [this] { emit startRequested(true); });
    connect(connectSerial, &QPushButton::clicked, this, [this] { emit startRequested(false); });
    connect(disconnect, &QPushButton::clicked, this, &SourcePanel::stopRequested);
}

QString SourcePanel::host() const
{
    return m_host->text().trimmed();
}

quint16 SourcePanel::port() const
{
    return quint16(m_port->value());
}

QString SourcePanel::device() const
{
    return m_device->text().trimmed();
}

qint32 SourcePanel::baud() const
{
    return m_baud->currentData().toInt();
}

void SourcePanel::setStateText(const QString &text)
{
    m_stateLabel->setText(text);
}

void SourcePanel::saveSettings() const
{
    QSettings settings;
    settings.setValue(QStringLiteral("source/host"), m_host->text());
    settings.setValue(QStringLiteral("source/port"), m_port->value());
    settings.setValue(QStringLiteral("source/device"), m_device->text());
    settings.setValue(QStringLiteral("source/baud"), m_baud->currentData().toInt());
}

void SourcePanel::showTcp(const QString &host, quint16 port)
{
    m_host->setText(host);
    m_port->setValue(port);
}

void SourcePanel::showSerial(const QString &device, qint32 baud)
{
    m_device->setText(device);
    m_device->setCursorPosition(0);
    if (m_baud->findData(baud) < 0)
        m_baud->addItem(QString::number(baud), baud);
    m_baud->setCurrentIndex(m_baud->findData(baud));
}
