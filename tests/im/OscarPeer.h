// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted OSCAR server on loopback: the MD5 log-in, the BOS redirect and a session, from canned packets.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <QTcpSocket>

// It answers from byte strings written out here after the public protocol description, and reads what the
// client sends with its own small parser, so that it shares no code with the client it tests. Everything runs
// on the thread that made it, by its sockets' events.
class OscarPeer : public QObject {
    Q_OBJECT
public:
    struct Person {
        QByteArray nick, first, last, email;
        bool authorize = false;
        QByteArray city, state, phone, homePage, about;
        quint16 country = 0, age = 0;
        quint8 zone = 0, sex = 0;
    };
    struct Received {
        quint8 channel = 0;
        quint16 family = 0, subtype = 0;
        QByteArray data; // after the SNAC header (the whole frame for other channels)
    };
    struct Message {
        quint32 to = 0;
        quint16 channel = 0;
        quint16 charset = 0;
        QByteArray text; // channel 1: the text bytes; channel 4: the typed message's string
    };
    // Faults on the log-in connection, once the client asked for its key.
    // KeepAlivesOnly: never answers the key request, but sends a keep-alive every 50 ms.
    enum class LoginFault { None, CloseMidPacket, HugeFrame, KeepAlivesOnly };

    explicit OscarPeer(QObject* parent = nullptr);
    // Listens on two free loopback ports (log-in, BOS), or on the given log-in port.
    bool Start(quint16 loginPort = 0);
    quint16 LoginPort() const { return FLogin.serverPort(); }
    quint16 BosPort() const { return FBos.serverPort(); }

    QHash<quint32, QByteArray> Passwords;
    QHash<quint32, Person> Directory;
    // Numbers a search by details finds beyond the ones it sends.
    quint32 MoreFound = 0;
    // Offline messages waiting: sender, type (1 text, 4 URL), string.
    struct Offline {
        quint32 from;
        quint8 type;
        QByteArray text;
    };
    QList<Offline> OfflineMessages;
    LoginFault Fault = LoginFault::None;
    // Answer every text message with "You said: " and its text, from the number it was sent to.
    bool Echo = false;
    // Acknowledge messages that ask for it.
    bool AckMessages = true;
    // Bring every handed-over contact on line as soon as the client is ready (the first as occupied).
    bool ContactsComeOnLine = false;

    // What the client did.
    bool Ready() const { return FReady; }
    int LoginAttempts() const { return FLoginAttempts; }
    const QList<Received>& FromClient() const { return FReceived; }
    QList<QByteArray> Buddies() const;
    QList<quint32> StatusesSet() const;
    const QList<Message>& Messages() const { return FMessages; }
    int KeepAlives() const;
    bool BosConnected() const { return FClient && FBosClient; }
    bool ClientGone() const { return !FClient; }

    // Session traffic to the client.
    void SendArrival(quint32 uin, quint32 status);
    void SendDeparture(quint32 uin);
    void SendText(quint32 from, const QByteArray& text, quint16 charset = 0);
    void SendUrl(quint32 from, const QByteArray& description, const QByteArray& url);
    void SendRaw(const QByteArray& bytes);
    // Bytes written to the client that its connection has not taken yet.
    qint64 PendingToClient() const { return FClient ? FClient->bytesToWrite() : 0; }
    // From now on reads nothing more of what the client sends, and lets the system buffer little of it.
    void StopReading();
    void CloseClient();

signals:
    void ClientReady();
    void MessageReceived();

private:
    void Accept(bool bos);
    void Readable();
    void Frame(quint8 channel, const QByteArray& data);
    void LoginSnac(quint16 subtype, const QByteArray& data);
    void BosSnac(quint16 family, quint16 subtype, const QByteArray& data);
    void Icbm(const QByteArray& data);
    void MetaRequest(const QByteArray& data);
    void MetaInfo(quint32 owner, quint16 sequence, quint16 subtype, const QByteArray& request);
    void SendMeta(quint32 owner, quint16 type, quint16 sequence, const QByteArray& body, bool more);
    void SendFound(quint32 owner, quint16 sequence, quint32 uin, bool last);
    void SendFlap(quint8 channel, const QByteArray& data);
    void SendSnac(quint16 family, quint16 subtype, const QByteArray& data, quint16 flags = 0);

    QTcpServer FLogin;
    QTcpServer FBos;
    QPointer<QTcpSocket> FClient;
    bool FBosClient = false;
    QByteArray FBuffer;
    quint16 FSequence = 0x1000;
    quint32 FUin = 0;
    bool FReady = false;
    int FLoginAttempts = 0;
    QList<Received> FReceived;
    QList<Message> FMessages;
    bool FDeaf = false;
};
