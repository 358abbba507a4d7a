// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP's login against scripted servers without TLS: refused unless allowed, then APOP, SASL PLAIN or USER/PASS.
#include "FakeServer.h"
#include "mail/QelPOP3.h"

#include <QtTest>

using S = FakeServer;

namespace {

// The example of RFC 1939: user "mrose", password "tanstaaf", and the digest the RFC gives for them.
const QByteArray StampGreeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
// The client's APOP line must end in exactly this text for the stamp greeting and the password.
const QByteArray RfcDigest = "c4c9334bac560ecc979e58001b3e22fb";
// base64 of NUL "mrose" NUL "tanstaaf" (RFC 4616, no authorization id).
const QByteArray PlainResponse = "AG1yb3NlAHRhbnN0YWFm";

// NoCapa refuses CAPA, so no SASL is offered. SaslCapa is a multi-line reply ending in a lone dot
// line that names SASL PLAIN.
const QByteArray NoCapa = "-ERR unknown command\r\n";
const QByteArray SaslCapa = "+OK\r\nTOP\r\nUSER\r\nSASL PLAIN LOGIN\r\nUIDL\r\n.\r\n";

// Error codes and their texts are kept in parallel lists. Every line reported as sent is joined
// into shown, so secrets can be searched for afterwards.
struct Login {
    TQelPOP pop;
    QList<int> errors;
    QStringList texts;
    QString shown;

    // allowPlain is passed straight to AllowPlainLogin. With false, login must stop before any
    // credential is sent.
    Login(const FakeServer& server, bool allowPlain) {
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = server.PortText();
        pop.UserId = QStringLiteral("mrose");
        pop.UserPasswd = QStringLiteral("tanstaaf");
        pop.TimeOut = 5000;
        pop.AllowPlainLogin = allowPlain;
        pop.OnError = [this](QObject*, int code, const QString& text) {
            errors << code;
            texts << text;
        };
        pop.OnSendTextToSocket = [this](QObject*, const QString& text) {
            // The texts are concatenated with nothing between them, so a single contains() check
            // covers every reported line.
            shown += text;
        };
    }
    bool Run() {
        pop.Connect();
        return !pop.Failed && pop.Login();
    }
};

// Every script begins with these three steps: the greeting, the client's CAPA, and the reply to
// it.
QList<S::Step> Opening(const QByteArray& greeting, const QByteArray& capa) {
    return {S::Send(greeting), S::Expect("CAPA"), S::Send(capa)};
}

} // namespace

class TestPop3Login : public QObject {
    Q_OBJECT

private slots:
    // Without TLS nothing of the password goes out, whatever way of logging in the server offers.
    void plainLoginRefusedUnlessAllowed_data() {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("capa");
        QTest::newRow("USER and PASS") << QByteArray("+OK ready\r\n") << NoCapa;
        QTest::newRow("APOP") << StampGreeting << NoCapa;
        QTest::newRow("SASL PLAIN") << QByteArray("+OK ready\r\n") << SaslCapa;
    }
    // The script ends after CAPA, so Received must hold only CAPA. The client closes the session
    // and reports ErrLogin with a fixed text rather than the server's words.
    void plainLoginRefusedUnlessAllowed() {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, capa);
        FakeServer server(Opening(greeting, capa));
        Login login(server, false);
        QVERIFY(!login.Run());
        QVERIFY(login.pop.Failed);
        QVERIFY(!login.pop.Connected);
        QVERIFY(!login.pop.LoggedIn);
        QCOMPARE(login.errors, QList<int>{TQelPOP::ErrLogin});
        QCOMPARE(login.texts,
                 QStringList{QStringLiteral("The server offers no encryption; the password was not sent")});
        QCOMPARE(server.Received(), QByteArrayList{"CAPA\r\n"});
        QCOMPARE(server.Failure(), QString());
    }

    // With plain login allowed: APOP when the greeting has a timestamp, else SASL PLAIN when CAPA names it,
    // else USER and PASS. The client's lines are compared whole.
    void loginMethod_data() {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("capa");
        QTest::addColumn<QList<QByteArray>>("exchange"); // what the client sends, then the server's answer
        // An APOP exchange is one line and one reply. The SASL and USER exchanges are two
        // line-and-reply pairs each.
        const QList<QByteArray> apop{"APOP mrose " + RfcDigest, "+OK maildrop has 1 message (369 octets)\r\n"};
        const QList<QByteArray> sasl{"AUTH PLAIN", "+ \r\n", PlainResponse, "+OK logged in\r\n"};
        const QList<QByteArray> user{"USER mrose", "+OK\r\n", "PASS tanstaaf", "+OK logged in\r\n"};
        QTest::newRow("APOP by the greeting's timestamp") << StampGreeting << NoCapa << apop;
        // With both a stamp and SASL PLAIN on offer, APOP is still chosen.
        QTest::newRow("APOP before SASL without TLS") << StampGreeting << SaslCapa << apop;
        QTest::newRow("SASL PLAIN") << QByteArray("+OK ready\r\n") << SaslCapa << sasl;
        // A continuation of "+" with no trailing space is also accepted before the base64
        // response.
        QTest::newRow("bare continuation") << QByteArray("+OK ready\r\n") << SaslCapa
                                           << QList<QByteArray>{"AUTH PLAIN", "+\r\n", PlainResponse, "+OK\r\n"};
        QTest::newRow("USER and PASS without CAPA") << QByteArray("+OK ready\r\n") << NoCapa << user;
        // SASL that lacks PLAIN falls back to USER and PASS.
        QTest::newRow("SASL without PLAIN")
            << QByteArray("+OK ready\r\n") << QByteArray("+OK\r\nSASL LOGIN CRAM-MD5\r\n.\r\n") << user;
        // Angle brackets without an @ are not treated as a timestamp, so APOP is not used.
        QTest::newRow("angle brackets without @") << QByteArray("+OK ready <not-a-stamp>\r\n") << NoCapa << user;
    }
    void loginMethod() {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, capa);
        QFETCH(QList<QByteArray>, exchange);
        QList<S::Step> script = Opening(greeting, capa);
        QByteArrayList expected{"CAPA\r\n"};
        // Even entries are the client's lines and odd entries the server's replies. expected
        // mirrors each client line with CRLF added, after the opening CAPA.
        for (qsizetype i = 0; i + 1 < exchange.size(); i += 2) {
            script << S::Expect(exchange.at(i)) << S::Send(exchange.at(i + 1));
            expected << exchange.at(i) + "\r\n";
        }
        script << S::Expect("QUIT") << S::Send("+OK bye\r\n");
        expected << "QUIT\r\n";
        FakeServer server(script);
        Login login(server, true);
        QVERIFY(login.Run());
        QVERIFY(login.pop.LoggedIn);
        login.pop.Quit();
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(server.Received(), expected);
        QVERIFY(login.errors.isEmpty());
        // Neither the password, its digest nor its base64 form is shown to a listener.
        for (const QByteArray& secret : {QByteArray("tanstaaf"), RfcDigest, PlainResponse})
            QVERIFY2(!login.shown.contains(QString::fromLatin1(secret)), qPrintable(login.shown));
    }

    // A refused step is a refused login (error 2001, server's text); credentials never follow a refused AUTH.
    void refusedLogin_data() {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("capa");
        QTest::addColumn<QList<QByteArray>>("exchange");
        QTest::addColumn<QString>("text");
        // The Expect holds only the start of the APOP line, before the digest.
        QTest::newRow("APOP refused") << StampGreeting << NoCapa
                                      << QList<QByteArray>{"APOP mrose", "-ERR [AUTH] permission denied\r\n"}
                                      << "[AUTH] permission denied";
        QTest::newRow("AUTH refused") << QByteArray("+OK ready\r\n") << SaslCapa
                                      << QList<QByteArray>{"AUTH PLAIN", "-ERR not now\r\n"} << "not now";
        QTest::newRow("credentials refused")
            << QByteArray("+OK ready\r\n") << SaslCapa
            << QList<QByteArray>{"AUTH PLAIN", "+ \r\n", PlainResponse, "-ERR [AUTH] Authentication failed.\r\n"}
            << "[AUTH] Authentication failed.";
        // A "+OK" where a "+" continuation belongs counts as a refusal. The text after "+OK"
        // becomes the error text.
        QTest::newRow("no continuation") << QByteArray("+OK ready\r\n") << SaslCapa
                                         << QList<QByteArray>{"AUTH PLAIN", "+OK what?\r\n"} << "what?";
    }
    void refusedLogin() {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, capa);
        QFETCH(QList<QByteArray>, exchange);
        QFETCH(QString, text);
        QList<S::Step> script = Opening(greeting, capa);
        for (qsizetype i = 0; i + 1 < exchange.size(); i += 2)
            script << S::Expect(exchange.at(i)) << S::Send(exchange.at(i + 1));
        FakeServer server(script);
        Login login(server, true);
        QVERIFY(!login.Run());
        QVERIFY(!login.pop.Connected);
        QCOMPARE(login.errors, QList<int>{TQelPOP::ErrLogin});
        QCOMPARE(login.texts, QStringList{text});
        QCOMPARE(server.Failure(), QString());
        // Received holds CAPA plus one line per exchange pair, so nothing was sent after the
        // refusal, not even QUIT.
        QCOMPARE(server.Received().size(), 1 + exchange.size() / 2);
    }
};

QTEST_GUILESS_MAIN(TestPop3Login)
#include "tst_pop3_login.moc"
