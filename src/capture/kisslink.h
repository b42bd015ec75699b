// SPDX-License-Identifier: GPL-3.0-or-later
// A live KISS link: a TNC or software modem over TCP or a serial line, read as it sends,
// through the same deframer as a capture file. Reconnects by itself.
#pragma once

#include "framesink.h"
#include "kissdecoder.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QIODevice;
class QSerialPort;
class QTcpSocket;

// One link, TCP (host and port) or serial (device and baud rate). Every chunk received
// goes through a KissDecoder to the sink, within the read: a frame's outputs are done
// before the next frame is taken. A data frame without a time frame before it gets the
// clock at its arrival (UTC milliseconds).
//
// A refused, failed or dropped connection, or a serial device that goes away, is retried
// after a delay that starts at firstRetryMs, doubles up to maxRetryMs, and starts again
// from firstRetryMs once a connection has been made. A frame cut off by a drop is reported
// to the sink as dropped. Memory is bounded: the socket or port reads at most
// readBufferBytes ahead of the decoder, and the decoder's frame buffer is fixed.
class KissLink : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Tcp, Serial };
    enum class State { Idle, Connecting, Connected, Waiting };
    Q_ENUM(State)

    static constexpr quint16 defaultPort = 8001;
    static constexpr qint32 defaultBaud = 9600;
    static constexpr int firstRetryMs = 1000;
    static constexpr int maxRetryMs = 30000;
    static constexpr int connectTimeoutMs = 10000;
    static constexpr qint64 readBufferBytes = 256 * 1024;
    // At most this much is read, on stop(), of what the system holds for the link.
    static constexpr qint64 stopDrainBytes = 16 * readBufferBytes;
    // Bytes without a frame end after which a warning says so (again at each doubling).
    static constexpr qint64 openEndNoticeBytes = 1024 * 1024;

    explicit KissLink(FrameSink &sink, QObject *parent = nullptr);
    ~KissLink() override;

    // "HOST", "HOST:PORT", "[IPv6]" or "[IPv6]:PORT"; false with a reason otherwise.
    static bool parseTcp(const QString &target, QString *host, quint16 *port, QString *error);
    bool setTcp(const QString &target, QString *error);
    // "DEVICE" or "DEVICE:BAUD"; false with a reason otherwise.
    static bool parseSerial(const QString &target, QString *device, qint32 *baud, QString *error);
    bool setSerial(const QString &target, QString *error);
    void setTcp(const QString &host, quint16 port);
    void setSerial(const QString &device, qint32 baud);

    // Milliseconds since 1970, UTC: the clock that stamps frames. For tests.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // The retry delays, for tests that cannot wait seconds.
    void setRetryDelays(int firstMs, int maxMs);
    // Bad escapes kept and marked, as --keep-bad-escapes asks.
    void setKeepBadEscapes(bool keep);

    void start();
    // Reads what has arrived (up to stopDrainBytes), closes the link and stops retrying; a
    // frame in progress is reported as dropped.
    void stop();

    Kind kind() const { return m_kind; }
    State state() const { return m_state; }
    // "localhost:8001", "/dev/ttyUSB0 at 9600 baud".
    QString targetText() const;
    // The state in words: "connecting to ...", "connected to ...", "waiting 4 s before
    // connecting again to ...".
    QString stateText() const;
    // Why the last connection ended or failed, empty if it did not.
    QString lastError() const { return m_error; }
    // The delay before the next attempt while Waiting, in milliseconds.
    int retryDelayMs() const { return m_waitMs; }
    qint64 bytesReceived() const { return m_bytes; }

signals:
    void stateChanged(KissLink::State state);
    // After every chunk has gone through the decoder (frames or not).
    void received();

private:
    class Stamper;

    void setState(State state);
    void connectNow();
    void onConnected();
    void readAvailable();
    void linkLost(const QString &reason);
    void closeDevice();

    Kind m_kind = Kind::Tcp;
    QString m_host;
    quint16 m_port = defaultPort;
    QString m_device;
    qint32 m_baud = defaultBaud;

    std::unique_ptr<Stamper> m_stamper;
    std::unique_ptr<KissDecoder> m_decoder;
    std::function<qint64()> m_clock;

    QTcpSocket *m_socket = nullptr;
    QSerialPort *m_serial = nullptr;
    QIODevice *m_io = nullptr;
    QTimer m_retryTimer;
    QTimer m_connectTimer;
    State m_state = State::Idle;
    int m_firstRetryMs = firstRetryMs;
    int m_maxRetryMs = maxRetryMs;
    int m_nextRetryMs = firstRetryMs;
    int m_waitMs = 0;
    QString m_error;
    qint64 m_bytes = 0;
    QByteArray m_chunk;
};
