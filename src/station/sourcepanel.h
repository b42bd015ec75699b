// SPDX-License-Identifier: GPL-3.0-or-later
// The station's live source: the row of KISS TCP and serial fields, remembered between
// sessions, and the link they start. Frames and the link's state go out as signals.
#pragma once

#include "decodedframe.h"

#include <QGroupBox>

#include <memory>

class ElidedLabel;
class QComboBox;
class QLineEdit;
class QSpinBox;

class SourcePanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit SourcePanel(QWidget *parent = nullptr);
    ~SourcePanel() override;

    // True when the capture library has the live link (built in).
    static bool hasLiveLink();

    QString host() const;
    quint16 port() const;
    QString device() const;
    qint32 baud() const;

    // Shows the target in the fields and starts the link to it (a running one stops).
    void startTcp(const QString &host, quint16 port);
    void startSerial(const QString &device, qint32 baud);
    // False when no link was running.
    bool stopLink();

    // The link's state, as the panel shows it.
    void setStateText(const QString &text);
    // The fields, for the next session.
    void saveSettings() const;

signals:
    // The buttons: start the link from the fields (TCP or serial), or stop it.
    void startRequested(bool tcp);
    void stopRequested();
    // What the running link hands on, as it comes.
    void frameReceived(const RawFrame &raw, const QString &input);
    void frameDropped(const QString &what);
    void stateChanged(const QString &text);

private:
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_device;
    QComboBox *m_baud;
    ElidedLabel *m_stateLabel;
    struct Live;
    std::unique_ptr<Live> m_live;
};
