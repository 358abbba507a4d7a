// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP: one POP3 session against one mailbox, on a blocking stream run from a worker thread.
#pragma once

#include "mail/QelEvents.h"
#include "net/CommandSession.h"
#include "net/SessionLimits.h"

#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>

class TQelMsg;
class TQelMsgList;

// The words for messages a listing left out: "12 more messages were not listed (a listing stops at 100000)."
QString NotListedText(int notListed, int cap);

// What Login reports, as a refused login, when the connection is not encrypted and plain login is not allowed.
QString PlainLoginRefusedText();

// Why a message found by its listing is refused: another client removed it, or it is no longer the listed one.
QString MessageGoneText();

// What a listing knew of a message besides its number, which changes when another client deletes mail
// before it. A UIDL names the message for good; without one its size and Message-ID stand in.
struct TListedMessage {
    int Number = 0;
    QString UIDL;
    qint64 Size = 0;
    QByteArray MessageId;
};

class TQelPOP : public net::CommandSession {
public:
    // Codes given to OnError for refused steps.
    enum ErrorCode : int {
        ErrLogin = 2001,
        ErrQuit = 2002,
        ErrDelete = 2003,
        ErrRetrieve = 2004,
        ErrStatOrUidl = 2006,
    };

    explicit TQelPOP(QObject* parent = nullptr);
    ~TQelPOP() override;

    // Properties.
    QString Host;
    QString Port = QStringLiteral("110");
    QString UserId;
    QString UserPasswd;
    // Milliseconds for the connect and for every wait for the server; 0 means 60 s.
    int TimeOut = 0;
    int RetrieveProgressStep = 10;
    bool GetUIDLsOnRetrieve = false;
    QString StrErrorInFormatOfMsg = QStringLiteral("Error en el formato del mensaje.");
    TTlsMode TlsMode = TTlsMode::Auto;
    // Send the commands of RetrieveAllHeaders ahead of their answers when the server announces PIPELINING.
    // Answers are then on their way while the events of earlier ones fire: a handler must not send commands of
    // its own (GetUIDL, Delete) on this session during the walk; GetUIDLsOnRetrieve is taken care of.
    bool UsePipelining = true;
    // Bytes of such commands sent and not yet answered at the most. The commands are topped up whenever half
    // of them have been answered, so the server always has work while answers come back.
    qsizetype PipelineWindow = 32 * 1024;
    // A PEM file of CA certificates trusted besides the system store; empty for none.
    QString CaFile;
    // The SHA-256 digest of a server certificate trusted for this host and port alone; empty for none.
    QByteArray PinnedSha256;
    // Whether Login may go on over a connection without TLS (APOP when the greeting allows it). Off, such a
    // login is refused before anything of the password leaves: stripping STLS on the way would reveal it.
    bool AllowPlainLogin = false;
    // Bytes one fetched message may take whatever LIST said; more ends the session (net::SocketLimitExceeded).
    qint64 MaxMessageBytes = net::limits::MessageBytes;
    // Messages RetrieveAllHeaders walks at the most; those above are counted in NotListed.
    int MaxListCount = net::limits::ListCount;

    // Events besides those of every session (OnConnect, OnQuit, OnError, OnLookup, OnConnecting,
    // OnSendTextToSocket, OnReceiveTextFromSocket).
    TOnBeforeRetrieve OnBeforeRetrieve;
    TNotifyEvent OnAfterRetrieve;
    TOnCodeProgressEvent OnRetrieveProgress;
    TOnDeleteEvent OnDelete;

    // Session state besides Connected and Failed.
    bool LoggedIn = false;
    int MessageCount = 0;
    int NewMessageCount = 0;
    bool LastSupported = false;
    QString ReplyStatus;
    QString ReplyText;
    QStringList DeletedList;
    int Percent = 0;
    // What the server announced to CAPA (upper-cased first words: "TOP", "UIDL", "PIPELINING", ...).
    QStringList Capabilities;
    // The SASL mechanisms CAPA named, upper-cased ("PLAIN", ...).
    QStringList SaslMechanisms;
    // Messages the last RetrieveAllHeaders left out because of MaxListCount (NotListedText says so).
    int NotListed = 0;

    void Connect();
    bool Login();
    void CountMessages();
    bool Retrieve(int MsgIndex, TQelMsg& Msg);
    bool RetrieveHeader(int MsgIndex, TQelMsg& Msg);
    int RetrieveAllHeaders(TQelMsgList& MsgList);
    void Delete(int MsgIndex);
    QString GetUIDL(int MsgIndex);
    // The number a message of an earlier listing has now, or 0 when it is gone (or a step was refused: Failed
    // then tells). With a UIDL, by one UIDL listing; without, message n must still be there (CountMessages ran)
    // with a header (TOP n 0) of the listed size and Message-ID.
    int Locate(const TListedMessage& listed);
    void Quit();

    bool Pipelining() const { return UsePipelining && Capabilities.contains(QStringLiteral("PIPELINING")); }

protected:
    // A status reply is one line.
    bool EndOfResponse(QByteArrayView) const override { return true; }
    void TakeReply(QByteArrayView text) override;
    void ForgetSession() override { DeletedList.clear(); }

private:
    void Negotiate(bool implicitTls);
    bool ReadCapabilities();
    int NumberOfUIDL(const QString& uidl);
    bool StillListed(const TListedMessage& listed);
    void LoginSteps();
    void ApopLogin();
    void SaslPlainLogin();

    bool Fetch(int n, TQelMsg& msg, bool headerOnly);
    // What LIST said of a message: its size (UnknownSize when it said none) and the bytes its answer may take.
    struct TExpected {
        qint64 Size;
        qint64 Allowed;
    };
    TExpected ExpectedSize();
    bool ReceiveMessage(int n, TQelMsg& msg, const TExpected& expected, bool headerOnly, bool uidlSent = false);
    void CheckReceived(qint64 received, const TExpected& expected);
    QString UidlReply();
    void Progress(qint64 received, qint64 expected, net::ProgressMarks& marks);
    int RetrieveAllPipelined(TQelMsgList& list, int total);
    QByteArrayList WalkCommands(int n) const;
    bool NumberInReply(int word, qint64& value) const;
    TQelMsg* MakeMessage();

    QList<QPointer<TQelMsg>> FMadeMessages;
    // The text of the last reply after its status word, as received (ReplyText is its Unicode form).
    QByteArray FReplyBytes;
    // The <timestamp> of the greeting (RFC 1939 APOP), empty when it had none.
    QByteArray FTimestamp;
};
