// SPDX-License-Identifier: GPL-3.0-or-later
// The one-second tick of the main window and the mail check it starts, with the probe, the POP3 work and the
// dialer behind small interfaces.
#pragma once

#include "DialUp.h"
#include "MailSession.h"
#include "MainState.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace core {

// Asks the machine for its network address; empty when it has none.
class NetworkAddressProbe {
public:
    virtual ~NetworkAddressProbe() = default;
    virtual QString GetLocalAddress() = 0;
};

// One account's POP3 work for a check: what to ask and what came back.
struct MailboxRequest {
    QString AccountName;
    MailAccount Account;
    bool Headers = false;
};

struct MailHeader {
    QString Date;
    QString From;
    QString Subject;
};

struct MailboxReport {
    // Connected and logged in: only then does Count mean anything.
    bool LoggedIn = false;
    // Stopped by a cancel (or never begun because of one) rather than failed.
    bool Canceled = false;
    std::int32_t Count = 0;
    QList<MailHeader> Headers;
    // Says how many messages the listing's cap left out of Headers; empty when none were.
    QString NotListed;
    QString Error;
};

// A check's stop request, asked for on the GUI thread and honoured on the worker that runs the sessions.
class CheckCancel {
public:
    // While it lives, a cancel runs stop; at once when the check was canceled before it was made.
    class Hook {
    public:
        Hook(CheckCancel& cancel, std::function<void()> stop);
        ~Hook();
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        CheckCancel& FCancel;
    };

    void Cancel();
    bool Canceled() const;

private:
    mutable std::mutex FLock;
    bool FCanceled = false;
    std::function<void()> FStop;
};

// Runs one POP3 session for one account. Called on a worker thread: it must touch no shared state, and it
// must end promptly once cancel is canceled.
class MailboxChecker {
public:
    virtual ~MailboxChecker() = default;
    virtual MailboxReport Check(const MailboxRequest& request, CheckCancel& cancel) = 0;
};

// Carries a check's sessions off the GUI thread and brings the reports back on it, in request order.
class CheckRunner {
public:
    using Started = std::function<void(int index)>;
    using Done = std::function<void(QList<MailboxReport> reports)>;
    virtual ~CheckRunner() = default;
    // Both callbacks are called on the thread that called Start, never from inside Start itself.
    virtual void Start(QList<MailboxRequest> requests, Started onStarted, Done onDone) = 0;
    // Stops the running check: its session ends at once, the accounts not yet checked are skipped, and Done
    // still comes with a Canceled report for each of them. Does nothing when no check runs.
    virtual void Cancel() = 0;
};

// The real runner: the sessions run one after the other with QtConcurrent; going, it cancels and waits.
std::unique_ptr<CheckRunner> MakeConcurrentCheckRunner(MailboxChecker& checker);

// What the cycle asks of the window: labels, the timer, the menu items, transparency, hint, notification.
class CycleHost {
public:
    virtual ~CycleHost() = default;
    virtual void SetIPTime(const QString& text) = 0;
    virtual QString IPTimeText() const = 0;
    virtual void SetTextDNS(const QString& text) = 0;
    virtual void SetIPDate(const QString& text) = 0;
    virtual void SetTextMsgCount(const QString& text) = 0;
    virtual void SetWindowHint(const QString& text) = 0;
    virtual void StartTimer1() = 0;
    virtual void StopTimer1() = 0;
    // The enabled state of `Readmails1`: off while any POP3 work other than the tick's is going on.
    virtual bool ReadmailsEnabled() const = 0;
    // `Readmails1`, `CheckmailNow1`, `MainSetUp1` and `Accountssetup1` together.
    virtual void SetCheckItemsEnabled(bool enabled) = 0;
    virtual int TransparencyPercent() const = 0;
    virtual void SetTransparencyPercent(int percent) = 0;
    virtual void StopBlinkingForTime() = 0;
    virtual void Notify(std::int32_t total) = 0;
    // The accounts the last check could not count, each as "name: reason"; empty when every one was counted.
    virtual void SetCheckFailures(const QStringList& failures) = 0;
};

// The tick and the check. Holds no window: the host applies what it decides.
class CheckCycle {
public:
    CheckCycle(MainState& state, CycleHost& host, NetworkAddressProbe& probe, CheckRunner& runner, DialUp& dialUp);

    void Timer1Timer();
    // Returns false when nothing was started (a check already runs, or there are no accounts).
    bool CheckMyMail();

    // Where the clock comes from; tests set a fixed one.
    std::function<QTime()> Now = [] {
        return QTime::currentTime();
    };
    // A check may take each account's time-out plus this; then it is canceled.
    std::chrono::milliseconds DeadlineMargin{15000};
    // How long a canceled check may take to hand back its reports before it is given up.
    std::chrono::milliseconds CancelGrace{2000};

    // The line of the hint and the spoken list for one message.
    static QString HeaderLine(const MailHeader& header);
    // The count label after a check: the total, marked when some accounts could not be counted, or
    // NotCheckedText when none could.
    static QString CountText(std::int32_t total, int counted, bool failed, const QString& trailer);
    // The address label's line after a check that could not count every account: the first failure.
    static QString FailureLine(const QStringList& failures);

private:
    void Probe();
    void ApplySignals();
    void CountDown();
    void StartDeadline(const QList<MailboxRequest>& requests);
    void DeadlinePassed();
    QString FailureText(const MailboxReport& report) const;
    void FinishCheck(const QStringList& names, QList<MailboxReport> reports, bool headers, QStringList failures);
    void AfterCheck();

    MainState& FState;
    CycleHost& FHost;
    NetworkAddressProbe& FProbe;
    CheckRunner& FRunner;
    DialUp& FDialUp;
    // Bumped by every check that starts or is given up, so that the reports of a given-up check are dropped.
    quint64 FRun = 0;
    QTimer FDeadline;
    bool FOverdue = false;
    // What the check being run needs for finishing it without its reports.
    std::function<void()> FGiveUp;
};

// What the count label says when there is no account at all, and when no account could be counted.
inline constexpr auto NoAccountText = "No account yet";
inline constexpr auto NotCheckedText = "Not checked";

// The window's percent during skin placement; the first tick that finds it applies the stored value.
inline constexpr int ShowingTransparencyPercent = 1;

} // namespace core
