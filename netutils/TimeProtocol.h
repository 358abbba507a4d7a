// SPDX-License-Identifier: GPL-3.0-or-later
// The Time protocol (RFC 868): the four bytes a server sends and the client that asks for them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QAbstractSocket;
class QTcpSocket;
class QUdpSocket;

namespace netutils {

// The instant the four big-endian bytes stand for, in UTC. Values from 0x80000000 count seconds from
// 1900-01-01; values below it count from 2036-02-07 06:28:16, where the 32-bit count wraps. Nothing when
// fewer than four bytes are given; bytes after the fourth are ignored.
std::optional<QDateTime> TimeFromRfc868(const QByteArray& bytes);

// Asks a time server for the current time, over TCP (the server sends four bytes and closes) or UDP (an
// empty datagram brings one four-byte datagram back). Runs on the thread it lives on, by its events.
class TWSTimeClient : public QObject {
    Q_OBJECT
public:
    explicit TWSTimeClient(QObject* parent = nullptr);
    ~TWSTimeClient() override;

    QString Addr;
    // "tcp" or "udp"; anything else is taken as "tcp".
    QString Proto = QStringLiteral("tcp");
    quint16 Port = 37;
    // How long a request may wait for its answer before it is given up with an error.
    int TimeOutMs = 10000;

    // With TCP, a request while the last connection is still open does nothing.
    void GetTime();
    bool Busy() const;
    // Drops a running request without any event.
    void Abort();

signals:
    void OnTime(const QDateTime& universal);
    void OnError(const QString& text);

private:
    void StartTcp();
    void StartUdp();
    void TcpRead();
    void TcpClosed();
    void AskUdp(const QHostAddress& address);
    void UdpRead();
    void Fail(const QString& text);
    void Deliver(const QByteArray& bytes);

    QTcpSocket* FTcp = nullptr;
    QUdpSocket* FUdp = nullptr;
    // The address the UDP request went to; a reply must come from it and from Port.
    QHostAddress FServer;
    QByteArray FReceived;
    QTimer FTimeOut;
};

} // namespace netutils
