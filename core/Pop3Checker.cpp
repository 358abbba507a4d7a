// SPDX-License-Identifier: GPL-3.0-or-later
// The check's POP3 work for one account over TQelPOP: connect, log in, count, fetch the headers, quit.
#include "Pop3Checker.h"

#include "CertificateTrust.h"
#include "mail/DisplayText.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"

#include <exception>
#include <optional>

namespace core {

namespace {
class Pop3MailboxChecker : public MailboxChecker {
public:
    // Runs on the worker: everything it touches is made here and dies here.
    MailboxReport Check(const MailboxRequest& request, CheckCancel& cancel) override {
        MailboxReport report;
        TQelPOP pop;
        pop.OnError = [&report](QObject*, int, const QString& message) {
            report.Error = message;
        };
        // Hooked once the connect has begun: the connect clears a stop request left from before it.
        std::optional<CheckCancel::Hook> hook;
        pop.OnConnecting = [&hook, &cancel, &pop](QObject*) {
            hook.emplace(cancel, [&pop] { pop.SetCanceled(true); });
        };
        TQelMsgList list;
        try {
            SetupPop(pop, request.Account);
            pop.Connect();
            if (pop.Canceled()) {
                report.Canceled = true;
                return report;
            }
            if (pop.Failed) {
                report.Error = SessionFailureText(report.Error, pop.ReplyStatus, pop.ReplyText);
                // The way out of a refused certificate is in the accounts window, not in the settings file.
                if (!pop.RefusedCertificate().isNull())
                    report.Error += QStringLiteral(". ") + UntrustedHint();
                // A greeting refused with "-ERR" leaves the connection open: it is closed when `pop`, made for
                // this account alone, goes at the end of this call.
                return report;
            }
            if (pop.Login()) {
                pop.CountMessages();
                if (!pop.Failed) {
                    report.LoggedIn = true;
                    report.Count = pop.MessageCount;
                    if (report.Count > 0 && request.Headers) {
                        pop.RetrieveAllHeaders(list);
                        for (int i = 0; i < list.Count(); ++i) {
                            const TQelMsg* msg = list.Items(i);
                            report.Headers.append(
                                {QString::fromLatin1(msg->Date), msg->FromText(), msg->SubjectText()});
                        }
                        if (pop.NotListed > 0)
                            report.NotListed = NotListedText(pop.NotListed, pop.MaxListCount);
                    }
                }
            }
            report.Canceled = !report.LoggedIn && pop.Canceled();
            if (!report.LoggedIn && !report.Canceled)
                report.Error = SessionFailureText(report.Error, pop.ReplyStatus, pop.ReplyText);
            pop.Quit();
        } catch (const std::exception& e) {
            report.Error = QString::fromLocal8Bit(e.what());
            report.LoggedIn = false;
        }
        list.Clear();
        return report;
    }
};
} // namespace

std::unique_ptr<MailboxChecker> MakePop3MailboxChecker() {
    return std::make_unique<Pop3MailboxChecker>();
}

} // namespace core
