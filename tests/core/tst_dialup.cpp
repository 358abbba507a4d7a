// SPDX-License-Identifier: GPL-3.0-or-later
// Dial-up auto-connect with a fake line: attempts and their labels, retries, give-up, status texts, hang-up rules.
#include "core/DialUp.h"
#include "platform/FakeDialer.h"

#include <QDate>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace core;

class TestDialUp : public QObject {
    Q_OBJECT
    MainState state;
    platform::FakeDialer line;
    std::unique_ptr<DialUp> dial;
    QStringList ipDate;
    QStringList textDns;

    // Formats today's date in the system locale with the same pattern the IP/date label is
    // expected to show once an attempt has ended.
    static QString today() {
        return QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMM d, yyyy"));
    }
    // One tick of the main window while dialling, then the time Timer2 needs.
    void tickAndWait() {
        // TickWhileDialling must report true here, since it stands for the main window's tick
        // while a retry is pending. Without that tick the pending retry is never started.
        QVERIFY(dial->TickWhileDialling());
        // Waits up to 2 s for Timer2 to stop. The tests take that as the sign that the delayed
        // attempt has been made.
        QTRY_VERIFY_WITH_TIMEOUT(!dial->Timer2->isActive(), 2000);
    }
    // Same wait without a tick. It is used for the first attempt, which StartAutomaticDial
    // schedules by itself.
    void waitForAttempt() { QTRY_VERIFY_WITH_TIMEOUT(!dial->Timer2->isActive(), 2000); }

private slots:
    // Runs before every test and every data row. It rebuilds state, the fake line's counters and a
    // new DialUp, so no attempt count, dialled entry or hang-up carries over between tests.
    void init() {
        state = MainState();
        // Both start at 300 so a start is seen as a drop to 298 and a finished dial as 0.
        state.IntervalTicks = 300;
        state.Countdown = 300;
        // The entry to dial. It is the second of the two phonebook entries, so the dialler must
        // find it by name, not take the first.
        state.POPRasEntry = QStringLiteral("Mobile");
        // One attempt by default; tests that need retries raise it before starting.
        state.POPRasRetry = 1;
        state.POPRasDis = true;
        state.LocalAddress = QStringLiteral("192.0.2.7");
        // A phonebook with the entry present and a line that is neither busy nor up. TimeOut stays
        // at 90 here; the never-ending-dial test lowers it to 1.
        line.Entries = {QStringLiteral("Office LAN"), QStringLiteral("Mobile")};
        line.Dialled.clear();
        line.HangUps = 0;
        line.Busy = line.Up = false;
        line.TimeOut = 90;
        // Reassigning the unique_ptr destroys the previous DialUp, and with it the connections
        // made to it in the last run.
        dial = std::make_unique<DialUp>(state, line);
        // Timer2 delays each attempt. 5 ms keeps the waits short while still going through the
        // event loop.
        dial->Timer2->setInterval(5);
        ipDate.clear();
        textDns.clear();
        // Record every label text in order, so tests can check the latest with last() or the whole
        // history.
        connect(dial.get(), &DialUp::IPDateChanged, this, [this](const QString& t) { ipDate << t; });
        connect(dial.get(), &DialUp::TextDNSChanged, this, [this](const QString& t) { textDns << t; });
    }

    void everyAttemptFails_data() {
        QTest::addColumn<int>("retries");
        QTest::newRow("one attempt") << 1;
        QTest::newRow("three attempts") << 3;
    }
    // For each attempt this checks the label "Mobile:Try N" while dialling. After Fail it checks
    // that the labels go back to today's date and the local address and that ZanSelfConnect is
    // cleared. With 3 retries Dialled ends as Mobile three times; after the last failure nothing
    // is pending, Countdown is 0 and a tick reports false.
    void everyAttemptFails() {
        QFETCH(int, retries);
        state.POPRasRetry = retries;
        dial->StartAutomaticDial();
        // StartAutomaticDial lowers the countdown at once (300 to 298), sets ZanSelfConnect and
        // arms Timer2 for the first attempt.
        QCOMPARE(state.Countdown, 298);
        QVERIFY(state.ZanSelfConnect);
        QVERIFY(dial->Timer2->isActive());
        QStringList expected;
        for (int attempt = 1; attempt <= retries; ++attempt) {
            if (attempt > 1) {
                // From the second attempt on, the previous failure has left a retry pending with
                // InAsyncNow still set. Only the tick below starts it.
                QVERIFY(state.RetryPending);
                QVERIFY(state.InAsyncNow);
                tickAndWait();
            } else {
                waitForAttempt();
            }
            QVERIFY(state.InAsyncNow);
            QVERIFY(!state.RetryPending);
            QCOMPARE(ipDate.last(), QStringLiteral("Mobile:Try %1").arg(attempt));
            line.Fail(QStringLiteral("Modem not responding"));
            // Each failure clears ZanSelfConnect, even when a retry follows.
            QVERIFY(!state.ZanSelfConnect);
            QCOMPARE(ipDate.last(), today());
            QCOMPARE(textDns.last(), QStringLiteral("192.0.2.7"));
            expected << QStringLiteral("Mobile");
        }
        QCOMPARE(line.Dialled, expected);
        QVERIFY(!state.RetryPending);
        QVERIFY(!state.InAsyncNow);
        QCOMPARE(state.Countdown, 0);
        QVERIFY(!dial->TickWhileDialling());
    }

    // A retry that brings the line up is not hung up by AfterCheck, although POPRasDis is on from
    // init. The first failure has already cleared ZanSelfConnect.
    void lineUpOnTheSecondTryIsLeftUp() {
        state.POPRasRetry = 3;
        dial->StartAutomaticDial();
        waitForAttempt();
        line.Fail(QStringLiteral("Busy"));
        tickAndWait();
        QCOMPARE(ipDate.last(), QStringLiteral("Mobile:Try 2"));
        line.Succeed();
        state.InAsyncNow = false; // what the probe does when it sees the address
        dial->AfterCheck();
        QCOMPARE(line.HangUps, 0);
    }

    void hangUpRules_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<int>("afterCheck");
        QTest::addColumn<int>("atShutdown");
        // Only an automatic dial with disconnect on is hung up by AfterCheck, once. A menu dial
        // stays up even with disconnect on. AtShutdown adds no hang-up in any row once AfterCheck
        // has run.
        QTest::newRow("automatic, disconnect on") << false << true << 1 << 0;
        QTest::newRow("automatic, disconnect off") << false << false << 0 << 0;
        QTest::newRow("from the menu") << true << true << 0 << 0;
    }
    void hangUpRules() {
        QFETCH(bool, fromMenu);
        QFETCH(bool, disconnect);
        QFETCH(int, afterCheck);
        QFETCH(int, atShutdown);
        state.POPRasDis = disconnect;
        // Both entry points end in the same single dial of the entry, checked next.
        fromMenu ? dial->ConnectFromMenu() : dial->StartAutomaticDial();
        waitForAttempt();
        QCOMPARE(line.Dialled, QStringList{"Mobile"});
        line.Succeed();
        state.InAsyncNow = false;
        dial->AfterCheck();
        QCOMPARE(line.HangUps, afterCheck);
        QVERIFY(!state.ZanSelfConnect);
        dial->AtShutdown();
        QCOMPARE(line.HangUps, afterCheck + atShutdown);
    }

    // Without AfterCheck, shutting down while the dialled line is up hangs it up once.
    void shutdownHangsUpTheLineItDialled() {
        dial->StartAutomaticDial();
        waitForAttempt();
        line.Succeed();
        dial->AtShutdown();
        QCOMPARE(line.HangUps, 1);
        // The line reported its end: the labels show the date and address again.
        QVERIFY(!state.ZanSelfConnect);
        QCOMPARE(ipDate.last(), today());
        QCOMPARE(textDns.last(), QStringLiteral("192.0.2.7"));
    }

    void statusTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        // Only the row with "password" in lower case is replaced by the fixed text. The
        // capitalised "Password accepted" passes unchanged, as does any other status.
        QTest::newRow("lower-case password") << "Verifying user name and password..."
                                             << "Authenticating..";
        QTest::newRow("capital Password") << "Password accepted"
                                          << "Password accepted";
        QTest::newRow("other") << "Dialing..."
                               << "Dialing...";
    }
    void statusTexts() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        // The status is emitted straight from the fake with no dial running. It must still produce
        // exactly one DNS label text.
        emit line.StatusChange(status);
        QCOMPARE(textDns, QStringList{shown});
    }

    // With an attempt already in progress, the menu command arms no timer and leaves DialAttempts
    // at 2.
    void menuWhileDiallingDoesNothing() {
        state.InAsyncNow = true;
        state.DialAttempts = 2;
        dial->ConnectFromMenu();
        QVERIFY(!dial->Timer2->isActive());
        QCOMPARE(state.DialAttempts, 2);
    }

    void nothingToDial_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("empty phonebook") << QStringList{} << "Mobile";
        // A name of only blanks counts as no entry, even though the phonebook holds "Mobile".
        QTest::newRow("blank entry") << QStringList{"Mobile"} << "  ";
    }
    void nothingToDial() {
        QFETCH(QStringList, entries);
        QFETCH(QString, chosen);
        line.Entries = entries;
        state.POPRasEntry = chosen;
        dial->StartAutomaticDial();
        QVERIFY(!dial->Timer2->isActive());
        QVERIFY(!state.InAsyncNow);
        // Nothing is dialled, yet the countdown still drops from 300 to 298; neither Timer2 nor
        // InAsyncNow is set.
        QCOMPARE(state.Countdown, 298);
    }

    // An entry missing from the phonebook is dialled nowhere but still counts as an attempt.
    // DialAttempts reads 2 after the first and 3 after the second, which with POPRasRetry 2 ends
    // the dial with Countdown 0.
    void entryGoneFromThePhonebookIsAFailedAttempt() {
        state.POPRasEntry = QStringLiteral("Old modem");
        state.POPRasRetry = 2;
        dial->StartAutomaticDial();
        waitForAttempt();
        QVERIFY(line.Dialled.isEmpty());
        QCOMPARE(state.DialAttempts, 2);
        QVERIFY(state.RetryPending);
        tickAndWait();
        QCOMPARE(state.DialAttempts, 3);
        QVERIFY(!state.InAsyncNow);
        QCOMPARE(state.Countdown, 0);
    }

    void dialThatNeverEndsIsAFailedAttemptAfterTimeOut() {
        line.TimeOut = 1;
        state.POPRasRetry = 2;
        dial->StartAutomaticDial();
        waitForAttempt();
        QVERIFY(state.InAsyncNow);
        QCOMPARE(line.Dialled, QStringList{"Mobile"});
        // Nothing is reported: the attempt fails a little after the dialer's own time-out, and is abandoned.
        QTRY_VERIFY_WITH_TIMEOUT(state.RetryPending, 4000);
        // The abandoned attempt hangs the line up once and puts the date back on the label before
        // the retry.
        QCOMPARE(line.HangUps, 1);
        QCOMPARE(state.DialAttempts, 2);
        QCOMPARE(ipDate.last(), today());
        tickAndWait();
        QCOMPARE(line.Dialled, (QStringList{"Mobile", "Mobile"}));
        // The second attempt also hears nothing and times out the same way, which ends the dial.
        QTRY_VERIFY_WITH_TIMEOUT(!state.InAsyncNow, 4000);
        QCOMPARE(state.Countdown, 0);
    }

    void lineUpWithoutAddressEndsTheDial() {
        dial->StartAutomaticDial();
        waitForAttempt();
        QVERIFY(state.InAsyncNow);
        line.Succeed(); // up, but the probe sees no address
        // Succeed alone, with no address seen, clears InAsyncNow. ZanSelfConnect stays set and
        // DialGuard is stopped.
        QVERIFY(!state.InAsyncNow);
        QVERIFY(!dial->TickWhileDialling());
        QVERIFY(state.ZanSelfConnect);
        QVERIFY(!dial->DialGuard->isActive());
        // The next due check finds the line still up: it is not dialled again.
        dial->StartAutomaticDial();
        QVERIFY(!dial->Timer2->isActive());
        QCOMPARE(line.Dialled, QStringList{"Mobile"});
        dial->AfterCheck();
        QCOMPARE(line.HangUps, 1);
    }

    void repeatedRequestsDoNotDelayTheAttempt() {
        dial->Timer2->setInterval(400);
        dial->ConnectMe();
        // Waits until more than 100 ms of the 400 ms interval have passed. A restart by the second
        // ConnectMe would then show as a remaining time back near 400.
        QTRY_VERIFY(dial->Timer2->remainingTime() < 300);
        dial->ConnectMe();
        QVERIFY(dial->Timer2->remainingTime() < 300);
        // Two requests give one dial.
        QTRY_COMPARE(line.Dialled.size(), 1);
    }
};

// The GUI-less main provides a QCoreApplication, whose event loop the timers and QTRY waits need.
QTEST_GUILESS_MAIN(TestDialUp)
#include "tst_dialup.moc"
