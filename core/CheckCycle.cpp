// SPDX-License-Identifier: GPL-3.0-or-later
// The one-second tick of the main window and the mail check it starts.
#include "CheckCycle.h"

#include "net/LineStream.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace core {

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");

class ConcurrentCheckRunner : public CheckRunner {
public:
    explicit ConcurrentCheckRunner(MailboxChecker& checker) : FChecker(checker) { FPool.setMaxThreadCount(1); }
    ~ConcurrentCheckRunner() override {
        // The worker calls back through FContext and uses FChecker: neither may go while it runs, and a
        // server that drips its answers must not hold up the program's end.
        Cancel();
        FFuture.waitForFinished();
    }

    void Start(QList<MailboxRequest> requests, Started onStarted, Done onDone) override {
        QObject* context = &FContext;
        MailboxChecker* checker = &FChecker;
        FCurrent = std::make_shared<CheckCancel>();
        FFuture = QtConcurrent::run(&FPool, [requests = std::move(requests), onStarted = std::move(onStarted),
                                             onDone = std::move(onDone), context, checker, cancel = FCurrent]() {
            QList<MailboxReport> reports;
            reports.reserve(requests.size());
            for (int i = 0; i < requests.size(); ++i) {
                if (cancel->Canceled()) {
                    MailboxReport skipped;
                    skipped.Canceled = true;
                    reports.append(skipped);
                    continue;
                }
                QMetaObject::invokeMethod(
                    context, [onStarted, i] { onStarted(i); }, Qt::QueuedConnection);
                reports.append(CheckOne(*checker, requests.at(i), *cancel));
            }
            QMetaObject::invokeMethod(
                context, [onDone, reports] { onDone(reports); }, Qt::QueuedConnection);
        });
    }

    void Cancel() override {
        if (FCurrent)
            FCurrent->Cancel();
    }

private:
    static MailboxReport CheckOne(MailboxChecker& checker, const MailboxRequest& request, CheckCancel& cancel) {
        try {
            return checker.Check(request, cancel);
        } catch (const std::exception& e) {
            MailboxReport failed;
            failed.Error = QString::fromLocal8Bit(e.what());
            return failed;
        } catch (...) {
            MailboxReport failed;
            failed.Error = QStringLiteral("Unknown error");
            return failed;
        }
    }

    MailboxChecker& FChecker;
    QObject FContext;
    // Our own thread, joined when the runner goes, so that what the TLS library keeps per thread is freed
    // with it rather than left in a shared pool's thread.
    QThreadPool FPool;
    QFuture<void> FFuture;
    // The stop request of the last check started; only the GUI thread touches the pointer.
    std::shared_ptr<CheckCancel> FCurrent;
};
} // namespace

CheckCancel::Hook::Hook(CheckCancel& cancel, std::function<void()> stop) : FCancel(cancel) {
    std::lock_guard lock(FCancel.FLock);
    FCancel.FStop = std::move(stop);
    if (FCancel.FCanceled)
        FCancel.FStop();
}

CheckCancel::Hook::~Hook() {
    std::lock_guard lock(FCancel.FLock);
    FCancel.FStop = nullptr;
}

void CheckCancel::Cancel() {
    std::lock_guard lock(FLock);
    FCanceled = true;
    if (FStop)
        FStop();
}

bool CheckCancel::Canceled() const {
    std::lock_guard lock(FLock);
    return FCanceled;
}

std::unique_ptr<CheckRunner> MakeConcurrentCheckRunner(MailboxChecker& checker) {
    return std::make_unique<ConcurrentCheckRunner>(checker);
}

CheckCycle::CheckCycle(MainState& state, CycleHost& host, NetworkAddressProbe& probe, CheckRunner& runner,
                       DialUp& dialUp)
    : FState(state), FHost(host), FProbe(probe), FRunner(runner), FDialUp(dialUp) {
    FDeadline.setSingleShot(true);
    QObject::connect(&FDeadline, &QTimer::timeout, [this] { DeadlinePassed(); });
}

void CheckCycle::Timer1Timer() {
    if (FHost.TransparencyPercent() == ShowingTransparencyPercent)
        FHost.SetTransparencyPercent(FState.TransparencyValue);

    if (++FState.ProbeTick > 1) {
        FState.ProbeTick = 0;
        Probe();
    }

    if (FState.Blinking && ++FState.BlinkTicks > FState.BlinkTime)
        FHost.StopBlinkingForTime();

    if (FHost.ReadmailsEnabled() && (FState.CheckAccount || FState.CheckPara) && !FState.InAsyncNow)
        ApplySignals();

    const QString clock = Now().toString(FState.TimeFormat);
    if (clock != FHost.IPTimeText())
        FHost.SetIPTime(clock);

    if (!FHost.ReadmailsEnabled() || FDialUp.TickWhileDialling())
        return;
    CountDown();
}

void CheckCycle::Probe() {
    const QString address = FProbe.GetLocalAddress();
    const bool up = !address.isEmpty() && address != kLoopback;
    if (up == FState.IsConnected)
        return;
    FState.IsConnected = up;
    FState.LocalAddress = address;
    if (up) {
        if (FState.InAsyncNow)
            FState.InAsyncNow = false;
        else if (FState.LocalAddress.trimmed().isEmpty())
            FState.LocalAddress = kLoopback;
    }
    FHost.SetIPDate(FState.DateText);
    FHost.SetTextDNS(FState.LocalAddress);
}

void CheckCycle::ApplySignals() {
    FHost.StopTimer1();
    FState.Countdown = 0;
    if (FState.CheckAccount) {
        FState.CheckAccount = false;
        FState.AccountList.clear();
        FState.FillAccount();
        FState.CheckSoon();
        // No check will run to rewrite the count: it would go on showing the mail of accounts now gone.
        if (FState.AccountList.isEmpty()) {
            FHost.SetCheckFailures({});
            FHost.SetTextMsgCount(QString::fromLatin1(NoAccountText));
        }
    }
    if (FState.CheckPara) {
        FState.CheckPara = false;
        FState.InitialMe();
    }
    FHost.StartTimer1();
}

void CheckCycle::CountDown() {
    // Offline with dial-up off the countdown keeps climbing; it must not wrap round into "not due".
    if (FState.Countdown < std::numeric_limits<std::int32_t>::max())
        ++FState.Countdown;
    if (FState.Countdown <= FState.IntervalTicks)
        return;
    if (FState.IsConnected) {
        FHost.StopTimer1();
        FState.Countdown = 0;
        if (!CheckMyMail())
            AfterCheck();
    } else if (FState.POPRas) {
        FDialUp.StartAutomaticDial();
    }
}

bool CheckCycle::CheckMyMail() {
    if (FState.Checking || FState.AccountList.isEmpty())
        return false;
    FHost.SetCheckItemsEnabled(false);
    FState.Checking = true;
    const bool headers = !FState.AgentOnlyText || !FState.OnlyMsgCount;

    FHost.SetIPDate(QStringLiteral("Check accounts..."));
    FState.AgentMsgList.clear();
    FHost.SetWindowHint(QString());

    QList<MailboxRequest> requests;
    QStringList names;
    QStringList unreadable;
    for (const QString& record : std::as_const(FState.AccountList)) {
        FState.TakePara(record);
        const AccountRecord& account = FState.CurrentAccount;
        if (account.CheckIt != u"1")
            continue;
        MailboxRequest request;
        request.AccountName = account.AccountName;
        request.Account = MailAccountOf(account, FState.Ini());
        request.Headers = headers;
        try {
            CryptMe(QStringLiteral("D"), account.CipheredPassword);
        } catch (const EConvertError&) {
            // A password that can't be deciphered would only be refused by the server: skip the account.
            unreadable.append(account.AccountName + QStringLiteral(": the stored password can't be read"));
            continue;
        }
        requests.append(request);
        names.append(account.AccountName);
    }

    const quint64 run = ++FRun;
    FGiveUp = [this, names, headers, unreadable] {
        FinishCheck(names, {}, headers, unreadable);
    };
    StartDeadline(requests);
    FRunner.Start(
        requests,
        [this, names, run](int index) {
            if (run == FRun)
                FHost.SetTextDNS(names.value(index));
        },
        [this, names, headers, unreadable, run](const QList<MailboxReport>& reports) {
            if (run == FRun)
                FinishCheck(names, reports, headers, unreadable);
        });
    return true;
}

void CheckCycle::StartDeadline(const QList<MailboxRequest>& requests) {
    std::chrono::milliseconds allowed = DeadlineMargin;
    for (const MailboxRequest& request : requests)
        allowed += std::chrono::milliseconds(request.Account.TimeOutMs > 0 ? request.Account.TimeOutMs
                                                                           : net::DefaultTimeOutMs);
    FOverdue = false;
    FDeadline.start(allowed);
}

// A check that outlives its deadline is canceled; one that does not even end then is given up, so that the
// tick and the menu come back whatever the worker is stuck in.
void CheckCycle::DeadlinePassed() {
    if (!FOverdue) {
        FOverdue = true;
        FRunner.Cancel();
        FDeadline.start(CancelGrace);
    } else if (FGiveUp) {
        // Finishing forgets FGiveUp, whose captures the call still reads.
        const auto giveUp = std::exchange(FGiveUp, nullptr);
        giveUp();
    }
}

QString CheckCycle::HeaderLine(const MailHeader& header) {
    QString date = header.Date;
    if (const qsizetype plus = date.indexOf(u'+'); plus >= 0)
        date.truncate(plus);
    if (const qsizetype minus = date.indexOf(u'-'); minus >= 0)
        date.truncate(minus);
    return QStringLiteral("On ") + date + QStringLiteral(" from ") + header.From + QStringLiteral("  ") +
           header.Subject;
}

QString CheckCycle::CountText(std::int32_t total, int counted, bool failed, const QString& trailer) {
    if (!failed)
        return QString::number(total) + u' ' + trailer;
    // Some accounts counted: the total is only what they hold, marked as such.
    if (counted > 0)
        return QString::number(total) + QStringLiteral("? ") + trailer;
    return QString::fromLatin1(NotCheckedText);
}

QString CheckCycle::FailureLine(const QStringList& failures) {
    if (failures.size() == 1)
        return failures.first();
    return failures.first() + QStringLiteral(" (+%1 more)").arg(failures.size() - 1);
}

QString CheckCycle::FailureText(const MailboxReport& report) const {
    if (report.Canceled && FOverdue)
        return QStringLiteral("the check took too long and was stopped");
    if (report.Canceled)
        return QStringLiteral("the check was stopped");
    return report.Error.isEmpty() ? QStringLiteral("not checked") : report.Error;
}

void CheckCycle::FinishCheck(const QStringList& names, QList<MailboxReport> reports, bool headers,
                             QStringList failures) {
    ++FRun;
    FDeadline.stop();
    FGiveUp = nullptr;
    // A check given up has no reports, or fewer than it had accounts.
    while (reports.size() < names.size()) {
        MailboxReport missing;
        missing.Canceled = true;
        reports.append(missing);
    }
    qint64 total = 0;
    int counted = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const MailboxReport& report = reports.at(i);
        // The check goes on past a failing account, but the failure is kept: otherwise it looks exactly like
        // an empty mailbox.
        if (!report.LoggedIn)
            failures.append(names.value(i) + QStringLiteral(": ") + FailureText(report));
        else
            ++counted;
        if (!report.LoggedIn || report.Count <= 0)
            continue;
        total += report.Count;
        if (!headers)
            continue;
        if (!FState.AgentOnlyText)
            FState.AgentMsgList.append(QStringLiteral("You Have ") + QString::number(report.Count) +
                                       QStringLiteral(" msg. in your ") + names.value(i) + QStringLiteral(" account."));
        for (const MailHeader& header : report.Headers)
            FState.AgentMsgList.append(HeaderLine(header));
        if (!report.NotListed.isEmpty())
            FState.AgentMsgList.append(report.NotListed);
        if (!FState.OnlyMsgCount) {
            QString hint;
            for (const QString& line : std::as_const(FState.AgentMsgList))
                hint += line + QStringLiteral("\r\r");
            FHost.SetWindowHint(hint);
        }
        if (FState.AgentOnlyText)
            FState.AgentMsgList.clear();
    }
    // A failure is said where the count and the address are read, not only in a hint: "0" after a refused
    // password would read as an empty mailbox.
    FHost.SetTextDNS(failures.isEmpty() ? FState.LocalAddress : FailureLine(failures));
    FHost.SetIPDate(FState.DateText);
    FHost.SetCheckFailures(failures);

    const auto shown = static_cast<std::int32_t>(std::min<qint64>(total, std::numeric_limits<std::int32_t>::max()));
    FHost.SetTextMsgCount(CountText(shown, counted, !failures.isEmpty(), FState.MsgTrailer));
    if (shown != FState.LastTotal) {
        FState.LastTotal = shown;
        if (FState.LastTotal > 0)
            FHost.Notify(shown);
    }
    FState.Checking = false;
    FOverdue = false;
    FHost.SetCheckItemsEnabled(true);
    AfterCheck();
}

void CheckCycle::AfterCheck() {
    FDialUp.AfterCheck();
    FHost.StartTimer1();
}

} // namespace core
