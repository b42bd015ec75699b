// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP/1.1 server on 127.0.0.1 for the forwarding tests: records each request and
// answers with the status its script gives next (200 once the script is used up; 0: no
// answer at all, the request stalls), or for a given body, the status its own script gives
// next (what arrives first over several connections is not known); it can be stopped
// (connections dropped, then refused) and started again on the same port.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class ScriptedHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray head; // request line and headers
        QByteArray body;
        int status = 0; // the answer given
    };

    static constexpr int stall = 0;
    QList<int> script; // statuses to answer, in order (stall: none)
    QHash<QByteArray, QList<int>> scriptFor; // per body, before `script`
    QList<Request> requests;

    bool start(quint16 port = 0)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept,
                Qt::UniqueConnection);
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_server.serverPort();
        return true;
    }
    void stop()
    {
        m_server.close();
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->abort();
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
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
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
            buffer.remove(0, end + 4 + length);
            requests << request;
            if (request.status == stall)
                continue;
            socket->write(QStringLiteral("HTTP/1.1 %1 Scripted\r\nContent-Length: 2\r\n"
                                         "Connection: keep-alive\r\n\r\nok")
                              .arg(request.status)
                              .toLatin1());
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    quint16 m_port = 0;
};
