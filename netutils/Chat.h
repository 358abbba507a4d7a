// SPDX-License-Identifier: GPL-3.0-or-later
// The chat's line server and client: one text line a message, each ended by CR LF; the server relays every line
// it receives to every client, the sender included.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace netutils {

// The longest line either side takes; a longer one ends the connection that sent it.
inline constexpr qsizetype kChatMaxLine = 4096;

// Splits what has come on a connection into lines without their line ends. False when a line grows past
// kChatMaxLine: the caller drops that connection.
bool TakeChatLines(QByteArray& pending, QList<QByteArray>& lines);

// Runs on the thread it lives on, by its events: one slow or hostile client cannot stall the others.
class TChatServer : public QObject {
    Q_OBJECT
public:
    explicit TChatServer(QObject* parent = nullptr);
    ~TChatServer() override;

    // More clients than this are turned away as they come.
    int MaxClients = 32;
    // A client that lets this many relayed bytes pile up unread is dropped.
    qint64 MaxPendingOutput = 256 * 1024;
    // While any client has a quarter of that waiting, nobody's lines are read: a fast sender is held back by its
    // own connection instead of flooding the others. A client that takes nothing of its backlog for this long
    // is dropped, so that it cannot hold everyone back.
    int MaxStallMs = 5000;

    // Listens on the port (1..65535) of the address; false with ErrorText() when it cannot.
    bool Start(quint16 port, const QHostAddress& address = QHostAddress::Any);
    // A farewell, when given, is the last line every client gets before its connection is closed.
    void Stop(const QString& farewell = QString());
    bool Active() const { return FServer.isListening(); }
    quint16 Port() const { return FServer.serverPort(); }
    int Users() const { return static_cast<int>(FClients.size()); }
    QString ErrorText() const { return FError; }

signals:
    void UsersChanged(int users);

private:
    void Accept();
    void Read(QTcpSocket* client);
    void Relay(const QByteArray& line);
    void Drop(QTcpSocket* client);
    bool Congested() const;
    void Written(QTcpSocket* client);
    void Resume();
    void DropStalled();

    QTcpServer FServer;
    QList<QTcpSocket*> FClients;
    QHash<QTcpSocket*, QByteArray> FPending;
    // When each client last took some of its backlog.
    QHash<QTcpSocket*, QElapsedTimer> FProgress;
    bool FPaused = false;
    QTimer FStallCheck;
    QString FError;
};

class TChatClient : public QObject {
    Q_OBJECT
public:
    explicit TChatClient(QObject* parent = nullptr);
    ~TChatClient() override;

    int ConnectTimeOutMs = 15000;

    // Connected or Failed follows.
    void ConnectTo(const QString& host, quint16 port);
    bool IsConnected() const;
    // Sends one line; a line break inside ends the text there. False when not connected.
    bool SendLine(const QString& text);
    void Disconnect();

signals:
    void Connected();
    void Failed(const QString& text);
    void LineReceived(const QString& line);
    // The connection ended, by the server or by a fault (not by Disconnect).
    void Lost(const QString& text);

private:
    void Read();

    QTcpSocket FSocket;
    QByteArray FPending;
    QTimer FConnectTimer;
    bool FConnecting = false;
    bool FClosing = false;
};

} // namespace netutils
