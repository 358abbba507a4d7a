// TQelPOP: one POP3 session against one mailbox, on a blocking stream run from a worker thread.
#pragma once

#include "mail/QelEvents.h"
#include "net/LineStream.h"

#include <QByteArrayList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>

class TQelMsg;
class TQelMsgList;

class TQelPOP : public QObject {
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
    // Send the commands of RetrieveAllHeaders in batches when the server announces PIPELINING. The answers
    // of a batch are then on their way while its events fire: a handler must not send commands of its own
    // (GetUIDL, Delete) on this session during the walk; GetUIDLsOnRetrieve is taken care of.
    bool UsePipelining = true;
    // A PEM file of CA certificates trusted besides the system store; empty for none.
    QString CaFile;

    // Events.
    TNotifyEvent OnConnect;
    TNotifyEvent OnQuit;
    TOnError OnError;
    TOnBeforeRetrieve OnBeforeRetrieve;
    TNotifyEvent OnAfterRetrieve;
    TOnCodeProgressEvent OnRetrieveProgress;
    TOnDeleteEvent OnDelete;
    TSocketNotifyEvent OnLookup;
    TSocketNotifyEvent OnConnecting;
    TToFromSocketEvent OnSendTextToSocket;
    TToFromSocketEvent OnReceiveTextFromSocket;

    // Session state.
    bool Connected = false;
    bool LoggedIn = false;
    bool Failed = false;
    int MessageCount = 0;
    int NewMessageCount = 0;
    bool LastSupported = false;
    QString ReplyStatus;
    QString ReplyText;
    QStringList DeletedList;
    int Percent = 0;
    // What the server announced to CAPA (upper-cased first words: "TOP", "UIDL", "PIPELINING", ...).
    QStringList Capabilities;

    // A stop request; may be set from any thread and ends a wait for the server at once.
    bool Canceled() const { return FCanceled.load(); }
    void SetCanceled(bool on);

    void Connect();
    bool Login();
    void CountMessages();
    bool Retrieve(int MsgIndex, TQelMsg& Msg);
    bool RetrieveHeader(int MsgIndex, TQelMsg& Msg);
    int RetrieveAllHeaders(TQelMsgList& MsgList);
    void Delete(int MsgIndex);
    QString GetUIDL(int MsgIndex);
    void Quit();

    bool Encrypted() const { return FStream.IsEncrypted(); }
    bool Pipelining() const { return UsePipelining && Capabilities.contains(QStringLiteral("PIPELINING")); }

private:
    struct ECanceled {};

    void Negotiate(bool implicitTls);
    bool ReadCapabilities();
    void SendCommand(const QByteArray& command, const QByteArray& shown = {});
    void ReadReply();
    bool ReadDataLine(QByteArray& line);
    [[noreturn]] void StreamFailed();
    void ErrorRoutine(QObject* sender, int code, const QString& msg);
    void DropSession();

    bool Fetch(int n, TQelMsg& msg, bool headerOnly);
    qint64 ExpectedSize();
    bool ReceiveMessage(int n, TQelMsg& msg, qint64 expected, bool uidlSent = false);
    QString UidlReply();
    void Progress(qint64 received, qint64 expected, int& mark);
    int RetrieveAllPipelined(TQelMsgList& list, int total);
    bool NumberInReply(int word, qint64& value) const;
    TQelMsg* MakeMessage();

    net::LineStream FStream;
    std::atomic<bool> FCanceled{false};
    qint64 FReplySize = 0;
    QList<QPointer<TQelMsg>> FMadeMessages;
};
