// SPDX-License-Identifier: GPL-3.0-or-later
// TQelSMTP: sends one composed TQelMsg through an SMTP server, one transaction per recipient list.
#pragma once

#include "mail/QelEvents.h"
#include "mail/QelSMTPBody.h"
#include "net/CommandSession.h"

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

// The machine's fully qualified domain name: the host name when it has dots, else the host name in the
// local domain, else the canonical name the resolver gives it. Empty when none of them is qualified.
QString FullyQualifiedHostName();

class TQelSMTP : public net::CommandSession {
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
    // The SHA-256 digest of a server certificate trusted for this host and port alone; empty for none.
    QByteArray PinnedSha256;
    // Where the machine's name for EHLO and message ids comes from; FullyQualifiedHostName unless replaced.
    std::function<QString()> HostNameLookup = FullyQualifiedHostName;

    // Events besides those of every session (OnConnect, OnQuit, OnError, OnLookup, OnConnecting,
    // OnSendTextToSocket, OnReceiveTextFromSocket).
    TNotifyEvent OnBeforeSend;
    TNotifyEvent OnAfterSend;
    TOnCodeStartEvent OnEncodeStart;
    TOnCodeProgressEvent OnEncodeProgress;
    TNotifyEvent OnEncodeEnd;
    TOnSendProgressEvent OnSendProgress;

    // State besides Connected and Failed.
    QString ReplyCode;
    QString ReplyText;
    int SendPercent = 0;
    int EncodePercent = 0;
    // EHLO keywords the server announced, upper-cased ("STARTTLS", "AUTH", "8BITMIME", ...).
    QStringList Capabilities;
    QStringList AuthMechanisms;
    bool Authenticated = false;
    // Why the login was not sent although UserId was given (no TLS, no AUTH, no mechanism we use); empty when
    // it was sent or not wanted. A send without a login must not look like one with it.
    QString AuthNote;
    // The recipient lists ("To", "Cc", "Bcc") whose message the server accepted (250 after the data) in the
    // last Send, even when a later step of the same transaction (RSET) was refused.
    QStringList DeliveredLists;
    // What the server said to each message it took (the reply to the end of its DATA, code and text), in
    // the order of the transactions: the queue id the server gave it is there, not in the reply to QUIT.
    QStringList DataReplies;

    void Connect();
    // False when the message was not accepted for every recipient list (OnError tells why) or was canceled.
    bool Send(TQelMsg& Msg);
    void Quit();

    // The message as it goes out: header lines, an empty line, the body. The encoded text of an attachment
    // is one entry of 76-character lines joined by CR LF. Empty when canceled while encoding.
    QByteArrayList Compose(TQelMsg& Msg);
    // The same as typed parts, attachments still unencoded; false when canceled while reading an attachment.
    bool ComposeParts(TQelMsg& Msg, mail::ComposedMessage& message);
    int MailTransaction(const QByteArray& sender, const QByteArrayList& recipients,
                        const mail::ComposedMessage& message);

protected:
    // Continuation lines carry a hyphen after the code; the final line does not.
    bool EndOfResponse(QByteArrayView text) const override { return text.size() < 4 || text[3] != '-'; }
    void TakeReply(QByteArrayView text) override;

private:
    bool Greet();
    bool StartTls();
    bool Authenticate();
    bool Ehlo();
    bool Expect(const char* code);
    bool SendData(const mail::ComposedMessage& message);
    bool EncodeAttachment(const TAttachedFile& item, QByteArray& data);
    // The name EHLO gives: the machine's qualified name, else the address literal of this end ("[127.0.0.1]").
    QByteArray EhloName();
    // The qualified name, else the domain of the sender's address, else the server's name.
    QByteArray MessageIdDomain(const TQelMsg& msg);
    QString LocalDomainName();

    QString FLocalName;
    bool FLocalNameKnown = false;

    net::ProgressMarks FSendMarks;
};
