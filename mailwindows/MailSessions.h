// SPDX-License-Identifier: GPL-3.0-or-later
// The POP3 and SMTP sessions the mail windows run on a worker thread, with no widget in sight.
#pragma once

#include "core/MailSession.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class TQelSMTP;

namespace mailwindows {

// Lets the window stop the session its worker is running: the component is known only while it lives,
// so a cancel never reaches a component the worker has already destroyed.
class SessionCancel {
public:
    void Cancel();
    bool Canceled() const;
    void Reset();

private:
    friend class CancelScope;
    mutable std::mutex FLock;
    TQelPOP* FPop = nullptr;
    TQelSMTP* FSmtp = nullptr;
    bool FCanceled = false;
};

// What a POP3 session of a window reports while it runs; called on the worker thread.
struct PopEvents {
    std::function<void(const QString&)> Status;
    std::function<void()> BeforeRetrieve;
    std::function<void(int)> RetrieveProgress;
    std::function<void()> AfterRetrieve;
};

struct ListedMessage {
    QString From;
    QString Date;
    QString Size;
    QString Subject;
    // Its number on the server then, and what finds it again once that number has changed.
    TListedMessage Key;
    // What a reply to it needs: its Reply-To (else From) addresses, the id it answers and the thread's ids.
    QString ReplyTo;
    QByteArray InReplyTo;
    QByteArray References;
};

struct AccountListing {
    QString AccountName;
    int MessageCount = 0;
    QList<ListedMessage> Messages;
    // Why the account could not be listed (refused certificate, login, unreachable server); empty when it was.
    QString Failure;
    // Says how many messages the listing's cap left out; empty when none were.
    QString NotListed;
};

// An exception in a session is caught, the session closed, and its text kept here.
struct SessionError {
    QString Text;
    bool Occurred() const { return !Text.isEmpty(); }
};

struct ListOutcome {
    QList<AccountListing> Accounts;
    SessionError Error;
};
// Lists every account given, in order: connect, log in, count, fetch all headers, quit.
ListOutcome ListAccounts(const QList<core::MailAccount>& accounts, const PopEvents& events, SessionCancel& cancel);

// The refusal of a read or delete whose message another client has removed or renumbered meanwhile.
QString MessageGoneRefusal();

struct FetchOutcome {
    bool FetchOK = false;
    // The listed message is no longer on the server: nothing was fetched, and the listing is stale.
    bool Gone = false;
    // Made on the worker and handed to `owner` before the worker returns.
    std::unique_ptr<TQelMsg> Message;
    SessionError Error;
};
// The message is looked for by the listing's key (TQelPOP::Locate), never by its old number alone.
FetchOutcome FetchMessage(const core::MailAccount& account, const TListedMessage& listed, const PopEvents& events,
                          SessionCancel& cancel, QThread* owner);

struct DeleteOutcome {
    // The session logged in and asked for the delete: the listing of the account is stale.
    bool RowsChanged = false;
    // The listed message is no longer on the server: nothing was deleted.
    bool Gone = false;
    SessionError Error;
};
DeleteOutcome DeleteMessage(const core::MailAccount& account, const TListedMessage& listed, const PopEvents& events,
                            SessionCancel& cancel);

// Everything a send needs, copied out of the window so that the worker shares nothing with it.
struct SendRequest {
    core::MailAccount Account;
    QByteArray UserName;
    QByteArray From;
    QByteArray SendTo;
    QByteArray Subject;
    QByteArray InReplyTo;
    QByteArray References;
    QByteArrayList Text;
    QStringList AttachmentPaths;
    TTextEncoding Encoding = te8Bit;
};

struct SendEvents {
    std::function<void(const QString& fileName, qint64 bytes)> EncodeStart;
    std::function<void(int)> EncodeProgress;
    std::function<void()> BeforeSend;
    std::function<void(int)> SendProgress;
    std::function<void(const QString& replyText)> AfterSend;
    std::function<void(const QString& msg)> Error;
};

struct SendOutcome {
    bool Sent = false;
    bool Canceled = false;
    // An error was reported through SendEvents::Error (the window shows it in its status line).
    bool Refused = false;
    // The server's last reply; after a send, what it said to the message (TQelSMTP::DataReplies).
    QString ReplyText;
    // Why no login was sent (TQelSMTP::AuthNote); empty when it was.
    QString AuthNote;
    SessionError Error;
};
SendOutcome SendMail(const SendRequest& request, const SendEvents& events, SessionCancel& cancel);

} // namespace mailwindows
