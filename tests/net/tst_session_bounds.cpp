// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile or broken server meets: endless answers, dripping answers, counts no mailbox has, a greeting
// from something else. Each ends the session within TimeOut + 1 s and with little memory.
#include "FakeServer.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using S = FakeServer;

namespace {

// Budget allows TimeOut plus one second, so every bounded case below must end within 2000 ms of
// its Budget being made.
constexpr int TimeOut = 1000;

// The process's peak resident memory in KiB.
qint64 PeakKiB() {
    // Returns -1 where /proc/self/status can't be opened or has no VmHWM line, and Budget treats
    // -1 as an overrun.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // A line such as "VmHWM:    5120 kB" becomes "    5120 kB" after mid(6), then "5120
            // kB" once trimmed, and its first word "5120" is the value in KiB.
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Time and the rise of the peak memory from its start; empty when both stayed within bounds.
class Budget {
public:
    // The baseline is taken when the Budget is made, so it must be made just before the part being
    // measured. VmHWM is a high-water mark, so a rise shows only when the run pushes the peak past
    // where it already was.
    Budget() : FPeak(PeakKiB()) { FClock.start(); }
    QString Overrun() const {
        const qint64 rise = PeakKiB() - FPeak;
        qInfo("%lld ms, peak memory up %lld KiB", qint64(FClock.elapsed()), rise);
        // A missing baseline or a rise over 100 * 1024 KiB (100 MiB) fails first. The time check
        // runs only when memory passed, so at most one reason is returned.
        if (FPeak < 0 || rise > 100 * 1024) {
            return QStringLiteral("peak memory rose by %1 KiB").arg(rise);
        }
        // For example, 2150 ms elapsed exceeds 1000 + 1000 and gives "took 2150 ms".
        return FClock.elapsed() > TimeOut + 1000 ? QStringLiteral("took %1 ms").arg(FClock.elapsed()) : QString();
    }

private:
    qint64 FPeak;
    QElapsedTimer FClock;
};

// For example, "X-CAPABILITY\r\n" (14 bytes) times 1000 gives 14,000 bytes.
QByteArray Repeated(const QByteArray& line, int times) {
    QByteArray text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

// Greeting, CAPA refused (so no pipelining), USER and PASS.
QList<S::Step> LoggedIn(const QList<S::Step>& rest) {
    // The -ERR to CAPA leaves the client without PIPELINING, so it sends one command at a time.
    return QList<S::Step>{S::Send("+OK ready\r\n"), S::Expect("CAPA"),   S::Send("-ERR\r\n"), S::Expect("USER u"),
                          S::Send("+OK\r\n"),       S::Expect("PASS p"), S::Send("+OK\r\n")} +
           rest;
}

// Works for any client type with Host, Port, TimeOut, OnError and Connect. The list sits behind a
// shared pointer so the handler stays valid after return, but the returned copy holds only what
// Connect reported.
template <class Client>
QList<int> Collect(Client& client, const FakeServer& server) {
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = server.PortText();
    client.TimeOut = TimeOut;
    auto errors = std::make_shared<QList<int>>();
    client.OnError = [errors](QObject*, int code, const QString&) {
        *errors << code;
    };
    client.Connect();
    return *errors;
}

// Connect's errors are copied first. OnError is then swapped to append straight to the caller's
// list, so errors from Login and later calls land there. That list must outlive every call that
// can still report.
bool LogIn(TQelPOP& pop, const FakeServer& server, QList<int>& errors) {
    pop.UserId = QStringLiteral("u");
    pop.UserPasswd = QStringLiteral("p");
    // The scripted server has no TLS.
    pop.AllowPlainLogin = true;
    errors = Collect(pop, server);
    pop.OnError = [&errors](QObject*, int code, const QString&) {
        errors << code;
    };
    // Login is attempted only when Connect did not fail.
    return !pop.Failed && pop.Login();
}

} // namespace

class TestSessionBounds : public QObject {
    Q_OBJECT

private slots:
    // Endless answers before the login: they come before TLS, so anyone on the path could send them.
    void endlessAnswerBeforeLogin_data() {
        QTest::addColumn<bool>("smtp");
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("flood");
        // 64 KiB with no line end: a single line that never finishes.
        const QByteArray endlessLine(64 * 1024, 'a');
        QTest::newRow("CAPA lines") << false << QByteArray("+OK\r\n") << Repeated("X-CAPABILITY\r\n", 1000);
        QTest::newRow("CAPA line without end") << false << QByteArray("+OK\r\n") << endlessLine;
        QTest::newRow("greeting line without end") << false << QByteArray() << endlessLine;
        QTest::newRow("EHLO lines") << true << QByteArray() << Repeated("250-X-KEYWORD\r\n", 1000);
        QTest::newRow("EHLO line without end") << true << QByteArray() << endlessLine;
    }
    void endlessAnswerBeforeLogin() {
        QFETCH(bool, smtp);
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, flood);
        // Three scripts. For SMTP, the EHLO answer never ends. With no opening, the greeting line
        // itself never ends. Otherwise CAPA is accepted and then its listing never ends.
        QList<S::Step> script;
        if (smtp) {
            script = {S::Send("220 fake\r\n"), S::Expect("EHLO "), S::Flood(flood)};
        } else if (opening.isEmpty()) {
            script = {S::Send("+OK "), S::Flood(flood)};
        } else {
            script = {S::Send("+OK ready\r\n"), S::Expect("CAPA"), S::Send(opening), S::Flood(flood)};
        }
        FakeServer server(script);
        // Made after the server so that only the client's work is measured.
        Budget budget;
        TQelPOP pop;
        TQelSMTP smtpClient;
        // Both clients exist for every row, but only the one the row names connects.
        const QList<int> errors = smtp ? Collect(smtpClient, server) : Collect(pop, server);
        const QString overrun = budget.Overrun();
        QVERIFY2(overrun.isEmpty(), qPrintable(overrun));
        // Exactly one error, SocketLimitExceeded; neither a timeout nor a second report follows.
        QCOMPARE(errors, QList<int>{net::SocketLimitExceeded});
        QVERIFY(smtp ? smtpClient.Failed : pop.Failed);
        QVERIFY(!(smtp ? smtpClient.Connected : pop.Connected));
        QVERIFY(server.ClientGaveUp());
    }

    // A message that goes on past the size LIST gave, or past the cap when LIST gave none.
    void endlessMessage_data() {
        QTest::addColumn<QByteArray>("listReply");
        QTest::addColumn<QByteArray>("flood");
        // Each line is 23 bytes, so 2000 of them make 46,000 bytes, far past the 1000 that LIST
        // announced.
        QTest::newRow("lines past LIST") << QByteArray("+OK 1 1000\r\n") << Repeated("a line of the message\r\n", 2000);
        QTest::newRow("a line without end") << QByteArray("+OK 1 1000\r\n") << QByteArray(64 * 1024, 'x');
        // The -ERR to LIST leaves no size, so only MaxMessageBytes can stop the read.
        QTest::newRow("no size, past the cap") << QByteArray("-ERR\r\n") << Repeated("a line of the message\r\n", 2000);
    }
    void endlessMessage() {
        QFETCH(QByteArray, listReply);
        QFETCH(QByteArray, flood);
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send(listReply), S::Expect("RETR 1"),
                                    S::Send("+OK\r\nSubject: endless\r\n\r\n"), S::Flood(flood)}));
        TQelPOP pop;
        // 8 << 20 = 8,388,608 bytes.
        pop.MaxMessageBytes = 8 << 20;
        QList<int> errors;
        QVERIFY(LogIn(pop, server, errors));
        // Started after the login so that only the Retrieve is timed.
        Budget budget;
        TQelMsg msg;
        QVERIFY_THROWS_EXCEPTION(net::ESocketError, pop.Retrieve(1, msg));
        const QString overrun = budget.Overrun();
        QVERIFY2(overrun.isEmpty(), qPrintable(overrun));
        QCOMPARE(errors, QList<int>{net::SocketLimitExceeded});
        QVERIFY(!pop.Connected);
        QVERIFY(server.ClientGaveUp());
    }

    // One byte every 100 ms never trips the wait for the next byte; the answer's deadline ends it.
    void drippingAnswer_data() {
        QTest::addColumn<bool>("smtp");
        QTest::addColumn<int>("at");
        // The at column picks the stage that drips: 0 the greeting, 1 the CAPA listing, 2 the TOP
        // answer after login.
        QTest::newRow("POP3 greeting") << false << 0;
        QTest::newRow("POP3 CAPA") << false << 1;
        QTest::newRow("POP3 TOP") << false << 2;
        QTest::newRow("SMTP greeting of 220- lines") << true << 0;
        QTest::newRow("SMTP EHLO") << true << 1;
    }
    void drippingAnswer() {
        QFETCH(bool, smtp);
        QFETCH(int, at);
        QList<S::Step> script;
        if (smtp) {
            script = at == 0 ? QList<S::Step>{S::Drip("220-slow\r\n", 100)}
                             : QList<S::Step>{S::Send("220 fake\r\n"), S::Expect("EHLO "), S::Drip("250-X\r\n", 100)};
        } else if (at == 0) {
            // "+OK" without a line end, then " slowly" one byte at a time, so the greeting line
            // never completes.
            script = {S::Send("+OK"), S::Drip(" slowly", 100)};
        } else if (at == 1) {
            script = {S::Send("+OK ready\r\n"), S::Expect("CAPA"), S::Send("+OK\r\n"), S::Drip("X-CAP\r\n", 100)};
        } else {
            script = LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 100\r\n"), S::Expect("TOP 1 0"), S::Send("+OK\r\n"),
                               S::Drip("X-Header: drip\r\n", 100)});
        }
        FakeServer server(script);
        TQelPOP pop;
        TQelSMTP smtpClient;
        QList<int> errors;
        Budget budget;
        if (smtp) {
            errors = Collect(smtpClient, server);
        } else if (at < 2) {
            errors = Collect(pop, server);
        } else {
            QVERIFY(LogIn(pop, server, errors));
            // Reset after login, so both the clock and the memory baseline cover only
            // RetrieveHeader.
            budget = Budget();
            TQelMsg msg;
            QVERIFY_THROWS_EXCEPTION(net::ESocketError, pop.RetrieveHeader(1, msg));
        }
        const QString overrun = budget.Overrun();
        QVERIFY2(overrun.isEmpty(), qPrintable(overrun));
        // The overall answer deadline, not the per-byte wait, is what ends the exchange, and it is
        // reported once.
        QCOMPARE(errors, QList<int>{net::SocketTimedOut});
        QVERIFY(!(smtp ? smtpClient.Connected : pop.Connected));
    }

    // RFC 1939 greets with "+OK": anything else is no POP3 server, and hears nothing of the login.
    void greetingThatIsNoPop3() {
        // The script only sends this line and expects nothing back.
        FakeServer server({S::Send("HELLO I AM NOT POP\r\n")});
        TQelPOP pop;
        pop.UserId = QStringLiteral("u");
        const QList<int> errors = Collect(pop, server);
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        QVERIFY(errors.isEmpty());
        // Shown whole, not cut after four characters as a status word.
        QCOMPARE(pop.ReplyStatus, QString());
        QCOMPARE(pop.ReplyText, QStringLiteral("HELLO I AM NOT POP"));
        // Login after a failed connect throws rather than sending USER.
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, pop.Login());
        // The server received no bytes at all, so no credentials left the client.
        QCOMPARE(server.Received(), QByteArrayList());
    }

    // A count no int holds is an error, not 0.
    void statCountTooLarge_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("2^40") << QByteArray("+OK 1099511627776 0\r\n");
        // Cut to 32 bits, 4294967297 would wrap to 1, a plausible count; the row checks that it is
        // refused instead.
        QTest::newRow("2^32 + 1") << QByteArray("+OK 4294967297 0\r\n");
        // Too large even for 64 bits.
        QTest::newRow("more than 64 bits") << QByteArray("+OK 123456789012345678901234567890 0\r\n");
    }
    void statCountTooLarge() {
        QFETCH(QByteArray, reply);
        FakeServer server(LoggedIn({S::Expect("STAT"), S::Send(reply)}));
        TQelPOP pop;
        QList<int> errors;
        QVERIFY(LogIn(pop, server, errors));
        // The oversized count reports ErrStatOrUidl, marks the session failed, drops it, and
        // leaves MessageCount at 0.
        pop.CountMessages();
        QCOMPARE(errors, QList<int>{TQelPOP::ErrStatOrUidl});
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        QCOMPARE(pop.MessageCount, 0);
        QCOMPARE(server.Failure(), QString());
    }

    // A count that fits is reported whole; the listing walks up to its cap and says how many it left out.
    void listingStopsAtTheCap() {
        // STAT gives INT_MAX (2147483647). LAST is refused, and only messages 1 and 2 are listed
        // because MaxListCount is 2; any further command would break the script.
        FakeServer server(LoggedIn({S::Expect("STAT"), S::Send("+OK 2147483647 0\r\n"), S::Expect("LAST"),
                                    S::Send("-ERR\r\n"), S::Expect("LIST 1"), S::Send("+OK 1 20\r\n"),
                                    S::Expect("TOP 1 0"), S::Send("+OK\r\nSubject: 1\r\n\r\n.\r\n"),
                                    S::Expect("LIST 2"), S::Send("+OK 2 20\r\n"), S::Expect("TOP 2 0"),
                                    S::Send("+OK\r\nSubject: 2\r\n\r\n.\r\n"), S::Expect("QUIT"), S::Send("+OK\r\n")}));
        TQelPOP pop;
        pop.MaxListCount = 2;
        QList<int> errors;
        QVERIFY(LogIn(pop, server, errors));
        pop.CountMessages();
        QCOMPARE(pop.MessageCount, std::numeric_limits<int>::max());
        TQelMsgList list;
        QCOMPARE(pop.RetrieveAllHeaders(list), 2);
        QCOMPARE(list.Items(1)->Subject, QByteArray("2"));
        // 2147483647 - 2 = 2147483645 messages left out.
        QCOMPARE(pop.NotListed, std::numeric_limits<int>::max() - 2);
        QCOMPARE(NotListedText(pop.NotListed, pop.MaxListCount),
                 QStringLiteral("2147483645 more messages were not listed (a listing stops at 2)."));
        pop.Quit();
        QVERIFY(errors.isEmpty());
        QCOMPARE(server.Failure(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSessionBounds)
#include "tst_session_bounds.moc"
