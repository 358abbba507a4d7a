// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli check, list, fetch, delete and send: the mail engine against the accounts of the settings file.
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/MailAccounts.h"
#include "core/MailSession.h"
#include "mail/DisplayText.h"
#include "mail/QelMIME.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

// The hint line the mail check builds for a message: the date cut before its time-zone offset.
QString HeaderLine(const TQelMsg& msg) {
    // Cuts at the first '+' and then at the first '-', wherever each stands. Example: "...
    // 10:00:00 +0100" keeps "... 10:00:00 ". A negative offset is cut by the second test.
    QByteArray date = msg.Date;
    if (date.contains('+')) {
        date = date.left(date.indexOf('+'));
    }
    if (date.contains('-')) {
        date = date.left(date.indexOf('-'));
    }
    return QStringLiteral("On ") + DisplayText(date) + QStringLiteral(" from ") + msg.FromText() +
           QStringLiteral("  ") + msg.SubjectText();
}

// Accepts only a positive integer; "0", "-3" and "x" fail, and n is written even then.
bool MessageNumber(const QString& text, int& n) {
    bool ok = false;
    n = text.toInt(&ok);
    return ok && n > 0;
}

// A message named on the command line: by its number, or by the unique id `list` showed ("--uidl ID"), which
// still names it after another client has deleted mail before it.
bool MessageTarget(const QStringList& arguments, TListedMessage& target) {
    // The first argument is the account. "ACCOUNT --uidl ID" gives a target with number 0 and the
    // trimmed ID. "ACCOUNT N" sets only the number, leaving the rest of target as it was. Any
    // other shape, or a blank ID, is refused.
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--uidl") && !arguments.at(2).trimmed().isEmpty()) {
        target = {0, arguments.at(2).trimmed(), 0, {}};
        return true;
    }
    return arguments.size() == 2 && MessageNumber(arguments.at(1), target.Number);
}

// The target's number in this session; 0, with the reason in error, when it is no longer there.
int CurrentNumber(TQelPOP& pop, const TListedMessage& target, QString& error) {
    // Without a UIDL the number is used as given, unchecked. Otherwise Locate finds the message in
    // this session. A 0 without Failed means the message is gone. A 0 after a failure leaves error
    // empty, so WithMailbox reports the server's reply.
    if (target.UIDL.isEmpty()) {
        return target.Number;
    }
    const int n = pop.Locate(target);
    if (n == 0 && !pop.Failed) {
        error = MessageGoneText();
    }
    return n;
}

// Runs body on a logged-in session of the named account; returns the exit code.
template <typename Body>
int WithMailbox(const QString& command, const QString& name, Body body) {
    // Looks up the account, opens a POP session, runs body and calls Quit after it, whatever body
    // returned. An interrupt is reported before any other error, and body's error text is
    // preferred to the server's last reply. A std::exception from the session steps ends as exit
    // code 1 with its message.
    const core::Settings settings = cli::OpenSettings();
    const auto account = cli::FindAccount(settings, name);
    if (!account) {
        return cli::Fail(command + QStringLiteral(": no account named ") + name);
    }
    try {
        TQelPOP pop;
        // Declared after pop, so it is destroyed first and takes the session out of the SIGINT
        // handler's reach before pop itself goes away.
        const cli::InterruptScope interrupt(pop);
        core::SetupPop(pop, core::MailAccountOf(*account, settings));
        QString error;
        if (!cli::OpenMailbox(pop, error)) {
            return cli::Fail(command + QStringLiteral(": ") + name + QStringLiteral(": ") +
                             (cli::Interrupted() ? QStringLiteral("interrupted") : error));
        }
        const int code = body(pop, error);
        pop.Quit();
        if (cli::Interrupted()) {
            return cli::Fail(command + QStringLiteral(": ") + name + QStringLiteral(": interrupted"));
        }
        // Failed is checked as well, so a failure body did not report still gives exit code 1.
        if (code != 0 || pop.Failed) {
            return cli::Fail(command + QStringLiteral(": ") + name + QStringLiteral(": ") +
                             (error.isEmpty() ? pop.ReplyText : error));
        }
        return 0;
    } catch (const std::exception& e) {
        return cli::Fail(command + QStringLiteral(": ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Accepts no argument or exactly "--headers". Each account marked for checking gets its own
// session. A failing account adds to failures, but the rest are still checked and the total is
// still printed; the exit code is 1 if any failed.
int RunCheck(const QStringList& arguments) {
    const bool headers = arguments == QStringList{QStringLiteral("--headers")};
    if (!arguments.isEmpty() && !headers) {
        return cli::Fail(QStringLiteral("check: usage: check [--headers]"));
    }
    const core::Settings settings = cli::OpenSettings();
    qint64 total = 0;
    int failures = 0;
    for (const QString& record : cli::AccountRecords(settings)) {
        const core::AccountRecord account = core::TakePara(record);
        if (account.CheckIt != QStringLiteral("1")) {
            continue;
        }
        const int code = WithMailbox(QStringLiteral("check"), account.AccountName, [&](TQelPOP& pop, QString&) {
            pop.CountMessages();
            // Only a failure while LastSupported is set counts. Otherwise Failed is cleared, so
            // WithMailbox reports none, and MessageCount is taken as it stands.
            if (pop.Failed && pop.LastSupported) {
                return 1;
            }
            pop.Failed = false;
            const int n = pop.MessageCount;
            total += n;
            cli::Out(QStringLiteral("You Have %1 msg. in your %2 account.\n").arg(n).arg(account.AccountName));
            if (headers && n > 0) {
                TQelMsgList list;
                pop.RetrieveAllHeaders(list);
                for (int i = 0; i < list.Count(); ++i) {
                    cli::Out(HeaderLine(*list.Items(i)) + u'\n');
                }
                // Some messages were left out of the header list; NotListedText gets their count
                // and MaxListCount.
                if (pop.NotListed > 0) {
                    cli::Out(NotListedText(pop.NotListed, pop.MaxListCount) + u'\n');
                }
            }
            return 0;
        });
        failures += code != 0 ? 1 : 0;
    }
    cli::Out(QStringLiteral("Total: %1\n").arg(total));
    return failures == 0 ? 0 : 1;
}

int RunList(const QStringList& arguments) {
    if (arguments.size() != 1) {
        return cli::Fail(QStringLiteral("list: usage: list ACCOUNT"));
    }
    // Each line holds a count from 1 in list order, then size, date, sender, subject and unique
    // id, tab-separated.
    return WithMailbox(QStringLiteral("list"), arguments.first(), [](TQelPOP& pop, QString&) {
        pop.CountMessages();
        // A failed count is cleared here; the header listing goes ahead anyway.
        pop.Failed = false;
        // The unique ids go out in the batches of the headers; fetch and delete take them (--uidl).
        pop.GetUIDLsOnRetrieve = pop.Capabilities.contains(QStringLiteral("UIDL"));
        TQelMsgList list;
        pop.RetrieveAllHeaders(list);
        for (int i = 0; i < list.Count(); ++i) {
            const TQelMsg& msg = *list.Items(i);
            cli::Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                         .arg(i + 1)
                         .arg(msg.Size)
                         .arg(DisplayText(msg.Date), msg.FromText(), msg.SubjectText(), QString::fromUtf8(msg.UIDL)));
        }
        // On standard error, so that the table on standard output stays one message a line.
        if (pop.NotListed > 0) {
            cli::Err(QStringLiteral("mervo-cli: list: ") + NotListedText(pop.NotListed, pop.MaxListCount) + u'\n');
        }
        return 0;
    });
}

int RunFetch(const QStringList& arguments) {
    TListedMessage target;
    if (!MessageTarget(arguments, target)) {
        return cli::Fail(QStringLiteral("fetch: usage: fetch ACCOUNT N|--uidl ID"));
    }
    return WithMailbox(QStringLiteral("fetch"), arguments.first(), [&target](TQelPOP& pop, QString& error) {
        const int n = CurrentNumber(pop, target, error);
        TQelMsg msg;
        // Keeps the raw bytes after parsing, since they are what gets printed.
        msg.ClearRawMailAfterParse = false;
        // n is 0 both when the message is gone and when the lookup failed; either way body reports
        // failure.
        if (n == 0 || !pop.Retrieve(n, msg)) {
            return 1;
        }
        // The message's own bytes, not text: it may be in any charset.
        std::fwrite(msg.RawMail().constData(), 1, size_t(msg.RawMail().size()), stdout);
        // Flushed at once, so the whole message is out before Quit and before any error text on
        // standard error.
        std::fflush(stdout);
        return 0;
    });
}

int RunDelete(const QStringList& arguments) {
    TListedMessage target;
    if (!MessageTarget(arguments, target)) {
        return cli::Fail(QStringLiteral("delete: usage: delete ACCOUNT N|--uidl ID"));
    }
    return WithMailbox(QStringLiteral("delete"), arguments.first(), [&target](TQelPOP& pop, QString& error) {
        const int n = CurrentNumber(pop, target, error);
        if (n == 0) {
            return 1;
        }
        pop.Delete(n);
        return pop.Failed ? 1 : 0;
    });
}

// Reads all of standard input, drops one final LF or CRLF, and splits on LF. So "a\nb\n" gives
// ["a", "b"], and empty input gives no lines rather than one empty line. Only that final CR goes:
// "a\r\nb\r\n" gives ["a\r", "b"].
QByteArrayList StandardInputLines() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray text = in.readAll();
    if (text.endsWith('\n')) {
        text.chop(1);
        if (text.endsWith('\r')) {
            text.chop(1);
        }
    }
    return text.isEmpty() ? QByteArrayList{} : text.split('\n');
}

// Telling what was delivered matters more than the failure itself: a user told "not accepted" sends again, and
// the people who had the message get it twice.
int SendResult(bool sent, const QStringList& delivered, const QStringList& values, const QString& error) {
    // values holds the To, Cc and Bcc texts in that order. A list is wanted when RecipientList
    // finds an address in it; missing is whatever wanted holds beyond the names in delivered. If
    // nothing was delivered, the send fails. If every wanted list was delivered, a warning is
    // printed and the result is 0. Anything between fails and names both sets. Example: To and Bcc
    // given, delivered {"To"} gives "delivered to the To list; not to the Bcc list".
    if (sent) {
        return 0;
    }
    QStringList wanted;
    const QStringList names{QStringLiteral("To"), QStringLiteral("Cc"), QStringLiteral("Bcc")};
    for (int i = 0; i < 3; ++i) {
        if (!RecipientList(values.at(i).toUtf8()).isEmpty()) {
            wanted << names.at(i);
        }
    }
    QStringList missing = wanted;
    for (const QString& list : delivered) {
        missing.removeAll(list);
    }
    if (delivered.isEmpty()) {
        return cli::Fail(QStringLiteral("send: the message was not accepted: ") + error);
    }
    if (missing.isEmpty()) {
        // Only the reset after the last accepted message failed: everyone has it.
        cli::Err(QStringLiteral("mervo-cli: send: the message was delivered; the server then refused: ") + error +
                 u'\n');
        return 0;
    }
    return cli::Fail(QStringLiteral("send: delivered to the %1 list; not to the %2 list: ")
                         .arg(delivered.join(QStringLiteral(" and ")), missing.join(QStringLiteral(" and "))) +
                     error);
}

int RunSend(const QStringList& given) {
    QStringList arguments = given;
    QString account;
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QStringList attachments;
    // Options are read in pairs; a repeated option keeps its last value, except --attach, which
    // adds another file.
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        // Every word is taken as an option with a value, so an unknown option in last place gets
        // "needs a value" rather than the usage text.
        if (arguments.isEmpty()) {
            return cli::Fail(QStringLiteral("send: ") + option + QStringLiteral(" needs a value"));
        }
        const QString value = arguments.takeFirst();
        if (option == QStringLiteral("--account")) {
            account = value;
        } else if (option == QStringLiteral("--to")) {
            to = value;
        } else if (option == QStringLiteral("--cc")) {
            cc = value;
        } else if (option == QStringLiteral("--bcc")) {
            bcc = value;
        } else if (option == QStringLiteral("--subject")) {
            subject = value;
        } else if (option == QStringLiteral("--attach")) {
            attachments << value;
        } else {
            return cli::Fail(QStringLiteral("send: usage: send --account ACCOUNT --to ADDRESSES [--cc ADDRESSES] "
                                            "[--bcc ADDRESSES] --subject TEXT [--attach FILE]... < body"));
        }
    }
    const core::Settings settings = cli::OpenSettings();
    const auto record = cli::FindAccount(settings, account);
    if (!record) {
        return cli::Fail(QStringLiteral("send: no account named ") + account);
    }
    // Attachments are checked before connecting; isFile is false for folders and missing paths
    // alike.
    for (const QString& path : attachments) {
        if (!QFileInfo(path).isFile()) {
            return cli::Fail(QStringLiteral("send: no such file: ") + path);
        }
    }
    try {
        TQelSMTP smtp;
        const cli::InterruptScope interrupt(smtp);
        core::SetupSmtp(smtp, core::MailAccountOf(*record, settings));
        QString error;
        // Keeps only the last error reported, with its code in parentheses.
        smtp.OnError = [&error](QObject*, int code, const QString& msg) {
            error = QStringLiteral("%1 (%2)").arg(msg).arg(code);
        };
        TQelMsg msg;
        msg.From = record->EMailAddress.toUtf8();
        msg.UserName = record->FullName.toUtf8();
        msg.SendTo = to.toUtf8();
        msg.CC = cc.toUtf8();
        msg.BCC = bcc.toUtf8();
        msg.Subject = subject.toUtf8();
        msg.CharSet = "UTF-8";
        // The whole body is read from standard input before the connection is opened.
        msg.Text = StandardInputLines();
        for (const QString& path : attachments) {
            msg.AttachedFiles.Add(QFileInfo(path).absoluteFilePath(), {});
        }
        smtp.Connect();
        if (smtp.Failed) {
            smtp.Quit();
            return cli::Fail(QStringLiteral("send: ") + smtp.Host + QStringLiteral(": ") + error);
        }
        // A non-empty AuthNote is shown as a notice only; sending goes on.
        if (!smtp.AuthNote.isEmpty()) {
            cli::Err(QStringLiteral("mervo-cli: send: ") + smtp.AuthNote + u'\n');
        }
        const bool sent = smtp.Send(msg);
        smtp.Quit();
        // Gets the recipient texts as given, not their UTF-8 bytes, together with the lists the
        // server took.
        return SendResult(sent, smtp.DeliveredLists, {to, cc, bcc}, error);
    } catch (const std::exception& e) {
        return cli::Fail(QStringLiteral("send: ") + QString::fromUtf8(e.what()));
    }
}

const bool registeredCheck = cli::Register({"check", "[--headers]", RunCheck});
const bool registeredList = cli::Register({"list", "ACCOUNT", RunList});
const bool registeredFetch = cli::Register({"fetch", "ACCOUNT N|--uidl ID", RunFetch});
const bool registeredDelete = cli::Register({"delete", "ACCOUNT N|--uidl ID", RunDelete});
const bool registeredSend = cli::Register(
    {"send",
     "--account ACCOUNT --to ADDRESSES [--cc ADDRESSES] [--bcc ADDRESSES] --subject TEXT [--attach FILE]... < body",
     RunSend});

} // namespace
