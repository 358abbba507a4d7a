// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP against a real Dovecot on loopback: STLS and implicit TLS, login, counts, fetches, deletes, pipelining.
#include "MailPeers.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"

#include <QtTest>

namespace {

// The sender number, subject number and seconds digit of the date all come from n. The date uses n
// % 10, so message 12 is dated 12:00:02, like message 2.
QByteArray Message(int n, const QByteArray& body = "Body line.\r\n") {
    return "From: Sender " + QByteArray::number(n) + " <sender" + QByteArray::number(n) +
           "@example.net>\r\n"
           "To: alice@example.org\r\n"
           "Subject: Message " +
           QByteArray::number(n) +
           "\r\n"
           "Date: Fri, 12 Dec 2025 12:00:0" +
           QByteArray::number(n % 10) + " +0100\r\n\r\n" + body;
}

// Lines that POP3 must stuff and unstuff: a lone dot, two dots, a dot-led word, and a line of spaces.
const QByteArray DottedBody = "First line.\r\n.\r\n..\r\n.leading dot\r\n...three\r\n   \r\nLast line.\r\n";

// It records every callback TQelPOP makes, in the order made. The lambdas hold this, so each test
// keeps the recorder alive for as long as it uses the client.
struct Recorder {
    QList<int> errors;
    QStringList errorTexts;
    QStringList sent;
    QList<int> before;
    QList<int> progress;
    int after = 0;

    void Attach(TQelPOP& pop) {
        pop.OnError = [this](QObject*, int code, const QString& msg) {
            errors << code;
            errorTexts << msg;
        };
        pop.OnSendTextToSocket = [this](QObject*, const QString& s) {
            sent << s;
        };
        pop.OnBeforeRetrieve = [this](QObject*, int n) {
            before << n;
        };
        pop.OnRetrieveProgress = [this](QObject*, int p) {
            progress << p;
        };
        pop.OnAfterRetrieve = [this](QObject*) {
            ++after;
        };
    }
};

} // namespace

class TestPop3Dovecot : public QObject {
    Q_OBJECT

    MailPeers peers;

    void Setup(TQelPOP& pop, const QString& user) {
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = peers.Pop3Port;
        pop.UserId = user;
        pop.UserPasswd = peers.Password;
        pop.CaFile = peers.CaFile;
        pop.TimeOut = 20000;
    }

    // Login is tried only when Connect did not fail, so a connect error makes this return false
    // without a login attempt.
    bool Open(TQelPOP& pop, const QString& user) {
        Setup(pop, user);
        pop.Connect();
        return !pop.Failed && pop.Login();
    }

private slots:
    // The alice mailbox gets five messages: message 3 has the dotted body, and message 5 is about
    // a megabyte (20000 lines). The carol mailbox gets 600 for the pipelining test. Both are
    // emptied first so that their numbering starts at 1.
    void initTestCase() {
        QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)");
        peers.Empty(QStringLiteral("alice"));
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(peers.Deliver(QStringLiteral("alice"), Message(n, n == 3 ? DottedBody : "Body line.\r\n"), n));
        }
        // A message large enough to come in many blocks, for the progress events.
        QByteArray big;
        for (int i = 0; i < 20000; ++i) {
            big += "Line " + QByteArray::number(i) + " of a long message body, padded to some length.\r\n";
        }
        QVERIFY(peers.Deliver(QStringLiteral("alice"), Message(5, big), 5));
        peers.Empty(QStringLiteral("carol"));
        for (int n = 1; n <= 600; ++n) {
            QVERIFY(peers.Deliver(QStringLiteral("carol"), Message(n), n));
        }
    }

    void loginCountAndQuitOverStls() {
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        QVERIFY(Open(pop, QStringLiteral("alice")));
        QVERIFY(pop.Encrypted());
        QVERIFY(pop.Capabilities.contains(QStringLiteral("PIPELINING")));
        QVERIFY(pop.LoggedIn);
        pop.CountMessages();
        QCOMPARE(pop.MessageCount, 5);
        QVERIFY(pop.LastSupported);
        QCOMPARE(pop.NewMessageCount, 5);
        pop.Quit();
        QVERIFY(!pop.Connected);
        QVERIFY(rec.errors.isEmpty());
        QVERIFY(rec.sent.contains(QStringLiteral("STLS\r\n")));
        // Dovecot names SASL PLAIN once TLS is up: the login is a real AUTH PLAIN, the credentials hidden.
        QVERIFY(pop.SaslMechanisms.contains(QStringLiteral("PLAIN")));
        const qsizetype auth = rec.sent.indexOf(QStringLiteral("AUTH PLAIN\r\n"));
        QVERIFY(auth >= 0);
        // The recorder sees the credentials line masked as eight asterisks.
        QCOMPARE(rec.sent.value(auth + 1), QStringLiteral("********\r\n"));
        const QString credentials = QString::fromLatin1(("\0alice\0" + peers.Password.toUtf8()).toBase64());
        // No recorded line may hold the password or its base64 credentials, or start a USER
        // command.
        for (const QString& s : rec.sent) {
            QVERIFY2(!s.contains(peers.Password) && !s.contains(credentials) && !s.startsWith(QStringLiteral("USER")),
                     qPrintable(s));
        }
    }

    void wrongPasswordIsError2001() {
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        Setup(pop, QStringLiteral("alice"));
        pop.UserPasswd = QStringLiteral("wrong");
        pop.Connect();
        QVERIFY(!pop.Failed);
        // A wrong password makes Login return false, end the connection and report ErrLogin once.
        // A later Login throws instead of trying again.
        QVERIFY(!pop.Login());
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        QCOMPARE(rec.errors, QList<int>{TQelPOP::ErrLogin});
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, pop.Login());
    }

    void implicitTlsPort() {
        TQelPOP pop;
        Setup(pop, QStringLiteral("alice"));
        pop.Port = peers.Pop3sPort;
        pop.TlsMode = TTlsMode::Implicit;
        pop.Connect();
        QVERIFY(!pop.Failed);
        QVERIFY(pop.Encrypted());
        // With implicit TLS the session is encrypted from the first byte, so Dovecot does not
        // offer STLS.
        QVERIFY(!pop.Capabilities.contains(QStringLiteral("STLS")));
        QVERIFY(pop.Login());
        pop.CountMessages();
        QCOMPARE(pop.MessageCount, 5);
        pop.Quit();
    }

    // Without the test CA the certificate can't be verified: the session ends before any password is sent.
    void untrustedCertificateFailsBeforeLogin_data() {
        QTest::addColumn<bool>("implicitTls");
        QTest::newRow("STLS") << false;
        QTest::newRow("implicit") << true;
    }
    void untrustedCertificateFailsBeforeLogin() {
        QFETCH(bool, implicitTls);
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        Setup(pop, QStringLiteral("alice"));
        // Without the CA file the certificate can't be verified, on the STLS port or on the
        // implicit TLS port.
        pop.CaFile.clear();
        if (implicitTls) {
            pop.Port = peers.Pop3sPort;
            pop.TlsMode = TTlsMode::Implicit;
        }
        pop.Connect();
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        // Exactly one error is reported, SocketTlsFailed, and its text names TLS.
        QCOMPARE(rec.errors, QList<int>{net::SocketTlsFailed});
        QVERIFY2(rec.errorTexts.first().contains(QStringLiteral("TLS")), qPrintable(rec.errorTexts.first()));
        for (const QString& s : rec.sent) {
            QVERIFY(!s.startsWith(QStringLiteral("USER")));
        }
    }

    void retrieveUnstuffsDots() {
        TQelPOP pop;
        QVERIFY(Open(pop, QStringLiteral("alice")));
        TQelMsg msg;
        msg.ClearRawMailAfterParse = false;
        // The raw mail must equal the delivered bytes, so every stuffed dot was removed. Size must
        // equal the raw length.
        QVERIFY(pop.Retrieve(3, msg));
        QCOMPARE(msg.RawMail(), Message(3, DottedBody));
        QCOMPARE(msg.Subject, QByteArray("Message 3"));
        QCOMPARE(qint64(msg.Size), qint64(Message(3, DottedBody).size()));
        pop.Quit();
    }

    void retrieveLargeMessageReportsProgress() {
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        QVERIFY(Open(pop, QStringLiteral("alice")));
        TQelMsg msg;
        msg.ClearRawMailAfterParse = false;
        pop.GetUIDLsOnRetrieve = true;
        QVERIFY(pop.Retrieve(5, msg));
        QVERIFY(msg.RawMail().startsWith(Message(5, {})));
        QVERIFY(msg.RawMail().endsWith("Line 19999 of a long message body, padded to some length.\r\n"));
        QVERIFY(!msg.UIDL.isEmpty());
        QCOMPARE(QString::fromLatin1(msg.UIDL), pop.GetUIDL(5));
        // One retrieve makes exactly one before event, carrying message number 5, and one after
        // event.
        QCOMPARE(rec.before, QList<int>{5});
        QCOMPARE(rec.after, 1);
        // How the bytes are cut into blocks is up to the network; the gauge only ever moves forward to 100.
        QVERIFY(!rec.progress.isEmpty());
        QVERIFY(std::is_sorted(rec.progress.begin(), rec.progress.end()));
        QVERIFY(rec.progress.last() >= 100 && rec.progress.last() <= 101);
        pop.Quit();
    }

    // 600 messages walked with their commands sent ahead, with a deleted one skipped: the same results and events
    // as one command at a time, whatever the window (one message's commands, a few dozen, the default).
    void headersPipelinedMatchOneAtATime_data() {
        QTest::addColumn<qsizetype>("window");
        QTest::newRow("one message a round trip") << qsizetype(1);
        QTest::newRow("about 30 in flight") << qsizetype(1000);
        QTest::newRow("default window") << TQelPOP().PipelineWindow;
    }
    void headersPipelinedMatchOneAtATime() {
        QFETCH(qsizetype, window);
        QList<QByteArray> subjects[2];
        QList<int> before[2];
        int after[2] = {0, 0};
        // Pass 0 uses pipelining and pass 1 sends one command at a time. The two passes must give
        // identical messages and events.
        for (int pass = 0; pass < 2; ++pass) {
            TQelPOP pop;
            Recorder rec;
            rec.Attach(pop);
            QVERIFY(Open(pop, QStringLiteral("carol")));
            QVERIFY(pop.Pipelining());
            pop.UsePipelining = pass == 0;
            pop.PipelineWindow = window;
            // Each fetch also asks its UIDL, which among the pipelined answers must be read in its turn.
            pop.GetUIDLsOnRetrieve = true;
            pop.CountMessages();
            QCOMPARE(pop.MessageCount, 600);
            // Message 7 is marked deleted first, so the walk over 600 messages returns 599 and
            // skips it.
            pop.Delete(7);
            TQelMsgList list;
            QCOMPARE(pop.RetrieveAllHeaders(list), 599);
            QCOMPARE(list.Count(), 599);
            for (int i = 0; i < list.Count(); ++i) {
                // Each message gives one key made of its subject, sender and id, and the two
                // passes are compared key by key.
                subjects[pass] << list.Items(i)->Subject + '|' + list.Items(i)->From + '|' + list.Items(i)->UIDL;
                QCOMPARE(list.Items(i)->From, "Sender " + list.Items(i)->Subject.mid(8) + " <sender" +
                                                  list.Items(i)->Subject.mid(8) + "@example.net>");
                QVERIFY(!list.Items(i)->UIDL.isEmpty());
                // Only headers are fetched, so no body text is kept.
                QCOMPARE(list.Items(i)->Text.size(), 0);
            }
            before[pass] = rec.before;
            after[pass] = rec.after;
            QVERIFY(rec.errors.isEmpty());
            // The session goes on after the walk: nothing of it is left unread.
            QCOMPARE(pop.GetUIDL(600), QString::fromUtf8(list.Items(598)->UIDL));
            // Leaving without QUIT keeps message 7 on the server for the next pass.
        }
        QCOMPARE(subjects[0], subjects[1]);
        QCOMPARE(before[0], before[1]);
        QCOMPARE(after[0], after[1]);
        // The after event fires once per retrieved message, 599 times.
        QCOMPARE(after[0], 599);
        QVERIFY(!subjects[0].join().contains("Message 7|"));
        QVERIFY(subjects[0].first().startsWith("Message 1|"));
        QVERIFY(subjects[0].last().startsWith("Message 600|"));
    }

    // Deletions count only when the session ends with QUIT; a refused step drops the connection without it.
    void deletionsCommittedOnlyByQuit() {
        peers.Empty(QStringLiteral("dave"));
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(peers.Deliver(QStringLiteral("dave"), Message(n), n));
        }
        QList<int> deleted;
        {
            TQelPOP pop;
            QVERIFY(Open(pop, QStringLiteral("dave")));
            // The handler is set after Open, and it records each number whose deletion was
            // reported.
            pop.OnDelete = [&](QObject*, int n) {
                deleted << n;
            };
            pop.CountMessages();
            pop.Delete(2);
            QCOMPARE(pop.DeletedList, QStringList{QStringLiteral("2")});
            // The count drops at once when a message is marked deleted.
            QCOMPARE(pop.MessageCount, 2);
            pop.Delete(2); // already deleted: refused, error 2003, no QUIT
            QVERIFY(pop.Failed);
            QVERIFY(!pop.Connected);
            // When the connection is dropped without QUIT, the list of pending deletions is
            // cleared.
            QVERIFY(pop.DeletedList.isEmpty());
        }
        // Only the first, accepted deletion raised OnDelete.
        QCOMPARE(deleted, QList<int>{2});
        {
            TQelPOP pop;
            QVERIFY(Open(pop, QStringLiteral("dave")));
            pop.CountMessages();
            // All three messages are back, because the dropped session committed nothing.
            QCOMPARE(pop.MessageCount, 3);
            pop.Delete(1);
            pop.Quit();
            QVERIFY(!pop.Failed);
        }
        TQelPOP pop;
        QVERIFY(Open(pop, QStringLiteral("dave")));
        pop.CountMessages();
        QCOMPARE(pop.MessageCount, 2);
        TQelMsgList list;
        QCOMPARE(pop.RetrieveAllHeaders(list), 2);
        // After message 1 was deleted and QUIT was sent, the old message 2 is now first.
        QCOMPARE(list.Items(0)->Subject, QByteArray("Message 2"));
        pop.Quit();
    }

    void refusedRetrieveIsError2004() {
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        QVERIFY(Open(pop, QStringLiteral("alice")));
        TQelMsg msg;
        // Retrieving 65537 is refused in a five-message mailbox. It raises ErrRetrieve once and
        // ends the connection, and every later command throws.
        QVERIFY(!pop.Retrieve(65537, msg));
        QCOMPARE(rec.errors, QList<int>{TQelPOP::ErrRetrieve});
        QVERIFY(rec.sent.contains(QStringLiteral("RETR 65537\r\n")));
        QVERIFY(!pop.Connected);
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, pop.Retrieve(1, msg));
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, pop.Delete(1));
    }

    void refusedConnectionSetsFailed() {
        TQelPOP pop;
        Recorder rec;
        rec.Attach(pop);
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = QStringLiteral("1"); // nothing listens on port 1 of loopback
        pop.Connect();
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        // The refused connection is reported once as SocketRefused, and no login is tried.
        QCOMPARE(rec.errors, QList<int>{net::SocketRefused});
    }
};

QTEST_GUILESS_MAIN(TestPop3Dovecot)
#include "tst_pop3_dovecot.moc"
