// SPDX-License-Identifier: GPL-3.0-or-later
// A hand-run HTTP server on 127.0.0.1 for tests of downloads: it counts connections and requests, keeps each
// request's head and answers with whatever the test scripts.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>

namespace testsupport {

// Requests must reach the loopback server itself, whatever proxy the environment names.
inline void bypassProxies() {
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// One HTTP answer: status line, the given header lines, a Content-Length unless told not to, and the body.
inline QByteArray httpAnswer(int status, const QByteArray& body, const QByteArray& headers = {},
                             bool withLength = true) {
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nConnection: close\r\n" + headers;
    if (withLength)
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return answer + "\r\n" + body;
}

class LoopbackHttp {
public:
    LoopbackHttp() {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                Accept(socket);
        });
    }

    bool Listening() const { return FServer.isListening(); }
    QUrl Url(const QString& path = QStringLiteral("/news.txt")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path));
    }

    // The bytes sent for one request head (without its blank line).
    std::function<QByteArray(const QByteArray& head)> Answer = [](const QByteArray&) {
        return httpAnswer(200, "news");
    };
    // Leaves the connection open after answering, as a server still sending would.
    bool KeepOpen = false;

    int Connections = 0;
    QList<QByteArray> Heads;

    // Connections the server still holds open.
    int OpenSockets() const {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : FSockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }
    // Sends more to every open connection and closes it.
    void FinishAll(const QByteArray& rest) {
        for (const QPointer<QTcpSocket>& socket : FSockets) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(rest);
                socket->disconnectFromHost();
            }
        }
    }

private:
    void Accept(QTcpSocket* socket) {
        ++Connections;
        FSockets.append(socket);
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            *pending += socket->readAll();
            const qsizetype end = pending->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = pending->left(end);
            pending->remove(0, end + 4);
            Heads.append(head);
            socket->write(Answer(head));
            if (!KeepOpen)
                socket->disconnectFromHost();
        });
    }

    QTcpServer FServer;
    QList<QPointer<QTcpSocket>> FSockets;
};

// The value of one header in a request head, empty when it is missing.
inline QByteArray headerOf(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace testsupport
