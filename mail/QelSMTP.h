// TQelSMTP: sends one composed TQelMsg through an SMTP server, one transaction per recipient list.
#pragma once

#include "mail/QelEvents.h"
#include "net/LineStream.h"

#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class TQelMsg;
class TAttachedFile;

// Splits an account's SMTP server text "HOST", "HOST:PORT" or "[IPv6]:PORT" into host and port text;
// the port is defaultPort when none is given.
void SplitServer(const QString& server, const QString& defaultPort, QString& host, QString& port);

class TQelSMTP : public QObject {
public:
    // Results of MailTransaction.
    enum TransactionResult : int {
        TrDone = 1,
        TrCanceled = 0,
        TrMailFromRefused = -1,
        TrRcptRefused = -2,
        TrDataRefused = -3,
        TrEndOfDataRefused = -4,
        TrRsetRefused = -5,
        TrWriteFailed = -6,
    };

    explicit TQelSMTP(QObject* parent = nullptr);
    ~TQelSMTP() override;

    // Properties.
    QString Host;
    QString Port = QStringLiteral("25");
    int SendProgressStep = 10;
    int EncodeProgressStep = 10;
    // Milliseconds for the connect and for every wait for the server; 0 means 60 s.
    int TimeOut = 60000;
    bool LocalizedDates = false;
    // Login for AUTH PLAIN or LOGIN, used only over TLS and only when the server offers AUTH.
    QString UserId;
    QString UserPasswd;
    TTlsMode TlsMode = TTlsMode::Auto;
    // A PEM file of CA certificates trusted besides the system store; empty for none.
    QString CaFile;

    // Events.
    TNotifyEvent OnConnect;
    TNotifyEvent OnQuit;
    TSocketNotifyEvent OnLookup;
    TSocketNotifyEvent OnConnecting;
    TOnError OnError;
    TNotifyEvent OnBeforeSend;
    TNotifyEvent OnAfterSend;
    TOnCodeStartEvent OnEncodeStart;
    TOnCodeProgressEvent OnEncodeProgress;
    TNotifyEvent OnEncodeEnd;
    TOnSendProgressEvent OnSendProgress;
    TToFromSocketEvent OnSendTextToSocket;
    TToFromSocketEvent OnReceiveTextFromSocket;

    // State.
    bool Connected = false;
    bool Failed = false;
    QString ReplyCode;
    QString ReplyText;
    int SendPercent = 0;
    int EncodePercent = 0;
    // EHLO keywords the server announced, upper-cased ("STARTTLS", "AUTH", "8BITMIME", ...).
    QStringList Capabilities;
    QStringList AuthMechanisms;
    bool Authenticated = false;

    bool Canceled() const { return FCanceled.load(); }
    // May be called from any thread; a wait for the server ends at once.
    void SetCanceled(bool on);

    void Connect();
    // False when the message was not accepted for every recipient list (OnError tells why) or was canceled.
    bool Send(TQelMsg& Msg);
    void Quit();

    // The message as it goes out: header lines, an empty line, the body. The encoded text of an attachment
    // is one entry of 76-character lines joined by CR LF. Empty when canceled while encoding.
    QByteArrayList Compose(TQelMsg& Msg);
    int MailTransaction(const QByteArray& sender, const QByteArrayList& recipients, const QByteArrayList& lines);

    bool Encrypted() const { return FStream.IsEncrypted(); }

private:
    struct ECanceled {};

    bool Greet();
    bool StartTls();
    bool Authenticate();
    bool Ehlo();
    void SendCommand(const QByteArray& command, const QByteArray& shown = {});
    void ReadReply(QByteArrayList* lines = nullptr);
    bool Expect(const char* code);
    [[noreturn]] void StreamFailed();
    void ErrorRoutine(QObject* sender, int code, const QString& msg);
    void DropSession();
    bool SendData(const QByteArrayList& lines);
    bool EncodeAttachment(const TAttachedFile& item, QByteArray& encoded);
    bool SendAttachment(const QByteArray& data, QByteArray& piece, const std::function<bool()>& flush);

    // While Send composes, an attachment is read but not yet encoded: its base64 text, a third larger than
    // the file, is made piece by piece as it goes out. Index: the entry of the composed lines it stands for.
    struct TDeferredAttachment {
        qsizetype Index;
        QByteArray Data;
    };
    bool FDeferEncoding = false;
    QList<TDeferredAttachment> FDeferred;
    // The list the deferred attachments belong to (its data pointer), so other lines never match them.
    const QByteArray* FDeferredLines = nullptr;
    QByteArray LocalHostName() const;

    net::LineStream FStream;
    std::atomic<bool> FCanceled{false};
    int FSendMark = 0;
};
