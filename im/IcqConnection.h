// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ connection component: an OSCAR client that logs in, follows contacts and carries messages and
// directory requests, event-driven on the thread it lives on.
#pragma once

#include "Oscar.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QTcpSocket;

namespace im {

// The server families the program serves; only the Internet one exists here.
enum TICQServerType { ist_inet, ist_Corp };

// Statuses as ICQ numbers them (the low 16 bits of the status word).
inline constexpr quint32 kStatusOnline = 0x0000;
inline constexpr quint32 kStatusAway = 0x0001;
inline constexpr quint32 kStatusNotAvailable = 0x0005;
inline constexpr quint32 kStatusOccupied = 0x0011;
inline constexpr quint32 kStatusDoNotDisturb = 0x0013;
inline constexpr quint32 kStatusFreeForChat = 0x0020;
inline constexpr quint32 kStatusInvisible = 0x0100;

// A contact number as the list holds it: decimal digits only, 1 to 4294967295 (blanks around allowed).
bool ContactNumber(const QString& text, quint32& number);

class TICQConnection : public QObject {
    Q_OBJECT
public:
    explicit TICQConnection(QObject* parent = nullptr);
    ~TICQConnection() override;

    TICQServerType ICQServerType = ist_inet;
    QString ServerName;
    quint16 ServerPort = 5190;
    quint32 UIN = 0;
    QString Password;
    // The contacts' numbers, one per entry; all of them are handed over at log-in.
    QStringList Contact_List;
    // How long a log-in step may wait for the server, and how often a quiet session says it is alive.
    // A step's deadline is cleared only by that step's own answer, never by other traffic.
    int StepTimeoutMs = 30000;
    int KeepAliveMs = 60000;
    // The most bytes waiting for the server to take them; a server that stops reading ends the session here.
    qint64 MaxQueuedBytes = 1 << 20;

    quint32 Status() const { return FStatus; }
    void SetStatus(quint32 status) { FStatus = status; }

    bool Active() const { return FActive; }
    // True starts the log-in: false when it cannot start (a contact that is not a number, a session already
    // running), with the reason in LastError. Its outcome comes as OnLoginSuccess, OnLoginFailed or
    // OnServerNotFound. False logs out at once.
    bool SetActive(bool on);
    bool LoggedIn() const { return FState == State::Online; }
    QString LastError() const { return FLastError; }

    // The operations answer 0 when not logged in. Send gives the message id OnMessageSent reports; a text
    // longer than the server takes in one message goes in several, and the id is reported when all arrived.
    quint32 Send(quint32 uin, const QString& message);
    quint32 SendURL(quint32 uin, const QString& description, const QString& url);
    // The request ids come back as InfoID / ReqID.
    quint16 SendUserInfoRequest(quint32 uin);
    quint16 SendUserExtInfoRequest(quint32 uin);
    quint16 SendFindUserRequest(const QString& nick, const QString& first, const QString& last, const QString& email);
    quint16 SendFindUserByUINRequest(quint32 uin);
    void SendStatusChange(quint32 status);

    // The most text bytes one message carries, as the server allows (its ICBM parameters) or the default.
    int MessagePartBytes() const { return FPartBytes; }

signals:
    void OnServerNotFound();
    void OnLoginSuccess();
    void OnLoginFailed();
    // A session that was logged in and ended from the other side or by a broken packet; the component is
    // inactive again.
    void OnSessionEnded(const QString& reason);
    void OnMessageSent(quint32 Message_ID);
    void OnMessageReceived(quint32 UIN, const QString& Message);
    void OnUserOnLine(quint32 UIN, quint32 Status, const QByteArray& OuterIP, const QByteArray& LocalIP, quint32 Port);
    void OnUserOffLine(quint32 UIN);
    void OnURLReceived(quint32 UIN, const QString& Description, const QString& URL);
    void OnUserInfoReceived(quint16 InfoID, quint32 UIN, const QString& NickName, const QString& FirstName,
                            const QString& LastName, const QString& EMail, bool AuthorizeNeeded);
    void OnUserExtInfoReceived(quint16 InfoID, quint32 UIN, const QString& City, quint16 CountryCode,
                               quint8 CountryStatus, const QString& State, quint16 Age, quint8 Sex,
                               const QString& Phone, const QString& HomePage, const QString& About);
    void OnUserFound(quint16 ReqID, quint32 UIN, const QString& NickName, const QString& FirstName,
                     const QString& LastName, const QString& EMail, bool AuthorizeNeeded);
    void OnEndOfSearch(quint16 ReqID, bool MoreFound);
    void OnUserStatusChanged(quint32 UIN, quint32 Status);

private:
    enum class State { Idle, LoginHello, AwaitKey, AwaitAuth, BosHello, AwaitReady, AwaitVersions, AwaitRates, Online };

    void Connect(const QString& host, quint16 port);
    // Moves to the next log-in step, which gets a deadline of its own.
    void Step(State next);
    void Overflowed();
    void SocketReadable();
    void SocketError();
    void Frame(const Flap& frame);
    void LoginSnac(const Snac& snac);
    void BosSnac(const Snac& snac);
    void SignOnFrame(const Flap& frame);
    void AuthReply(const QByteArray& data);
    void FinishLogin();
    void Fail(const QString& reason);
    void Close();
    void SendFrame(quint8 channel, const QByteArray& data);
    void SendSnac(quint16 family, quint16 subtype, const QByteArray& data = {});
    QByteArray ScreenName() const { return QByteArray::number(UIN); }

    // Family handlers (IcqEvents.cpp).
    void BuddyArrived(const QByteArray& data);
    void BuddyDeparted(const QByteArray& data);
    void MessageArrived(const QByteArray& data);
    void MessageAcknowledged(const QByteArray& data);
    void IcbmParameters(const QByteArray& data);
    void MetaReply(const Snac& snac);
    void MetaInfoReply(const Meta& meta, bool last);
    void OfflineMessage(const QByteArray& body);
    void TypedMessage(quint32 from, quint8 type, const QByteArray& text);
    quint16 SendMeta(quint16 type, const QByteArray& body);
    quint16 SendMetaInfo(quint16 subtype, const QByteArray& body);
    void SendBuddyList();

    bool FActive = false;
    State FState = State::Idle;
    quint32 FStatus = kStatusOnline;
    QString FLastError;
    QPointer<QTcpSocket> FSocket;
    FlapDecoder FDecoder;
    quint16 FOutSequence = 0;
    quint32 FSnacId = 0;
    quint16 FMetaSequence = 0;
    QByteArray FCookie;
    QList<quint32> FContacts;
    // The same numbers for looking up: presence of anyone else is none of this client's business.
    QSet<quint32> FContactSet;
    // Set when the output passed MaxQueuedBytes: nothing more is written or read, and the session ends.
    bool FOverflow = false;
    QList<quint16> FRateClasses;
    QTimer FStepTimer;
    QTimer FKeepAlive;
    int FPartBytes = 0;
    quint32 FNextMessageId = 0;
    // Cookie of each message part still unacknowledged -> its message id; and parts left per id.
    QHash<QByteArray, quint32> FPendingParts;
    QHash<quint32, int> FPartsLeft;
    // Contacts seen on line, with the status they were last seen with.
    QHash<quint32, quint32> FOnline;
    // Extended information being gathered from several replies, by request sequence.
    struct ExtInfo {
        quint32 uin = 0;
        QString city, state, phone, homePage, about;
        quint16 country = 0, age = 0;
        quint8 zone = 0, sex = 0;
    };
    QHash<quint16, ExtInfo> FExtInfo;
    QHash<quint16, quint32> FInfoUin;
};

} // namespace im
