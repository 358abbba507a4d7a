// SPDX-License-Identifier: GPL-3.0-or-later
// The tick and the mail check driven tick by tick, with a fake window, probe, POP3 runner and dialer.
#include "TestSupport.h"
#include "core/CheckCycle.h"
#include "platform/FakeDialer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <mutex>

using namespace core;
using testsupport::writeFile;

namespace {
// Builds one ten-field account record: POP host "<name>.example", user "<name>-user", the
// enciphered password, the given port and check flag, a 30-second time-out and fixed SMTP fields;
// a null password writes "ZZ", which is not hexadecimal and so can't be deciphered.
QByteArray record(const QString& name, const QString& port = QStringLiteral("110"),
                  const QString& check = QStringLiteral("1"), const QString& password = QStringLiteral("secret")) {
    const QString cipher = password.isNull() ? QStringLiteral("ZZ") : CryptMe(QStringLiteral("E"), password);
    return (name + u'|' + name + QStringLiteral(".example|") + name + QStringLiteral("-user|") + cipher + u'|' + port +
            u'|' + check + QStringLiteral("|30|smtp|me@example|Me"))
        .toUtf8();
}

// Records each call the cycle makes on its window, so the slots can inspect labels, timer state
// and notifications afterwards.
class FakeHost : public CycleHost {
public:
    QString ipTime, textDNS, ipDate, textMsgCount, hint;
    // Keeps every SetTextDNS value in order, since the label is overwritten once per account while
    // a check runs.
    QStringList dnsHistory;
    bool timerRunning = true;
    int timerStarts = 0;
    bool readmails = true;
    bool itemsEnabled = true;
    int transparency = 0;
    int blinkStops = 0;
    QList<std::int32_t> notified;

    void SetIPTime(const QString& t) override { ipTime = t; }
    QString IPTimeText() const override { return ipTime; }
    void SetTextDNS(const QString& t) override {
        textDNS = t;
        dnsHistory.append(t);
    }
    void SetIPDate(const QString& t) override { ipDate = t; }
    void SetTextMsgCount(const QString& t) override { textMsgCount = t; }
    void SetWindowHint(const QString& t) override { hint = t; }
    void StartTimer1() override {
        timerRunning = true;
        ++timerStarts;
    }
    void StopTimer1() override { timerRunning = false; }
    // Reads false while the check items are disabled, so it is also false while a running check
    // holds them off.
    bool ReadmailsEnabled() const override { return readmails && itemsEnabled; }
    void SetCheckItemsEnabled(bool on) override { itemsEnabled = on; }
    int TransparencyPercent() const override { return transparency; }
    void SetTransparencyPercent(int p) override { transparency = p; }
    void StopBlinkingForTime() override { ++blinkStops; }
    void Notify(std::int32_t total) override { notified.append(total); }
    void SetCheckFailures(const QStringList& f) override { failures = f; }
    QStringList failures;
};

// Returns whatever address the slot sets and counts the calls; the slots clear the address to make
// the cycle see no connection.
class FakeProbe : public NetworkAddressProbe {
public:
    QString address = QStringLiteral("192.168.1.20");
    int calls = 0;
    QString GetLocalAddress() override {
        ++calls;
        return address;
    }
};

// Holds a check "on the worker" until the test hands back the reports.
class FakeRunner : public CheckRunner {
public:
    // Each batch of requests handed to Start, in order; its size tells whether a tick started a
    // check.
    QList<QList<MailboxRequest>> started;
    Started onStarted;
    Done onDone;
    void Start(QList<MailboxRequest> requests, Started s, Done d) override {
        started.append(requests);
        onStarted = std::move(s);
        onDone = std::move(d);
    }
    int cancels = 0;
    void Cancel() override { ++cancels; }
    // True while a Done callback is held, that is, between Start and finish.
    bool running() const { return bool(onDone); }
    void finish(const QList<MailboxReport>& reports) {
        for (int i = 0; i < started.last().size(); ++i)
            onStarted(i);
        // Done is moved out before it is called, so running() is already false inside it, and a
        // Start made from within Done keeps its new callbacks.
        auto done = std::exchange(onDone, nullptr);
        done(reports);
    }
    void finishEmpty() {
        // One default report per request; a default report has LoggedIn false, so every account
        // ends as not checked.
        QList<MailboxReport> none(started.last().size());
        finish(none);
    }
};

MailboxReport loggedIn(int count, QList<MailHeader> headers = {}) {
    MailboxReport r;
    r.LoggedIn = true;
    r.Count = count;
    r.Headers = std::move(headers);
    return r;
}

// Members are destroyed in reverse order, so the cycle goes before the DialUp, dialer and fakes it
// was built on, and the temporary directory goes last.
struct Rig {
    QTemporaryDir dir;
    MainState state;
    FakeHost host;
    FakeProbe probe;
    FakeRunner runner;
    platform::FakeDialer line;
    std::unique_ptr<DialUp> dialUp;
    std::unique_ptr<CheckCycle> cycle;

    explicit Rig(const QByteArray& ini) {
        writeFile(dir.filePath(QStringLiteral("Mervo.ini")), ini);
        // The directory is passed with a trailing slash, and FormCreate reads Mervo.ini from it.
        state.FormCreate(dir.path() + u'/');
        // Connected from the start with the very address the probe returns, so the first probe
        // finds no change to report.
        state.IsConnected = true;
        state.LocalAddress = probe.address;
        state.DateText = QStringLiteral("Saturday, Dec 12, 2026");
        line.Entries = {QStringLiteral("Mobile")};
        dialUp = std::make_unique<DialUp>(state, line);
        // A 5 ms Timer2 lets a dial-up attempt happen within a QTRY wait.
        dialUp->Timer2->setInterval(5);
        cycle = std::make_unique<CheckCycle>(state, host, probe, runner, *dialUp);
        // A fixed clock of 9:05:07, so the time label is expected to read "9:05" after any tick.
        cycle->Now = [] {
            return QTime(9, 5, 7);
        };
    }
    // Runs ticks while Timer1 runs; a check started is answered with `reports` at once.
    int tickUntilCheck(int maxTicks, const QList<MailboxReport>& reports = {}) {
        for (int t = 1; t <= maxTicks; ++t) {
            const auto before = runner.started.size();
            cycle->Timer1Timer();
            // A new batch means this tick started a check; answering it at once restores Timer1
            // for the next call. The result is the tick number, or 0 if no check began.
            if (runner.started.size() != before) {
                if (reports.isEmpty())
                    runner.finishEmpty();
                else
                    runner.finish(reports);
                return t;
            }
        }
        return 0;
    }
};

// One checked account named "home" on port 110.
const QByteArray kOneAccount = "[Accounts]\nAccount1=" + record(QStringLiteral("home")) + "\n";
} // namespace

// QTEST_MAIN creates the application object on which the timers and QTRY waits below run.
class TestCheckCycle : public QObject {
    Q_OBJECT
private slots:
    void tickScenarios_data() {
        QTest::addColumn<int>("popTimer");
        QTest::addColumn<int>("countdown");
        QTest::addColumn<int>("addressFromTick"); // 0: connected from the start; -1: never
        QTest::addColumn<bool>("readmails");
        QTest::addColumn<int>("expectedCheckTick"); // 0: no check within 400 ticks

        // PopTimer is in minutes at 60 ticks each, so 5 gives 300 ticks; from a countdown of 0 the
        // check comes one tick past that, on tick 301, and from 298 it comes on tick 3.
        QTest::newRow("default interval: check on the 301st tick") << 5 << 0 << 0 << true << 301;
        QTest::newRow("check mail now: the third tick") << 5 << 5 * 60 - 2 << 0 << true << 3;
        QTest::newRow("PopTimer 0: every tick") << 0 << 0 << 0 << true << 1;
        // A countdown of 400 is already past the interval, so only the address is awaited; the
        // probe runs on even ticks, so an address that appears on tick 3 is first seen on tick 4,
        // while one from tick 2 is seen, and checked, at once.
        QTest::newRow("offline past the interval, address on tick 3") << 5 << 400 << 3 << true << 4;
        QTest::newRow("offline past the interval, address on tick 2") << 5 << 400 << 2 << true << 2;
        // No POPRas setting is given, so an address that never comes means no check at all.
        QTest::newRow("offline for good, dial-up off") << 5 << 400 << -1 << true << 0;
        // With the read-mails window open the countdown must not move (compared below), so no
        // check starts.
        QTest::newRow("read-mails window open") << 5 << 5 * 60 - 2 << 0 << false << 0;
    }
    void tickScenarios() {
        QFETCH(int, popTimer);
        QFETCH(int, countdown);
        QFETCH(int, addressFromTick);
        QFETCH(bool, readmails);
        QFETCH(int, expectedCheckTick);

        Rig rig("[IPPop]\nPopTimer=" + QByteArray::number(popTimer) + "\n" + kOneAccount);
        rig.state.Countdown = countdown;
        rig.host.readmails = readmails;
        // Starts offline with no address; the row then either supplies one on its tick or never
        // does.
        if (addressFromTick != 0) {
            rig.state.IsConnected = false;
            rig.probe.address.clear();
        }
        int checkTick = 0;
        // Stops at the first tick that started a check.
        for (int t = 1; t <= 400 && checkTick == 0; ++t) {
            if (addressFromTick > 0 && t == addressFromTick)
                rig.probe.address = QStringLiteral("10.0.0.5");
            rig.cycle->Timer1Timer();
            if (!rig.runner.started.isEmpty())
                checkTick = t;
        }
        QCOMPARE(checkTick, expectedCheckTick);
        if (checkTick) {
            // The check holds the timer and the menu items until its result is applied.
            QVERIFY(!rig.host.timerRunning);
            QVERIFY(!rig.host.itemsEnabled);
            QVERIFY(rig.state.Checking);
            // Starting a check resets the countdown to 0.
            QCOMPARE(rig.state.Countdown, 0);
            rig.runner.finishEmpty();
            QVERIFY(rig.host.timerRunning);
            QVERIFY(rig.host.itemsEnabled);
            QVERIFY(!rig.state.Checking);
        }
        // Ticks with the read-mails window open leave the countdown where it was.
        if (!readmails)
            QCOMPARE(rig.state.Countdown, countdown);
        // The time label is written on ticks whether or not a check ran.
        QCOMPARE(rig.host.ipTime, QStringLiteral("9:05"));
    }

    void nextCheckFollowsAfterIntervalPlusOne() {
        Rig rig("[IPPop]\nPopTimer=1\n" + kOneAccount);
        // PopTimer=1 gives 60 ticks; CheckSoon leads to a check on tick 3, and the next one comes
        // 61 ticks after that, the interval plus one as in the 301 case.
        rig.state.CheckSoon();
        QCOMPARE(rig.tickUntilCheck(10), 3);
        QCOMPARE(rig.tickUntilCheck(100), 61);
        QCOMPARE(rig.runner.started.size(), 2);
    }

    void probeSetsConnectivityAndLabels() {
        Rig rig(kOneAccount);
        rig.state.IsConnected = false;
        rig.state.InAsyncNow = true;
        rig.probe.address = QStringLiteral("10.1.2.3");
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.probe.calls, 0); // every second tick only
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.probe.calls, 1);
        QVERIFY(rig.state.IsConnected);
        QVERIFY(!rig.state.InAsyncNow); // a dial-up has succeeded
        QCOMPARE(rig.state.LocalAddress, QStringLiteral("10.1.2.3"));
        QCOMPARE(rig.host.textDNS, QStringLiteral("10.1.2.3"));
        // A change of connectivity writes the address into the DNS label and puts the date back
        // into the date label.
        QCOMPARE(rig.host.ipDate, rig.state.DateText);

        rig.host.textDNS.clear();
        rig.cycle->Timer1Timer();
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.host.textDNS, QString()); // unchanged connectivity writes nothing

        // A loopback address counts as not connected, yet it is still shown in the DNS label.
        rig.probe.address = QStringLiteral("127.0.0.1");
        rig.cycle->Timer1Timer();
        rig.cycle->Timer1Timer();
        QVERIFY(!rig.state.IsConnected);
        QCOMPARE(rig.host.textDNS, QStringLiteral("127.0.0.1"));
    }

    void firstTickAppliesTransparencyAndBlinkTimeEnds() {
        // Only the [Main] section is given, so there are no accounts and no check can start here.
        Rig rig("[Main]\nTransparency=35\nBlinkTime=2\n");
        rig.host.transparency = ShowingTransparencyPercent;
        rig.state.Blinking = true;
        rig.state.BlinkTicks = 0;
        rig.cycle->Timer1Timer();
        // The window starts at ShowingTransparencyPercent, and the first tick applies the
        // configured 35.
        QCOMPARE(rig.host.transparency, 35);
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.host.blinkStops, 0);
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.host.blinkStops, 1); // BlinkTime + 1 ticks
    }

    void accountSignalWaitsForDialUp() {
        // The cycle starts with no accounts; the file is rewritten afterwards, so the account only
        // appears once the list is reread.
        Rig rig("[IPPop]\nPopTimer=1\n");
        writeFile(rig.dir.filePath(QStringLiteral("Mervo.ini")),
                  "[IPPop]\nPopTimer=1\n[Accounts]\nAccount1=" + record(QStringLiteral("new")) + "\n");
        QVERIFY(rig.state.AccountList.isEmpty());
        rig.state.CheckAccount = true;
        rig.state.InAsyncNow = true;
        rig.state.Countdown = 10;
        // While InAsyncNow is set the account signal waits: five ticks leave the flag, the list
        // and the countdown as they were.
        for (int t = 0; t < 5; ++t)
            rig.cycle->Timer1Timer();
        QVERIFY(rig.state.CheckAccount);
        QVERIFY(rig.state.AccountList.isEmpty());
        QCOMPARE(rig.state.Countdown, 10);

        rig.state.InAsyncNow = false;
        rig.cycle->Timer1Timer();
        QVERIFY(!rig.state.CheckAccount);
        QCOMPARE(rig.state.AccountList.size(), 1);
        QVERIFY(rig.host.timerRunning);
        // With PopTimer=1 that is 59 of 60, and the check follows on the second tick.
        QCOMPARE(rig.state.Countdown, rig.state.IntervalTicks - 1);
        QCOMPARE(rig.tickUntilCheck(5), 2);
    }

    void optionsSignalRereadsAndRestartsCountdown() {
        // The file is rewritten with PopTimer=2 after the cycle has read PopTimer=5, so only the
        // CheckPara reread can pick it up.
        Rig rig("[IPPop]\nPopTimer=5\n" + kOneAccount);
        writeFile(rig.dir.filePath(QStringLiteral("Mervo.ini")), "[IPPop]\nPopTimer=2\n" + kOneAccount);
        rig.state.Countdown = 100;
        rig.state.CheckPara = true;
        rig.cycle->Timer1Timer();
        QVERIFY(!rig.state.CheckPara);
        // Two minutes give 120 ticks, and the countdown restarts at 1 rather than keeping its 100.
        QCOMPARE(rig.state.IntervalTicks, 120);
        QCOMPARE(rig.state.Countdown, 1);
    }

    void offlineWithDialUpDialsAndHangsUpAfterCheck_data() {
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("hang up after the check") << true;
        QTest::newRow("line left up") << false;
    }
    void offlineWithDialUpDialsAndHangsUpAfterCheck() {
        QFETCH(bool, disconnect);
        // POPRas=1 enables dialling, POPRasEntry names the entry that Rig gave the dialer, and
        // POPRasDis chooses whether the line is hung up after the check.
        Rig rig("[IPPop]\nPopTimer=1\nPOPRas=1\nPOPRasEntry=Mobile\nPOPRasDis=" + QByteArray(disconnect ? "1" : "0") +
                "\n" + kOneAccount);
        rig.state.IsConnected = false;
        rig.probe.address.clear();
        // Offline with the countdown at the interval, so the first tick must dial rather than
        // check.
        rig.state.Countdown = rig.state.IntervalTicks;
        rig.cycle->Timer1Timer();
        QVERIFY(rig.dialUp->Timer2->isActive());
        QVERIFY(rig.state.ZanSelfConnect);
        QCOMPARE(rig.state.DialAttempts, 1);
        // The dialling tick counts one attempt and sets the countdown two ticks short of the
        // interval; the dial itself comes from Timer2, so QTRY waits for it.
        QCOMPARE(rig.state.Countdown, rig.state.IntervalTicks - 2);
        QTRY_COMPARE(rig.line.Dialled, QStringList{"Mobile"});
        QVERIFY(rig.state.InAsyncNow);

        // While the dial runs the countdown stands still; then the line comes up and the probe sees it.
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.state.Countdown, rig.state.IntervalTicks - 2);
        // The dialer reports success and the probe now returns an address, so a following probe
        // tick both connects and checks.
        rig.line.Succeed();
        rig.probe.address = QStringLiteral("10.9.9.9");
        QVERIFY(rig.tickUntilCheck(5) > 0);
        QVERIFY(rig.state.IsConnected);
        QVERIFY(!rig.state.InAsyncNow);
        QCOMPARE(rig.line.HangUps, disconnect ? 1 : 0);
        // The self-connect mark is cleared after the check whether or not the line was hung up.
        QVERIFY(!rig.state.ZanSelfConnect);
    }

    void retryPendingRedialsWhileDialling() {
        // Without POPRas=1, a pending retry during a dial still dials the entry again, while the
        // countdown stays put.
        Rig rig("[IPPop]\nPOPRasEntry=Mobile\n" + kOneAccount);
        rig.state.InAsyncNow = true;
        rig.state.RetryPending = true;
        rig.state.DialAttempts = 2;
        rig.state.Countdown = 7;
        rig.cycle->Timer1Timer();
        QCOMPARE(rig.state.Countdown, 7);
        QTRY_COMPARE(rig.line.Dialled, QStringList{"Mobile"});
        QVERIFY(!rig.state.RetryPending);
    }

    void checkBuildsRequestsPerAccount() {
        // Account "off" has its check flag at 0 and "bad" holds "ZZ" as its password, so only "a"
        // and "b" reach the runner.
        Rig rig("[Accounts]\nAccount1=" + record(QStringLiteral("a"), QStringLiteral("1100")) +
                "\nAccount2=" + record(QStringLiteral("off"), QStringLiteral("110"), QStringLiteral("0")) +
                "\nAccount3=" + record(QStringLiteral("bad"), QStringLiteral("110"), QStringLiteral("1"), QString()) +
                "\nAccount4=" + record(QStringLiteral("b"), QStringLiteral("995")) + "\n");
        QVERIFY(rig.cycle->CheckMyMail());
        // While a check runs the date label reads "Check accounts...", and it gets the date back
        // when the result is applied.
        QCOMPARE(rig.host.ipDate, QStringLiteral("Check accounts..."));
        QCOMPARE(rig.runner.started.size(), 1);
        const auto& requests = rig.runner.started.first();
        // Unchecked and undecipherable accounts are passed over; each account keeps its own port.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].AccountName, QStringLiteral("a"));
        QCOMPARE(requests[0].Account.PopHost, QStringLiteral("a.example"));
        QCOMPARE(requests[0].Account.PopPort, QStringLiteral("1100"));
        QCOMPARE(requests[0].Account.UserId, QStringLiteral("a-user"));
        QCOMPARE(CryptMe(QStringLiteral("D"), requests[0].Account.CipheredPassword), QStringLiteral("secret"));
        // The record's 30-second time-out reaches the request as milliseconds.
        QCOMPARE(requests[0].Account.TimeOutMs, 30000);
        // With default settings no headers are asked for.
        QVERIFY(!requests[0].Headers);
        QCOMPARE(requests[1].Account.PopPort, QStringLiteral("995"));

        QVERIFY(!rig.cycle->CheckMyMail()); // one check at a time
        // Reports come in request order: "a" logged in with 2 messages, "b" returned a default
        // report and so counts as not checked.
        rig.runner.finish({loggedIn(2), MailboxReport{}});
        // Three accounts failed (the damaged record among them): the address label names the first.
        QCOMPARE(rig.host.dnsHistory,
                 (QStringList{"a", "b", QStringLiteral("bad: the stored password can't be read (+1 more)")}));
        // A question mark follows the count whenever some account failed; compare the plain "N
        // Msgs" in totalsAndNotification.
        QCOMPARE(rig.host.textMsgCount, QStringLiteral("2? Msgs"));
        QCOMPARE(rig.host.ipDate, rig.state.DateText);
    }

    void failedAccountsStillEndTheCheck() {
        Rig rig(kOneAccount);
        // Countdown at the interval, so the first tick starts the check.
        rig.state.Countdown = rig.state.IntervalTicks;
        MailboxReport refused;
        refused.Error = QStringLiteral("-ERR authentication failed");
        QCOMPARE(rig.tickUntilCheck(2, {refused}), 1);
        // With no account logged in the count label reads "Not checked" and nothing is notified,
        // yet the timer and menu items come back.
        QCOMPARE(rig.host.textMsgCount, QStringLiteral("Not checked"));
        QVERIFY(rig.host.notified.isEmpty());
        QVERIFY(rig.host.itemsEnabled);
        QVERIFY(rig.host.timerRunning);
        QVERIFY(!rig.state.Checking);
        // The failure is handed to the window with the account's name, not dropped.
        QCOMPARE(rig.host.failures.size(), 1);
        QVERIFY2(rig.host.failures.first().endsWith(QStringLiteral(": -ERR authentication failed")),
                 qPrintable(rig.host.failures.first()));
    }

    void failuresOfEveryKindAreListed() {
        Rig rig("[Accounts]\nAccount1=" + record(QStringLiteral("a"), QStringLiteral("110")) +
                "\nAccount2=" + record(QStringLiteral("bad"), QStringLiteral("110"), QStringLiteral("1"), QString()) +
                "\nAccount3=" + record(QStringLiteral("b"), QStringLiteral("110")) +
                "\nAccount4=" + record(QStringLiteral("c"), QStringLiteral("110")) + "\n");
        rig.state.Countdown = rig.state.IntervalTicks;
        MailboxReport counted;
        counted.LoggedIn = true;
        counted.Count = 2;
        MailboxReport unreachable;
        unreachable.Error = QStringLiteral("Connection refused");
        MailboxReport silent; // failed without a word: still listed
        QCOMPARE(rig.tickUntilCheck(2, {counted, unreachable, silent}), 1);
        QCOMPARE(rig.host.textMsgCount, QStringLiteral("2? Msgs"));
        // Failures are listed in account order with their reason; "bad" is listed though it never
        // reached the runner, and a report without error text reads "not checked".
        QCOMPARE(rig.host.failures,
                 (QStringList{QStringLiteral("bad: the stored password can't be read"),
                              QStringLiteral("b: Connection refused"), QStringLiteral("c: not checked")}));
        // The next check lists only what fails then: the servers came back, the damaged record did not.
        rig.state.Countdown = rig.state.IntervalTicks;
        // Three reports for the three accounts a, b and c that reached the runner.
        QCOMPARE(rig.tickUntilCheck(2, {counted, counted, counted}), 1);
        QCOMPARE(rig.host.failures, QStringList{QStringLiteral("bad: the stored password can't be read")});
    }

    // Notify fires when the new total differs from LastTotal and is not 0: 0 to 3 and 4 to 2
    // notify, 4 to 4 and 3 to 0 do not.
    void totalsAndNotification_data() {
        QTest::addColumn<int>("lastTotal");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("0 to 3") << 0 << 3 << true;
        QTest::newRow("4 stays 4") << 4 << 4 << false;
        QTest::newRow("4 down to 2") << 4 << 2 << true;
        QTest::newRow("3 to 0") << 3 << 0 << false;
        // 40000 is split into 20000 and 20000 over the two accounts and must come back whole.
        QTest::newRow("above 32767") << 0 << 40000 << true;
    }
    void totalsAndNotification() {
        QFETCH(int, lastTotal);
        QFETCH(int, total);
        QFETCH(bool, notifies);
        Rig rig("[Accounts]\nAccount1=" + record(QStringLiteral("a")) + "\nAccount2=" + record(QStringLiteral("b")) +
                "\n");
        rig.state.LastTotal = lastTotal;
        QVERIFY(rig.cycle->CheckMyMail());
        // Odd totals put the extra message on the second account, e.g. 3 becomes 1 and 2.
        rig.runner.finish({loggedIn(total / 2), loggedIn(total - total / 2)});
        QCOMPARE(rig.state.LastTotal, total);
        QCOMPARE(rig.host.textMsgCount, QString::number(total) + QStringLiteral(" Msgs"));
        QCOMPARE(rig.host.notified, notifies ? QList<std::int32_t>{total} : QList<std::int32_t>{});
    }

    // HeaderLine gives "On <date> from <from>  <subject>"; a trailing numeric zone such as "+0200"
    // is cut but its space stays, leaving two spaces, while a named zone such as "GMT" is kept.
    void headerLines_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("line");
        QTest::newRow("plus offset") << "Sat, 12 Dec 2026 10:00:00 +0200"
                                     << "On Sat, 12 Dec 2026 10:00:00  from Ann <a@x>  Hello";
        QTest::newRow("minus offset") << "Sat, 12 Dec 2026 10:00:00 -0500"
                                      << "On Sat, 12 Dec 2026 10:00:00  from Ann <a@x>  Hello";
        QTest::newRow("no offset") << "Sat, 12 Dec 2026 10:00:00 GMT"
                                   << "On Sat, 12 Dec 2026 10:00:00 GMT from Ann <a@x>  Hello";
        QTest::newRow("empty") << ""
                               << "On  from Ann <a@x>  Hello";
    }
    void headerLines() {
        QFETCH(QString, date);
        QFETCH(QString, line);
        QCOMPARE(CheckCycle::HeaderLine({date, QStringLiteral("Ann <a@x>"), QStringLiteral("Hello")}), line);
    }

    // Headers are requested unless both options are on; AgentOnlyText=1 leaves the spoken list
    // empty, and OnlyMsgCount=1 leaves the hint empty.
    void hintAndSpokenLines_data() {
        QTest::addColumn<bool>("agentOnlyText");
        QTest::addColumn<bool>("onlyMsgCount");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<QString>("hint");
        const QString a1 = QStringLiteral("On 1 Jan  from x  s1");
        const QString b1 = QStringLiteral("On 2 Jan  from y  s2");
        const QString b2 = QStringLiteral("On 3 Jan  from z  s3");
        const QString headA = QStringLiteral("You Have 1 msg. in your a account.");
        const QString headB = QStringLiteral("You Have 3 msg. in your b account.");
        // Account b's listing stopped at its cap.
        const QString capB = QStringLiteral("1 more messages were not listed (a listing stops at 2).");
        // With both options on only counts are fetched, so nothing is spoken or hinted.
        QTest::newRow("both on: counts only") << true << true << false << QStringList() << QString();
        // Each hint line is followed by "\r\r"; account "empty" has 0 messages and adds no line,
        // not even a heading.
        QTest::newRow("both off: every line spoken and hinted")
            << false << false << true << QStringList{headA, a1, headB, b1, b2, capB}
            << QString(headA + "\r\r" + a1 + "\r\r" + headB + "\r\r" + b1 + "\r\r" + b2 + "\r\r" + capB + "\r\r");
        // With AgentOnlyText alone the hint keeps only the last account's message lines and its
        // note, without the heading.
        QTest::newRow("only text, hint on: last account's lines")
            << true << false << true << QStringList() << QString(b1 + "\r\r" + b2 + "\r\r" + capB + "\r\r");
        QTest::newRow("all spoken, hint off")
            << false << true << true << QStringList{headA, a1, headB, b1, b2, capB} << QString();
    }
    void hintAndSpokenLines() {
        QFETCH(bool, agentOnlyText);
        QFETCH(bool, onlyMsgCount);
        QFETCH(bool, headers);
        QFETCH(QStringList, spoken);
        QFETCH(QString, hint);
        Rig rig(QByteArray("[Main]\nAgentOnlyText=") + (agentOnlyText ? "1" : "0") + "\nOnlyMsgCount=" +
                (onlyMsgCount ? "1" : "0") + "\n[Accounts]\nAccount1=" + record(QStringLiteral("a")) +
                "\nAccount2=" + record(QStringLiteral("empty")) + "\nAccount3=" + record(QStringLiteral("b")) + "\n");
        // Text from the previous check is cleared as soon as a new one starts.
        rig.host.hint = QStringLiteral("left from the last check");
        QVERIFY(rig.cycle->CheckMyMail());
        QCOMPARE(rig.host.hint, QString());
        QCOMPARE(rig.runner.started.first().first().Headers, headers);
        // The offsets in these dates ("-0100", "+0000") are cut in the expected lines, as
        // HeaderLine does.
        MailboxReport b = loggedIn(3, {{"2 Jan -0100", "y", "s2"}, {"3 Jan +0000", "z", "s3"}});
        // The NotListed note ends up as the account's last line wherever its lines appear.
        b.NotListed = QStringLiteral("1 more messages were not listed (a listing stops at 2).");
        rig.runner.finish({loggedIn(1, {{"1 Jan +0100", "x", "s1"}}), loggedIn(0), b});
        QCOMPARE(rig.state.AgentMsgList, spoken);
        QCOMPARE(rig.host.hint, hint);
    }

    void overdueCheck_data() {
        QTest::addColumn<bool>("answersInGrace");
        QTest::newRow("the worker never answers: given up") << false;
        QTest::newRow("the worker answers after the cancel") << true;
    }
    // Two accounts with a one-second time-out: the check may take two seconds and the margin, then it is
    // canceled; what the worker has not answered a moment later counts as stopped.
    void overdueCheck() {
        QFETCH(bool, answersInGrace);
        QByteArray ini =
            "[Accounts]\nAccount1=" + record(QStringLiteral("a")) + "\nAccount2=" + record(QStringLiteral("b")) + "\n";
        // Sets the time-out field of both records to 1 second.
        ini.replace("|30|", "|1|");
        Rig rig(ini);
        // One second per account plus this one-second margin gives a three-second deadline, so no
        // cancel after the first second and exactly one within ten.
        rig.cycle->DeadlineMargin = std::chrono::milliseconds(1000);
        // A 100 ms grace makes the cycle give up before anyone answers; 60 s leaves time for the
        // answer below.
        rig.cycle->CancelGrace = std::chrono::milliseconds(answersInGrace ? 60000 : 100);
        QVERIFY(rig.cycle->CheckMyMail());
        QTest::qWait(1000);
        QCOMPARE(rig.runner.cancels, 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.runner.cancels, 1, 10000);
        const QString stopped = QStringLiteral(": the check took too long and was stopped");
        if (answersInGrace) {
            MailboxReport canceled;
            canceled.Canceled = true;
            rig.runner.finish({loggedIn(2), canceled});
            // The canceled account is listed as stopped, while the 2 messages of "a" are still
            // counted and notified.
            QCOMPARE(rig.host.failures, QStringList{"b" + stopped});
            QCOMPARE(rig.host.notified, QList<std::int32_t>{2});
        } else {
            // After the grace the cycle ends the check itself and lists both accounts as stopped.
            QTRY_VERIFY_WITH_TIMEOUT(!rig.state.Checking, 5000);
            QCOMPARE(rig.host.failures, (QStringList{"a" + stopped, "b" + stopped}));
            // The worker's late answer is dropped.
            rig.runner.finish({loggedIn(3), loggedIn(4)});
            QVERIFY(rig.host.notified.isEmpty());
        }
        QVERIFY(!rig.state.Checking);
        QVERIFY(rig.host.itemsEnabled);
        QVERIFY(rig.host.timerRunning);
        // A finished check leaves no deadline behind.
        QTest::qWait(300);
        QCOMPARE(rig.runner.cancels, 1);
    }

    void concurrentRunnerCancel_data() {
        QTest::addColumn<bool>("byGoing");
        QTest::newRow("Cancel") << false;
        QTest::newRow("the runner goes") << true;
    }
    // A session that only a cancel ends: the cancel reaches it on the worker, and the accounts after it are
    // skipped without a session.
    void concurrentRunnerCancel() {
        QFETCH(bool, byGoing);
        // Blocks in Check until the cancel hook runs, so only a cancel can end the session.
        class Checker : public MailboxChecker {
        public:
            std::atomic<int> calls{0};
            std::atomic<bool> waiting{false};
            MailboxReport Check(const MailboxRequest&, CheckCancel& cancel) override {
                ++calls;
                std::mutex lock;
                std::condition_variable woken;
                bool stopped = false;
                // The hook sets the flag under the same mutex the wait uses, so a cancel that
                // arrives before the wait begins is not lost; the wait's predicate rechecks it.
                CheckCancel::Hook hook(cancel, [&] {
                    std::lock_guard guard(lock);
                    stopped = true;
                    woken.notify_all();
                });
                waiting = true;
                std::unique_lock guard(lock);
                woken.wait(guard, [&] { return stopped; });
                MailboxReport report;
                report.Canceled = true;
                return report;
            }
        } checker;
        auto runner = MakeConcurrentCheckRunner(checker);
        QList<int> startedOn;
        QList<MailboxReport> reports;
        runner->Start(
            QList<MailboxRequest>(3), [&](int i) { startedOn.append(i); },
            [&](QList<MailboxReport> r) { reports = r; });
        QTRY_VERIFY(checker.waiting);
        if (byGoing) {
            // Destroying the runner while the session waits must end it without starting the other
            // two accounts.
            runner.reset();
            QCOMPARE(checker.calls.load(), 1);
            return;
        }
        runner->Cancel();
        QTRY_COMPARE(reports.size(), 3);
        QCOMPARE(checker.calls.load(), 1);
        // Only index 0 was started; the two after it get canceled reports without a session.
        QCOMPARE(startedOn, QList<int>{0});
        for (const MailboxReport& report : std::as_const(reports))
            QVERIFY(report.Canceled && !report.LoggedIn);
    }

    void concurrentRunnerKeepsOrderAndSurvivesThrows() {
        class Checker : public MailboxChecker {
        public:
            // Captured when the checker is built on the main thread, to compare with the thread
            // Check runs on.
            QThread* mainThread = QThread::currentThread();
            std::atomic<bool> offMain{true};
            MailboxReport Check(const MailboxRequest& request, CheckCancel&) override {
                if (QThread::currentThread() == mainThread)
                    offMain = false;
                if (request.AccountName == u"throws")
                    throw std::runtime_error("connection reset");
                // The count is taken from the port so the three reports can be told apart.
                return loggedIn(request.Account.PopPort.toInt());
            }
        } checker;
        auto runner = MakeConcurrentCheckRunner(checker);
        QList<MailboxRequest> requests(3);
        requests[0].Account.PopPort = QStringLiteral("1");
        requests[1].AccountName = QStringLiteral("throws");
        requests[2].Account.PopPort = QStringLiteral("3");
        QList<int> startedOn;
        QList<MailboxReport> reports;
        bool doneOnMain = false;
        runner->Start(
            requests, [&](int i) { startedOn.append(i); },
            [&](QList<MailboxReport> r) {
                doneOnMain = QThread::currentThread() == checker.mainThread;
                reports = r;
            });
        // Done never runs inside Start; it arrives later, on the main thread, as doneOnMain
        // confirms.
        QVERIFY(reports.isEmpty()); // never from inside Start
        QTRY_COMPARE(reports.size(), 3);
        QVERIFY(doneOnMain);
        QVERIFY(checker.offMain);
        QCOMPARE(startedOn, (QList<int>{0, 1, 2}));
        QCOMPARE(reports[0].Count, 1);
        QVERIFY(!reports[1].LoggedIn);
        // An exception's text becomes that account's Error, and the accounts after it are still
        // checked.
        QCOMPARE(reports[1].Error, QStringLiteral("connection reset"));
        QCOMPARE(reports[2].Count, 3);
    }
};

QTEST_MAIN(TestCheckCycle)
#include "tst_checkcycle.moc"
