// The check's POP3 work for one account over TQelPOP: connect, log in, count, fetch the headers, quit.
#include "Pop3Checker.h"

#include "mail/DisplayText.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"

#include <exception>

namespace core {

namespace {
class Pop3MailboxChecker : public MailboxChecker {
public:
    explicit Pop3MailboxChecker(QString caFile) : FCaFile(std::move(caFile)) {}

    // Runs on the worker: everything it touches is made here and dies here.
    MailboxReport Check(const MailboxRequest& request) override {
        MailboxReport report;
        TQelPOP pop;
        pop.Host = request.Host;
        if (!request.Port.trimmed().isEmpty())
            pop.Port = request.Port.trimmed();
        pop.UserId = request.UserId;
        pop.UserPasswd = request.UserPasswd;
        pop.TimeOut = request.TimeOutMs;
        pop.CaFile = FCaFile;
        pop.OnError = [&report](QObject*, int, const QString& message) {
            report.Error = message;
        };
        TQelMsgList list;
        try {
            pop.Connect();
            if (pop.Failed) {
                if (report.Error.isEmpty())
                    report.Error = pop.ReplyStatus + u' ' + pop.ReplyText;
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
                                {QString::fromLatin1(msg->Date), DecodeHeaderText(msg->From), msg->SubjectText()});
                        }
                    }
                }
            }
            pop.Quit();
        } catch (const std::exception& e) {
            report.Error = QString::fromLocal8Bit(e.what());
            report.LoggedIn = false;
        }
        list.Clear();
        return report;
    }

private:
    QString FCaFile;
};
} // namespace

std::unique_ptr<MailboxChecker> MakePop3MailboxChecker(const QString& caFile) {
    return std::make_unique<Pop3MailboxChecker>(caFile);
}

} // namespace core
