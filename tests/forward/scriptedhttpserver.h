// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP/1.1 server on 127.0.0.1 for the forwarding tests: records each request and
// answers with the status its script gives next (200 once the script is used up; 0: no
// answer at all, the request stalls), or for a given body, the status its own script gives
// next (what arrives first over several connections is not known); it can be stopped
// (connections dropped, then refused: the port stays bound meanwhile, so that no other
// server or outgoing connection is given it) and started again on the same port. A status may be
// answered with headers of its own, a body of any size (written as the client reads it),
// or a byte at a time (a server that never finishes its answer).
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class ScriptedHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray head; // request line and headers
        QByteArray body;
        int status = 0; // the answer given
        qint64 atMs = 0; // when it came, on the server's clock
    };
    // How a status is answered, where the default (a two-byte body at once) does not do.
    struct Answer
    {
        QByteArray headers; // "Name: value\r\n" lines
        int retryAfterDateS = -1; // a Retry-After date this many seconds ahead
        qint64 bodyBytes = 2;
        int dripMs = 0; // the whole answer a byte at a time, this far apart
    };

    static constexpr int stall = 0;
    QList<int> script; // statuses to answer, in order (stall: none)
    QHash<QByteArray, QList<int>> scriptFor; // per body, before `script`
    QList<Request> requests;
    QHash<int, Answer> answers; // by status
    qint64 bodyBytesWritten = 0; // of the answers' bodies
    int connections = 0;

    ~ScriptedHttpServer() override { releasePort(); }

    bool start(quint16 port = 0)
    {
        releasePort();
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept,
                Qt::UniqueConnection);
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_server.serverPort();
        m_clock.start();
        return true;
    }
    void stop()
    {
        m_server.close();
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->abort();
        holdPort();
    }
    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/telemetry").arg(m_port); }
    // The bodies answered with 2xx, in order.
    QList<QByteArray> accepted() const
    {
        QList<QByteArray> out;
        for (const Request &r : requests) {
            if (r.status >= 200 && r.status < 300)
                out << r.body;
        }
        return out;
    }
    // The request bodies, in the order they came.
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> out;
        for (const Request &r : requests)
            out << r.body;
        return out;
    }

private:
    // Bound but not listening: a connection to the port is refused.
    void holdPort()
    {
        if (m_hold >= 0 || m_port == 0)
            return;
        m_hold = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_hold, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_hold, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            releasePort();
    }
    void releasePort()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        m_hold = -1;
    }
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < end + 4 + length)
                return;
            Request request;
            request.head = head;
            request.body = buffer.mid(end + 4, length);
            QList<int> &own = scriptFor[request.body];
            request.status = !own.isEmpty() ? own.takeFirst()
                : script.isEmpty()          ? 200
                                            : script.takeFirst();
            request.atMs = m_clock.elapsed();
            buffer.remove(0, end + 4 + length);
            requests << request;
            if (request.status == stall)
                continue;
            answer(socket, request.status);
        }
    }
    void answer(QTcpSocket *socket, int status)
    {
        const Answer how = answers.value(status);
        QByteArray headers = how.headers;
        if (how.retryAfterDateS >= 0)
            headers += "Retry-After: "
                + QLocale::c()
                      .toString(QDateTime::currentDateTimeUtc().addSecs(how.retryAfterDateS),
                                QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                      .toLatin1()
                + " GMT\r\n";
        const QByteArray head = QStringLiteral("HTTP/1.1 %1 Scripted\r\nContent-Length: %2\r\n"
                                               "Connection: keep-alive\r\n")
                                    .arg(status)
                                    .arg(how.bodyBytes)
                                    .toLatin1()
            + headers + "\r\n";
        if (how.dripMs > 0) {
            auto *timer = new QTimer(socket);
            auto left = std::make_shared<QByteArray>(head + QByteArray(how.bodyBytes, 'x'));
            connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
                if (left->isEmpty()) {
                    timer->stop();
                    return;
                }
                socket->write(left->left(1));
                left->remove(0, 1);
            });
            timer->start(how.dripMs);
            return;
        }
        socket->write(head);
        // The body as the client takes it, never all of it in memory.
        static constexpr qint64 chunk = 64 * 1024;
        auto left = std::make_shared<qint64>(how.bodyBytes);
        const auto more = [this, socket, left] {
            while (*left > 0 && socket->bytesToWrite() < 4 * chunk) {
                const qint64 n = qMin(*left, chunk);
                socket->write(QByteArray(n, 'x'));
                *left -= n;
                bodyBytesWritten += n;
            }
        };
        if (how.bodyBytes > chunk)
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    quint16 m_port = 0;
    int m_hold = -1; // the port's socket while stopped
    QElapsedTimer m_clock;
};
