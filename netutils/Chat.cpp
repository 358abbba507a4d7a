// SPDX-License-Identifier: GPL-3.0-or-later
// The chat's line server and client: one text line a message, each ended by CR LF; the server relays every line
// it receives to every client, the sender included.
#include "Chat.h"

#include <QRegularExpression>

namespace netutils {

bool TakeChatLines(QByteArray& pending, QList<QByteArray>& lines) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pending.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = pending.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kChatMaxLine)
            return false;
        lines << line;
        start = end + 1;
    }
    pending.remove(0, start);
    // The end of a line not yet come is held back, but not without limit.
    return pending.size() <= kChatMaxLine + 1;
}

namespace {
// What the server takes from one client in one turn of the event loop; the rest waits in the system, so that
// a burst is relayed in turns between which every connection can send what it was given.
constexpr qint64 kReadChunk = 64 * 1024;
} // namespace

TChatServer::TChatServer(QObject* parent) : QObject(parent) {
    connect(&FServer, &QTcpServer::newConnection, this, &TChatServer::Accept);
    FStallCheck.setInterval(250);
    connect(&FStallCheck, &QTimer::timeout, this, &TChatServer::DropStalled);
}

TChatServer::~TChatServer() {
    Stop();
}

bool TChatServer::Start(quint16 port, const QHostAddress& address) {
    Stop();
    FError.clear();
    if (port == 0) {
        FError = QStringLiteral("The port must be a number from 1 to 65535.");
        return false;
    }
    if (!FServer.listen(address, port)) {
        FError = FServer.errorString();
        return false;
    }
    return true;
}

void TChatServer::Stop(const QString& farewell) {
    FServer.close();
    const QList<QTcpSocket*> clients = FClients;
    for (QTcpSocket* client : clients) {
        if (farewell.isEmpty()) {
            Drop(client);
            continue;
        }
        // Closed gracefully, after the farewell has gone out: an abort could lose it on the way.
        FClients.removeOne(client);
        FPending.remove(client);
        FProgress.remove(client);
        client->disconnect(this);
        client->write(farewell.toUtf8() + "\r\n");
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        client->disconnectFromHost();
        if (client->state() == QAbstractSocket::UnconnectedState)
            client->deleteLater();
    }
    if (!farewell.isEmpty() && !clients.isEmpty())
        emit UsersChanged(Users());
}

void TChatServer::Accept() {
    while (QTcpSocket* client = FServer.nextPendingConnection()) {
        if (FClients.size() >= MaxClients) {
            client->abort();
            client->deleteLater();
            continue;
        }
        FClients << client;
        FPending.insert(client, {});
        FProgress[client].start();
        client->setReadBufferSize(kReadChunk);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { Read(client); });
        connect(client, &QTcpSocket::bytesWritten, this, [this, client] { Written(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { Drop(client); });
        emit UsersChanged(Users());
    }
}

void TChatServer::Read(QTcpSocket* client) {
    if (!FClients.contains(client))
        return;
    if (Congested()) {
        // Left unread, the lines wait in the system and the sender's connection holds it back.
        FPaused = true;
        FStallCheck.start();
        return;
    }
    QByteArray& pending = FPending[client];
    pending += client->read(kReadChunk);
    QList<QByteArray> lines;
    const bool fits = TakeChatLines(pending, lines);
    for (const QByteArray& line : lines)
        Relay(line);
    if (!fits)
        return Drop(client);
    // The rest of a burst comes in a later turn, after the others had theirs and the sockets could send.
    if (FClients.contains(client) && client->bytesAvailable() > 0)
        QTimer::singleShot(0, client, [this, client] { Read(client); });
}

void TChatServer::Relay(const QByteArray& line) {
    const QByteArray framed = line + "\r\n";
    const QList<QTcpSocket*> clients = FClients;
    for (QTcpSocket* client : clients) {
        // A backlog starts now: its stall is timed from here, not from the last one.
        if (client->bytesToWrite() == 0)
            FProgress[client].restart();
        client->write(framed);
        // Qt keeps unsent bytes in memory; a client that does not read would make them grow for ever.
        if (client->bytesToWrite() > MaxPendingOutput)
            Drop(client);
    }
}

bool TChatServer::Congested() const {
    const qint64 mark = qMax<qint64>(MaxPendingOutput / 4, 4096);
    for (QTcpSocket* client : FClients)
        if (client->bytesToWrite() > mark)
            return true;
    return false;
}

void TChatServer::Written(QTcpSocket* client) {
    FProgress[client].restart();
    if (FPaused && !Congested())
        Resume();
}

void TChatServer::Resume() {
    FPaused = false;
    FStallCheck.stop();
    for (QTcpSocket* client : FClients)
        if (client->bytesAvailable() > 0)
            QTimer::singleShot(0, client, [this, client] { Read(client); });
}

void TChatServer::DropStalled() {
    const qint64 mark = qMax<qint64>(MaxPendingOutput / 4, 4096);
    const QList<QTcpSocket*> clients = FClients;
    for (QTcpSocket* client : clients)
        if (client->bytesToWrite() > mark && FProgress[client].elapsed() > MaxStallMs)
            Drop(client);
    if (FPaused && !Congested())
        Resume();
}

void TChatServer::Drop(QTcpSocket* client) {
    if (!FClients.removeOne(client))
        return;
    FPending.remove(client);
    FProgress.remove(client);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    emit UsersChanged(Users());
    if (FPaused && !Congested())
        Resume();
}

TChatClient::TChatClient(QObject* parent) : QObject(parent) {
    FConnectTimer.setSingleShot(true);
    connect(&FConnectTimer, &QTimer::timeout, this, [this] {
        FConnecting = false;
        FSocket.abort();
        emit Failed(QStringLiteral("The chat server did not answer."));
    });
    connect(&FSocket, &QTcpSocket::connected, this, [this] {
        FConnectTimer.stop();
        FConnecting = false;
        emit Connected();
    });
    connect(&FSocket, &QTcpSocket::readyRead, this, &TChatClient::Read);
    connect(&FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (FConnecting) {
            FConnecting = false;
            FConnectTimer.stop();
            emit Failed(FSocket.errorString());
        }
    });
    connect(&FSocket, &QTcpSocket::disconnected, this, [this] {
        if (!FClosing)
            emit Lost(QStringLiteral("The chat server closed the connection."));
    });
}

TChatClient::~TChatClient() {
    FSocket.disconnect(this);
    FSocket.abort();
}

void TChatClient::ConnectTo(const QString& host, quint16 port) {
    Disconnect();
    FConnecting = true;
    FConnectTimer.start(ConnectTimeOutMs);
    FSocket.connectToHost(host.trimmed(), port);
}

bool TChatClient::IsConnected() const {
    return FSocket.state() == QAbstractSocket::ConnectedState;
}

bool TChatClient::SendLine(const QString& text) {
    if (!IsConnected())
        return false;
    QString line = text;
    const qsizetype lineEnd = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        line.truncate(lineEnd);
    if (line.size() > kChatMaxLine)
        line.truncate(kChatMaxLine);
    QByteArray bytes = line.toUtf8();
    // Cut at a character boundary so that the server takes the line and the tail is no broken character.
    while (bytes.size() > kChatMaxLine) {
        line.chop(1);
        bytes = line.toUtf8();
    }
    return FSocket.write(bytes + "\r\n") == bytes.size() + 2;
}

void TChatClient::Disconnect() {
    FConnectTimer.stop();
    FConnecting = false;
    // Asked for, so no Lost: abort() reports the end at once, while FClosing holds.
    FClosing = true;
    FSocket.abort();
    FClosing = false;
    FPending.clear();
}

void TChatClient::Read() {
    FPending += FSocket.readAll();
    QList<QByteArray> lines;
    const bool fits = TakeChatLines(FPending, lines);
    for (const QByteArray& line : lines)
        emit LineReceived(QString::fromUtf8(line));
    if (!fits) {
        FSocket.abort();
        emit Lost(QStringLiteral("The chat server sent a line longer than %1 bytes.").arg(kChatMaxLine));
    }
}

} // namespace netutils
