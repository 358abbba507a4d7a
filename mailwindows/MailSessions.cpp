// SPDX-License-Identifier: GPL-3.0-or-later
// The POP3 and SMTP sessions the mail windows run on a worker thread, with no widget in sight.
#include "MailSessions.h"

#include "mail/DisplayText.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QThread>
#include <exception>

namespace mailwindows {

// Makes a component reachable by SessionCancel for as long as the scope lives.
class CancelScope {
public:
    // Registers the components under the same lock Cancel takes, so a stop request either finds
    // them through FPop and FSmtp or has already set FCanceled; in that second case Cancel reached
    // no component, so the flag is passed on here at once.
    CancelScope(SessionCancel& cancel, TQelPOP* pop, TQelSMTP* smtp) : FCancel(cancel) {
        std::lock_guard lock(FCancel.FLock);
        FCancel.FPop = pop;
        FCancel.FSmtp = smtp;
        if (FCancel.FCanceled) {
            if (pop)
                pop->SetCanceled(true);
            if (smtp)
                smtp->SetCanceled(true);
        }
        // A connect forgets a stop request made before it began: one that came meanwhile is made again.
        if (pop)
            pop->OnConnecting = [this, pop](QObject*) {
                // Called by the component as its connect begins, on the worker thread.
                Reapply(pop);
            };
        if (smtp)
            smtp->OnConnecting = [this, smtp](QObject*) {
                Reapply(smtp);
            };
    }
    // Once both pointers are cleared under the lock, a later Cancel only sets the flag. Each
    // caller declares its component before its scope, so the component outlives the scope and is
    // never reached after it is gone.
    ~CancelScope() {
        std::lock_guard lock(FCancel.FLock);
        FCancel.FPop = nullptr;
        FCancel.FSmtp = nullptr;
    }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    // Taking the lock means a request is either seen here or reaches the session afterwards
    // through Cancel, never lost between the two.
    void Reapply(net::CommandSession* session) {
        std::lock_guard lock(FCancel.FLock);
        if (FCancel.FCanceled)
            session->SetCanceled(true);
    }

    SessionCancel& FCancel;
};

// The flag is set first so that a scope opened later still picks the request up; then whichever
// component is registered now is told to stop. The flag stays set until Reset.
void SessionCancel::Cancel() {
    std::lock_guard lock(FLock);
    FCanceled = true;
    if (FPop)
        FPop->SetCanceled(true);
    if (FSmtp)
        FSmtp->SetCanceled(true);
}

bool SessionCancel::Canceled() const {
    std::lock_guard lock(FLock);
    return FCanceled;
}

// Only the flag is cleared: a component already told to stop is not told to go on.
void SessionCancel::Reset() {
    std::lock_guard lock(FLock);
    FCanceled = false;
}

namespace {

// Status is optional; an empty std::function is skipped rather than called.
void status(const PopEvents& events, const QString& text) {
    if (events.Status)
        events.Status(text);
}

// Connect, then log in when the connect worked: the account setup every command starts with.
bool Open(TQelPOP& pop, const core::MailAccount& account, const PopEvents& events, const QString& loginStatus = {}) {
    // The handlers below are attached only when the window supplied them. They hold events by
    // reference, so the PopEvents must outlive pop, as it does in every caller here.
    core::SetupPop(pop, account);
    pop.RetrieveProgressStep = 10;
    if (events.BeforeRetrieve)
        pop.OnBeforeRetrieve = [&events](QObject*, int) {
            events.BeforeRetrieve();
        };
    if (events.RetrieveProgress)
        pop.OnRetrieveProgress = [&events](QObject*, int percent) {
            events.RetrieveProgress(percent);
        };
    if (events.AfterRetrieve)
        pop.OnAfterRetrieve = [&events](QObject*) {
            events.AfterRetrieve();
        };
    // Login is tried only after a connect that worked; a failed login shows in Login's result.
    pop.Connect();
    if (pop.Failed)
        return false;
    // Only ListAccounts passes a login status; FetchMessage and DeleteMessage show none.
    if (!loginStatus.isEmpty())
        status(events, loginStatus);
    return pop.Login();
}

QString errorText(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

} // namespace

ListOutcome ListAccounts(const QList<core::MailAccount>& accounts, const PopEvents& events, SessionCancel& cancel) {
    ListOutcome outcome;
    for (const core::MailAccount& account : accounts) {
        // Checked between accounts: a cancel stops the accounts not yet begun, while the running
        // one is stopped through its CancelScope.
        if (cancel.Canceled())
            break;
        TQelPOP pop;
        // A new component and scope for each account, so a cancel reaches only the session that is
        // running.
        CancelScope scope(cancel, &pop, nullptr);
        TQelMsgList list;
        try {
            status(events, QStringLiteral("Checking account ") + account.Name + QStringLiteral("..."));
            AccountListing listing;
            listing.AccountName = account.Name;
            QString reported;
            // Keeps the last error text the component reports, so that a failed login can be
            // explained with it.
            pop.OnError = [&reported](QObject*, int, const QString& message) {
                reported = message;
            };
            const bool loggedIn =
                Open(pop, account, events,
                     QStringLiteral("Login account ") + account.Name + QStringLiteral(" in progress..."));
            if (loggedIn) {
                // A read or delete finds its message by this id later, whatever other clients did meanwhile; with
                // pipelining the UIDL commands go out in the batches of the headers.
                pop.GetUIDLsOnRetrieve = pop.Capabilities.contains(QStringLiteral("UIDL"));
                status(events, QStringLiteral("Initialize account ") + account.Name);
                pop.CountMessages();
                listing.MessageCount = pop.MessageCount;
                if (pop.MessageCount > 0) {
                    status(events, QStringLiteral("Retrieve all headers from ") + account.Name);
                    pop.RetrieveAllHeaders(list);
                    for (int j = 0; j < list.Count(); ++j) {
                        const TQelMsg* msg = list.Items(j);
                        // POP3 numbers messages from 1 while the list is indexed from 0: the third
                        // header, j = 2, becomes message 3.
                        const TListedMessage key{j + 1, QString::fromUtf8(msg->UIDL), msg->Size, msg->MessageId};
                        listing.Messages.append({msg->FromText(), QString::fromLatin1(msg->Date),
                                                 QString::number(msg->Size), msg->SubjectText(), key,
                                                 msg->ReplyRecipientsText(), msg->ReplyInReplyTo(),
                                                 msg->ReplyReferences()});
                    }
                    if (pop.NotListed > 0)
                        listing.NotListed = NotListedText(pop.NotListed, pop.MaxListCount);
                }
            } else if (!cancel.Canceled()) {
                // A failure is recorded only when the user did not cancel, so a stopped login
                // leaves no failure text.
                listing.Failure = core::SessionFailureText(reported, pop.ReplyStatus, pop.ReplyText);
            }
            // An account enters the outcome only when it logged in or has a failure text; an
            // account canceled before it logged in is left out altogether.
            if (loggedIn || !listing.Failure.isEmpty())
                outcome.Accounts.append(listing);
            pop.Quit();
            status(events, QStringLiteral("Disconnected..."));
        } catch (const std::exception& e) {
            outcome.Error.Text = errorText(e);
            status(events, QStringLiteral("Disconnected..."));
            // Cleared here as well, since the break skips the Clear at the end of the loop body.
            list.Clear();
            break;
        }
        list.Clear();
    }
    return outcome;
}

QString MessageGoneRefusal() {
    return MessageGoneText() + QStringLiteral("; the list is refreshed");
}

FetchOutcome FetchMessage(const core::MailAccount& account, const TListedMessage& listed, const PopEvents& events,
                          SessionCancel& cancel, QThread* owner) {
    FetchOutcome outcome;
    TQelPOP pop;
    CancelScope scope(cancel, &pop, nullptr);
    // Made on the heap so that, once fetched, it can be handed to the window's thread as a
    // unique_ptr.
    auto msg = std::make_unique<TQelMsg>();
    msg->CharSet = "ISO-8859-1";
    try {
        if (Open(pop, account, events)) {
            // Asked of a server that has no UIDL, the refusal would end the session.
            pop.GetUIDLsOnRetrieve = pop.Capabilities.contains(QStringLiteral("UIDL"));
            pop.CountMessages();
            // Locate gives 0 when no message on the server matches the listing's key.
            const int number = pop.Locate(listed);
            // A lost connection or a cancel also leaves number at 0, so Gone is set only when the
            // server was still connected and the user had not stopped the session.
            outcome.Gone = number == 0 && pop.Connected && !cancel.Canceled();
            if (number > 0)
                outcome.FetchOK = pop.Retrieve(number, *msg);
        }
        status(events, QStringLiteral("Disconnected..."));
        pop.Quit();
    } catch (const std::exception& e) {
        // Retrieve may already have succeeded before Quit threw; FetchOK is cleared so that the
        // message is then discarded.
        outcome.FetchOK = false;
        outcome.Error.Text = errorText(e);
        status(events, QStringLiteral("Disconnected..."));
    }
    // moveToThread is called on the worker, the thread msg lives in, before the outcome crosses
    // back; on failure the unique_ptr frees the message when the function returns.
    if (outcome.FetchOK) {
        msg->moveToThread(owner);
        outcome.Message = std::move(msg);
    }
    return outcome;
}

DeleteOutcome DeleteMessage(const core::MailAccount& account, const TListedMessage& listed, const PopEvents& events,
                            SessionCancel& cancel) {
    DeleteOutcome outcome;
    TQelPOP pop;
    CancelScope scope(cancel, &pop, nullptr);
    try {
        if (Open(pop, account, events)) {
            pop.CountMessages();
            const int number = pop.Locate(listed);
            outcome.Gone = number == 0 && pop.Connected && !cancel.Canceled();
            if (number > 0)
                pop.Delete(number);
            // Set after any login, whether or not the message was found.
            outcome.RowsChanged = true;
        }
        // In POP3 a deletion takes effect at QUIT, so this Quit is what removes the message.
        pop.Quit();
    } catch (const std::exception& e) {
        outcome.Error.Text = errorText(e);
    }
    // Outside the try, so the status is shown after an exception as well.
    status(events, QStringLiteral("Disconnected..."));
    return outcome;
}

SendOutcome SendMail(const SendRequest& request, const SendEvents& events, SessionCancel& cancel) {
    SendOutcome outcome;
    TQelSMTP smtp;
    CancelScope scope(cancel, nullptr, &smtp);
    smtp.EncodeProgressStep = 10;
    smtp.SendProgressStep = 10;
    // Any error the component reports marks the outcome Refused, whether or not the window
    // attached an Error handler.
    smtp.OnError = [&](QObject*, int, const QString& msg) {
        outcome.Refused = true;
        if (events.Error)
            events.Error(msg);
    };
    if (events.EncodeStart)
        smtp.OnEncodeStart = [&](QObject*, const QString& name, qint64 bytes) {
            events.EncodeStart(name, bytes);
        };
    if (events.EncodeProgress)
        smtp.OnEncodeProgress = [&](QObject*, int percent) {
            events.EncodeProgress(percent);
        };
    if (events.BeforeSend)
        smtp.OnBeforeSend = [&](QObject*) {
            events.BeforeSend();
        };
    if (events.SendProgress)
        smtp.OnSendProgress = [&](QObject*, int percent) {
            events.SendProgress(percent);
        };
    if (events.AfterSend)
        smtp.OnAfterSend = [&](QObject*) {
            events.AfterSend(smtp.DataReplies.join(QStringLiteral("; ")));
        };
    TQelMsg msg;
    msg.CharSet = "UTF-8";
    msg.TextEncoding = request.Encoding;
    msg.UserName = request.UserName;
    msg.From = request.From;
    msg.SendTo = request.SendTo;
    msg.Subject = request.Subject;
    msg.InReplyTo = request.InReplyTo;
    msg.References = request.References;
    msg.Text = request.Text;
    for (qsizetype i = 0; i < request.AttachmentPaths.size(); ++i)
        msg.AttachedFiles.Add(request.AttachmentPaths.at(i), "Mervo-" + QByteArray::number(i + 1));
    try {
        core::SetupSmtp(smtp, request.Account);
        smtp.Connect();
        // Copied before the failure check, so the note reaches the window even when the connect
        // fails.
        outcome.AuthNote = smtp.AuthNote;
        // After a failed connect, Send and Quit are skipped; Canceled tells the window whether the
        // failure was the user's own stop.
        if (smtp.Failed) {
            outcome.Canceled = smtp.Canceled();
            outcome.ReplyText = smtp.ReplyText;
            return outcome;
        }
        outcome.Sent = smtp.Send(msg);
        outcome.Canceled = smtp.Canceled();
        smtp.Quit();
        // Sent, the user wants what the server said to the message (its queue id), not the reply to QUIT.
        outcome.ReplyText = outcome.Sent ? smtp.DataReplies.join(QStringLiteral("; ")) : smtp.ReplyText;
    } catch (const std::exception& e) {
        outcome.Sent = false;
        outcome.Error.Text = errorText(e);
    }
    return outcome;
}

} // namespace mailwindows
