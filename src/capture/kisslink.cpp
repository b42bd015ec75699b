// SPDX-License-Identifier: GPL-3.0-or-later
// The live KISS link: connection, reading, stamping and retries.
#include "kisslink.h"

#include <QDateTime>
#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>

// Gives a data frame without a time frame the clock read when its chunk arrived.
class KissLink::Stamper : public FrameSink
{
public:
    explicit Stamper(FrameSink &sink) : m_sink(sink) { }

    void frame(const RawFrame &frame) override
    {
        if (frame.hasReception) {
            m_sink.frame(frame);
            return;
        }
        RawFrame stamped = frame;
        stamped.hasReception = true;
        stamped.receptionMs = now;
        m_sink.frame(stamped);
    }
    void dropped(const QString &what) override { m_sink.dropped(what); }
    void skipped() override { m_sink.skipped(); }
    void notice(const QString &what) override { m_sink.notice(what); }

    qint64 now = 0;

private:
    FrameSink &m_sink;
};

KissLink::KissLink(FrameSink &sink, QObject *parent)
    : QObject(parent), m_stamper(std::make_unique<Stamper>(sink)),
      m_decoder(std::make_unique<KissDecoder>(*m_stamper)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_chunk(64 * 1024, Qt::Uninitialized)
{
    m_decoder->setOpenEndNotice(openEndNoticeBytes);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &KissLink::connectNow);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        linkLost(QStringLiteral("no answer within %1 s").arg(connectTimeoutMs / 1000));
    });
}

KissLink::~KissLink()
{
    // Closing here would report to a sink that may already be gone.
    if (m_io)
        m_io->disconnect(this);
}

bool KissLink::setTcp(const QString &target, QString *error)
{
    QString host;
    quint16 port = defaultPort;
    if (!parseTcp(target, &host, &port, error))
        return false;
    setTcp(host, port);
    return true;
}

bool KissLink::setSerial(const QString &target, QString *error)
{
    QString device;
    qint32 baud = defaultBaud;
    if (!parseSerial(target, &device, &baud, error))
        return false;
    setSerial(device, baud);
    return true;
}

bool KissLink::parseTcp(const QString &target, QString *hostOut, quint16 *portOut, QString *error)
{
    QString host = target;
    QString port;
    if (target.startsWith(QLatin1Char('['))) {
        const qsizetype close = target.indexOf(QLatin1Char(']'));
        if (close < 0) {
            *error = QStringLiteral("'%1': no ']' after the IPv6 address").arg(target);
            return false;
        }
        host = target.mid(1, close - 1);
        const QString rest = target.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                *error = QStringLiteral("'%1': expected HOST[:PORT]").arg(target);
                return false;
            }
            port = rest.mid(1);
            if (port.isEmpty()) {
                *error = QStringLiteral("'%1': no port after ':'").arg(target);
                return false;
            }
        }
    } else if (target.count(QLatin1Char(':')) == 1) {
        // More than one colon is an IPv6 address without a port.
        const qsizetype colon = target.indexOf(QLatin1Char(':'));
        host = target.left(colon);
        port = target.mid(colon + 1);
        if (port.isEmpty()) {
            *error = QStringLiteral("'%1': no port after ':'").arg(target);
            return false;
        }
    }
    if (host.isEmpty()) {
        *error = QStringLiteral("'%1': no host").arg(target);
        return false;
    }
    quint16 number = defaultPort;
    if (!port.isEmpty()) {
        // Digits only: no sign, no spaces, no number base.
        bool ok = std::all_of(port.cbegin(), port.cend(), [](QChar c) { return c.isDigit(); });
        const uint value = ok ? port.toUInt(&ok) : 0;
        if (!ok || value == 0 || value > 65535) {
            *error = QStringLiteral("'%1': the port must be a number from 1 to 65535").arg(target);
            return false;
        }
        number = quint16(value);
    }
    *hostOut = host;
    *portOut = number;
    return true;
}

bool KissLink::parseSerial(const QString &target, QString *deviceOut, qint32 *baudOut,
                           QString *error)
{
    QString device = target;
    qint32 baud = defaultBaud;
    // The last ':' separates a baud rate only when digits follow it.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString rate = target.mid(colon + 1);
        bool ok = false;
        const int value = rate.toInt(&ok);
        if (ok && !rate.startsWith(QLatin1Char('+')) && !rate.startsWith(QLatin1Char('-'))) {
            if (value <= 0) {
                *error = QStringLiteral("'%1': the baud rate must be above 0").arg(target);
                return false;
            }
            device = target.left(colon);
            baud = value;
        }
    }
    if (device.isEmpty()) {
        *error = QStringLiteral("'%1': no device").arg(target);
        return false;
    }
    *deviceOut = device;
    *baudOut = baud;
    return true;
}

void KissLink::setTcp(const QString &host, quint16 port)
{
    m_kind = Kind::Tcp;
    m_host = host;
    m_port = port;
}

void KissLink::setSerial(const QString &device, qint32 baud)
{
    m_kind = Kind::Serial;
    m_device = device;
    m_baud = baud;
}

void KissLink::setRetryDelays(int firstMs, int maxMs)
{
    m_firstRetryMs = firstMs;
    m_maxRetryMs = maxMs;
    m_nextRetryMs = firstMs;
}

void KissLink::setKeepBadEscapes(bool keep)
{
    m_decoder = std::make_unique<KissDecoder>(*m_stamper, keep);
    m_decoder->setOpenEndNotice(openEndNoticeBytes);
}

QString KissLink::targetText() const
{
    if (m_kind == Kind::Serial)
        return QStringLiteral("%1 at %2 baud").arg(m_device).arg(m_baud);
    if (m_host.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(m_host).arg(m_port);
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

QString KissLink::stateText() const
{
    switch (m_state) {
    case State::Idle:
        return QStringLiteral("not connected to %1").arg(targetText());
    case State::Connecting:
        return QStringLiteral("connecting to %1").arg(targetText());
    case State::Connected:
        return QStringLiteral("connected to %1").arg(targetText());
    case State::Waiting:
        return QStringLiteral("%1: %2; connecting again in %3 s")
            .arg(targetText(), m_error)
            .arg((m_waitMs + 999) / 1000);
    }
    return QString();
}

void KissLink::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void KissLink::start()
{
    if (m_state != State::Idle)
        return;
    m_nextRetryMs = m_firstRetryMs;
    connectNow();
}

void KissLink::stop()
{
    if (m_io && m_state == State::Connected) {
        // What the system has already received is read too, not only what the device
        // read ahead: a stop asked between two reads loses none of the frames sent
        // before it. Bounded, should the other end go on sending.
        readAvailable();
        const qint64 from = m_bytes;
        while (m_io && m_bytes - from < stopDrainBytes && m_io->waitForReadyRead(0))
            readAvailable();
    }
    m_retryTimer.stop();
    m_connectTimer.stop();
    if (m_io) {
        readAvailable();
        closeDevice();
    }
    m_decoder->reset();
    if (m_state != State::Idle)
        setState(State::Idle);
}

void KissLink::connectNow()
{
    m_error.clear();
    setState(State::Connecting);
    if (m_kind == Kind::Tcp) {
        m_socket = new QTcpSocket(this);
        m_io = m_socket;
        m_socket->setReadBufferSize(readBufferBytes);
        connect(m_socket, &QTcpSocket::connected, this, &KissLink::onConnected);
        connect(m_socket, &QTcpSocket::readyRead, this, &KissLink::readAvailable);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            // Only a wait of stop()'s own for what has arrived: the link is not lost.
            if (m_socket->error() != QAbstractSocket::SocketTimeoutError)
                linkLost(m_socket->errorString());
        });
        connect(m_socket, &QTcpSocket::disconnected, this,
                [this] { linkLost(QStringLiteral("connection closed")); });
        m_connectTimer.start(connectTimeoutMs);
        m_socket->connectToHost(m_host, m_port, QIODevice::ReadOnly);
        return;
    }
    m_serial = new QSerialPort(m_device, this);
    m_io = m_serial;
    m_serial->setReadBufferSize(readBufferBytes);
    connect(m_serial, &QSerialPort::readyRead, this, &KissLink::readAvailable);
    connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
            return;
        // A device unplugged, or a pseudo-terminal whose other end closed, fails with
        // whatever the last call met ("Inappropriate ioctl for device"): said plainly.
        if (m_state == State::Connected
            && (e == QSerialPort::ResourceError || !QFile::exists(m_device)))
            linkLost(QStringLiteral("the device is gone (unplugged, or closed at its other end)"));
        else
            linkLost(m_serial->errorString());
    });
    if (!m_serial->open(QIODevice::ReadOnly)) {
        // errorOccurred has already said why, unless it was not emitted.
        if (m_state == State::Connecting)
            linkLost(m_serial->errorString());
        return;
    }
    if (!m_serial->setBaudRate(m_baud) || !m_serial->setDataBits(QSerialPort::Data8)
        || !m_serial->setParity(QSerialPort::NoParity)
        || !m_serial->setStopBits(QSerialPort::OneStop)
        || !m_serial->setFlowControl(QSerialPort::NoFlowControl)) {
        if (m_state == State::Connecting)
            linkLost(m_serial->errorString());
        return;
    }
    onConnected();
}

void KissLink::onConnected()
{
    m_connectTimer.stop();
    m_nextRetryMs = m_firstRetryMs;
    setState(State::Connected);
    readAvailable();
}

void KissLink::readAvailable()
{
    // Read in fixed chunks, so that what the device holds is bounded by its read buffer.
    while (m_io && m_io->isOpen()) {
        const qint64 n = m_io->read(m_chunk.data(), m_chunk.size());
        if (n <= 0)
            break;
        m_bytes += n;
        m_stamper->now = m_clock();
        m_decoder->feed(QByteArrayView(m_chunk.constData(), n));
        emit received();
    }
}

void KissLink::linkLost(const QString &reason)
{
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    m_connectTimer.stop();
    if (m_state == State::Connected)
        readAvailable(); // what arrived before the close is still good
    closeDevice();
    m_decoder->reset();
    m_error = reason;
    m_waitMs = m_nextRetryMs;
    m_nextRetryMs = qMin(m_nextRetryMs * 2, m_maxRetryMs);
    m_retryTimer.start(m_waitMs);
    setState(State::Waiting);
}

void KissLink::closeDevice()
{
    if (!m_io)
        return;
    // Deleted later: this may run inside one of the device's own signals.
    m_io->disconnect(this);
    m_io->close();
    m_io->deleteLater();
    m_io = nullptr;
    m_socket = nullptr;
    m_serial = nullptr;
}
