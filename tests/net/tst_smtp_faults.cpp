// TQelSMTP against a scripted server: reply forms, refusals, skipped recipients, cut connections, silence.
#include "FakeServer.h"
#include "mail/QelMsg.h"
#include "mail/QelSMTP.h"

#include <QElapsedTimer>
#include <QtTest>

using S = FakeServer;

namespace {

QList<S::Step> Greeted(const QList<S::Step>& rest) {
    return QList<S::Step>{S::Send("220 fake ESMTP\r\n"), S::Expect("EHLO "), S::Send("250-fake\r\n250 8BITMIME\r\n")} +
           rest;
}

// One accepted transaction for the given recipients.
QList<S::Step> Transaction(const QByteArrayList& recipients) {
    QList<S::Step> steps{S::Expect("MAIL FROM:<alice@example.org>"), S::Send("250 ok\r\n")};
    for (const QByteArray& r : recipients) {
        steps << S::Expect("RCPT TO:<" + r + ">") << S::Send("250 ok\r\n");
    }
    steps << S::Expect("DATA") << S::Send("354 go on\r\n") << S::ExpectData() << S::Send("250 queued\r\n")
          << S::Expect("RSET") << S::Send("250 reset\r\n");
    return steps;
}

struct Session {
    TQelSMTP smtp;
    QList<int> errors;
    QStringList errorTexts;
    int afterSend = 0;
    QList<int> progress;

    explicit Session(const FakeServer& server, int timeOut = 5000) {
        smtp.Host = QStringLiteral("127.0.0.1");
        smtp.Port = server.PortText();
        smtp.TimeOut = timeOut;
        smtp.OnError = [this](QObject*, int code, const QString& msg) {
            errors << code;
            errorTexts << msg;
        };
        smtp.OnAfterSend = [this](QObject*) {
            ++afterSend;
        };
        smtp.OnSendProgress = [this](QObject*, int p) {
            progress << p;
        };
    }
};

void Fill(TQelMsg& msg) {
    msg.From = "alice@example.org";
    msg.SendTo = "bob@example.org";
    msg.Subject = "Test";
    msg.Text = {"First line", ".", "..two", ".leading", "Last line"};
}

int CountStarting(const QByteArrayList& lines, const QByteArray& prefix) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(prefix); }));
}

QByteArrayList DataOf(const QByteArrayList& received) {
    QByteArrayList data;
    bool in = false;
    for (const QByteArray& line : received) {
        if (line.startsWith("DATA")) {
            in = true;
            continue;
        }
        if (in) {
            data << line;
            if (line == ".\r\n") {
                break;
            }
        }
    }
    return data;
}

} // namespace

class TestSmtpFaults : public QObject {
    Q_OBJECT

private slots:
    // Multi-line greeting, EHLO refused so HELO follows, bare-code replies, dot-stuffed data, no extra line.
    void heloFallbackAndDotStuffing() {
        FakeServer server(QList<S::Step>{S::Send("220-fake server\r\n220-still greeting\r\n220 ready\r\n"),
                                         S::Expect("EHLO "), S::Send("502 5.5.1 no\r\n"), S::Expect("HELO "),
                                         S::Send("250\r\n")} +
                          Transaction({"bob@example.org"}) + QList<S::Step>{S::Expect("QUIT"), S::Send("221 bye\r\n")});
        Session s(server);
        s.smtp.Connect();
        QVERIFY(!s.smtp.Failed);
        TQelMsg msg;
        Fill(msg);
        QVERIFY(s.smtp.Send(msg));
        QCOMPARE(s.afterSend, 1);
        QCOMPARE(s.progress.last(), 100);
        s.smtp.Quit();
        QVERIFY(!s.smtp.Connected);
        QCOMPARE(server.Failure(), QString());
        const QByteArrayList data = DataOf(server.Received());
        const qsizetype body = data.indexOf("\r\n") + 1;
        QCOMPARE(data.mid(body),
                 (QByteArrayList{"First line\r\n", "..\r\n", "...two\r\n", "..leading\r\n", "Last line\r\n", ".\r\n"}));
        QVERIFY(s.errors.isEmpty());
    }

    void refusedRecipientFailsTheSend() {
        FakeServer server(Greeted({S::Expect("MAIL FROM:<alice@example.org>"), S::Send("250 ok\r\n"),
                                   S::Expect("RCPT TO:<bob@example.org>"), S::Send("550 5.1.1 no such user\r\n")}));
        Session s(server);
        s.smtp.Connect();
        QVERIFY(!s.smtp.Failed);
        TQelMsg msg;
        Fill(msg);
        msg.CC = "carol@example.org";
        QVERIFY(!s.smtp.Send(msg));
        QCOMPARE(s.afterSend, 0);
        QCOMPARE(s.errors, QList<int>{550});
        QCOMPARE(s.errorTexts, QStringList{QStringLiteral("5.1.1 no such user")});
        QVERIFY(s.smtp.Failed);
        QVERIFY(!s.smtp.Connected);
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(CountStarting(server.Received(), "MAIL FROM"), 1);
    }

    // One transaction per list, each ended by RSET; empty entries give no "RCPT TO:<>".
    void oneTransactionPerListAndEmptyEntriesSkipped() {
        FakeServer server(Greeted(Transaction({"bob@example.org"}) + Transaction({"carol@example.org"}) +
                                  Transaction({"dave@example.org", "erin@example.org"}) +
                                  QList<S::Step>{S::Expect("QUIT"), S::Send("221 bye\r\n")}));
        Session s(server);
        s.smtp.Connect();
        TQelMsg msg;
        Fill(msg);
        msg.SendTo = "Bob <bob@example.org>,";
        msg.CC = ",carol@example.org, ";
        msg.BCC = "dave@example.org,,\"Erin, E.\" <erin@example.org>";
        QVERIFY(s.smtp.Send(msg));
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
        const QByteArrayList received = server.Received();
        QCOMPARE(CountStarting(received, "RSET"), 3);
        QVERIFY(CountStarting(received, "RCPT TO:<>") == 0);
        QVERIFY(!DataOf(received).join().contains("dave@example.org"));
        QVERIFY(s.errors.isEmpty());
    }

    void connectionCutAfterData() {
        FakeServer server(
            Greeted({S::Expect("MAIL FROM"), S::Send("250 ok\r\n"), S::Expect("RCPT TO"), S::Send("250 ok\r\n"),
                     S::Expect("DATA"), S::Send("354 go\r\n"), S::ExpectData(), S::Send("25"), S::Close()}));
        Session s(server);
        s.smtp.Connect();
        TQelMsg msg;
        Fill(msg);
        QVERIFY_THROWS_EXCEPTION(net::ESocketError, s.smtp.Send(msg));
        QCOMPARE(s.errors, QList<int>{net::SocketClosed});
        QCOMPARE(s.afterSend, 0);
        QVERIFY(!s.smtp.Connected);
    }

    void silentServerTimesOut() {
        FakeServer server({S::Send("220 fake\r\n"), S::Expect("EHLO"), S::Pause(1500)});
        Session s(server, 300);
        QElapsedTimer clock;
        clock.start();
        s.smtp.Connect();
        QVERIFY(clock.elapsed() < 1400);
        QVERIFY(s.smtp.Failed);
        QVERIFY(!s.smtp.Connected);
        QCOMPARE(s.errors, QList<int>{net::SocketTimedOut});
    }

    void badGreetingIsAnError() {
        FakeServer server({S::Send("554 go away\r\n")});
        Session s(server);
        s.smtp.Connect();
        QVERIFY(s.smtp.Failed);
        QCOMPARE(s.errors, QList<int>{554});
        QVERIFY(!s.smtp.Connected);
    }

    // STARTTLS offered and then refused: the session ends rather than going on in clear text.
    void refusedStartTlsEndsTheSession() {
        FakeServer server({S::Send("220 fake\r\n"), S::Expect("EHLO"),
                           S::Send("250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"), S::Expect("STARTTLS"),
                           S::Send("454 TLS not available\r\n")});
        Session s(server);
        s.smtp.UserId = QStringLiteral("alice");
        s.smtp.UserPasswd = QStringLiteral("pw");
        s.smtp.Connect();
        QVERIFY(s.smtp.Failed);
        QVERIFY(!s.smtp.Connected);
        QCOMPARE(s.errors, QList<int>{net::SocketTlsFailed});
        QCOMPARE(server.Failure(), QString());
        QVERIFY(CountStarting(server.Received(), "AUTH") == 0);
    }

    // AUTH offered on a clear connection without STARTTLS: the password is not sent.
    void noAuthWithoutTls() {
        FakeServer server({S::Send("220 fake\r\n"), S::Expect("EHLO"), S::Send("250-fake\r\n250 AUTH PLAIN LOGIN\r\n"),
                           S::Expect("QUIT"), S::Send("221 bye\r\n")});
        Session s(server);
        s.smtp.UserId = QStringLiteral("alice");
        s.smtp.UserPasswd = QStringLiteral("pw");
        s.smtp.Connect();
        QVERIFY(!s.smtp.Failed);
        QVERIFY(!s.smtp.Authenticated);
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
    }

    void wrongStateAndMissingFields() {
        TQelSMTP smtp;
        TQelMsg msg;
        Fill(msg);
        try {
            smtp.Send(msg);
            QFAIL("no exception");
        } catch (const net::EInvalidOperation& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Not connected."));
        }
        FakeServer server(Greeted({S::Expect("QUIT"), S::Send("221 bye\r\n")}));
        Session s(server);
        s.smtp.Connect();
        msg.From.clear();
        try {
            s.smtp.Send(msg);
            QFAIL("no exception");
        } catch (const net::EInvalidOperation& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("\"From\" field not specified."));
        }
        Fill(msg);
        msg.SendTo = " , ";
        try {
            s.smtp.Send(msg);
            QFAIL("no exception");
        } catch (const net::EInvalidOperation& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("\"SendTo\" field not specified."));
        }
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSmtpFaults)
#include "tst_smtp_faults.moc"
