// SPDX-License-Identifier: GPL-3.0-or-later
// TQelPOP against a scripted server: replies split across reads, cut connections, silence, odd numbers.
#include "FakeServer.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"

#include <QElapsedTimer>
#include <QtTest>

using S = FakeServer;

namespace {

// Greeting, CAPA (refused, as by an old server), USER and PASS.
QList<S::Step> LoggedIn(const QList<S::Step>& rest) {
    // The Expect steps fix the order of the client's lines. CAPA goes first, and because the
    // refused CAPA offers no SASL, USER and PASS follow.
    QList<S::Step> script{S::Send("+OK ready\r\n"),    S::Expect("CAPA"),  S::Send("-ERR unknown command\r\n"),
                          S::Expect("USER bob"),       S::Send("+OK\r\n"), S::Expect("PASS pw"),
                          S::Send("+OK logged in\r\n")};
    // Each test's steps are appended after the login reply, so a test's own script starts at its
    // first command after login.
    return script + rest;
}

// Every error code, every line the client reports sending and every progress value is kept in a
// list, so a test can compare them after the blocking calls return.
struct Session {
    TQelPOP pop;
    QList<int> errors;
    QStringList sent;
    QList<int> progress;

    // The default timeOut of 5000 covers ordinary scripts. silentServerTimesOut passes 300 so that
    // a timeout falls well inside the server's 1500 pause.
    explicit Session(const FakeServer& server, int timeOut = 5000) {
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = server.PortText();
        pop.UserId = QStringLiteral("bob");
        pop.UserPasswd = QStringLiteral("pw");
        pop.TimeOut = timeOut;
        // The scripted server has no TLS.
        pop.AllowPlainLogin = true;
        // The handlers capture this, so a Session must stay where it was built. A copied or moved
        // Session would leave them writing into the old lists.
        pop.OnError = [this](QObject*, int code, const QString&) {
            errors << code;
        };
        pop.OnSendTextToSocket = [this](QObject*, const QString& s) {
            sent << s;
        };
        pop.OnRetrieveProgress = [this](QObject*, int p) {
            progress << p;
        };
    }
    // The && short-circuits, so Login runs only when Connect left Failed clear. A refused greeting
    // therefore never leads to USER.
    bool Open() {
        pop.Connect();
        return !pop.Failed && pop.Login();
    }
};

} // namespace

class TestPop3Faults : public QObject {
    Q_OBJECT

private slots:
    // The greeting, the USER reply and the STAT reply each arrive in pieces with pauses between
    // them. The client must join its reads up to CRLF before it parses a status line.
    void replySplitAcrossReads() {
        FakeServer server({S::Send("+OK hel"),    S::Pause(80),          S::Send("lo\r\n"),    S::Expect("CAPA"),
                           S::Send("-ERR\r\n"),   S::Expect("USER bob"), S::Send("+"),         S::Pause(50),
                           S::Send("OK\r"),       S::Pause(50),          S::Send("\n"),        S::Expect("PASS pw"),
                           S::Send("+OK\r\n"),    S::Expect("STAT"),     S::Send("+OK 2 3"),   S::Pause(80),
                           S::Send("00\r\n"),     S::Expect("LAST"),     S::Send("+OK 1\r\n"), S::Expect("QUIT"),
                           S::Send("+OK bye\r\n")});
        Session s(server);
        QVERIFY(s.Open());
        // The PASS reply was a bare +OK, so ReplyText is empty.
        QCOMPARE(s.pop.ReplyText, QStringLiteral(""));
        s.pop.CountMessages();
        // CountMessages sends STAT and then LAST. The STAT pieces "+OK 2 3" and "00" must join
        // into "+OK 2 300" for the count of 2 to come out, and LAST's "+OK 1" leads to the
        // expected NewMessageCount of 1.
        QCOMPARE(s.pop.MessageCount, 2);
        QCOMPARE(s.pop.NewMessageCount, 1);
        s.pop.Quit();
        QVERIFY(!s.pop.Connected);
        // The scripted server's own checks are read through Failure(). The test passes only when
        // it returns an empty string.
        QCOMPARE(server.Failure(), QString());
        QVERIFY(s.errors.isEmpty());
    }

    // The terminator, and a stuffed line, split between two receives.
    void terminatorSplitAcrossReads() {
        // The full body is "body", "..dot", "..", an empty line, then the terminator. The first
        // cut falls after one dot of "..dot", the second inside the ".." line before its CRLF, and
        // the last between the terminator's dot and its CRLF.
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 40\r\n"), S::Expect("RETR 1"),
                                    S::Send("+OK\r\nSubject: split\r\n\r\nbody\r\n."), S::Pause(80),
                                    S::Send(".dot\r\n.."), S::Pause(80), S::Send("\r\n\r\n."), S::Pause(80),
                                    S::Send("\r\n"), S::Expect("QUIT"), S::Send("+OK\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        TQelMsg msg;
        msg.ClearRawMailAfterParse = false;
        QVERIFY(s.pop.Retrieve(1, msg));
        // Each stuffed line loses one leading dot: "..dot" becomes ".dot" and ".." becomes ".".
        // The terminator line is left out of the raw mail.
        QCOMPARE(msg.RawMail(), QByteArray("Subject: split\r\n\r\nbody\r\n.dot\r\n.\r\n\r\n"));
        QCOMPARE(msg.Subject, QByteArray("split"));
        QCOMPARE(s.progress.last(), 100);
        s.pop.Quit();
        QCOMPARE(server.Failure(), QString());
    }

    // The server closes the connection after only part of a message whose LIST size is 4000 bytes.
    void connectionCutMidMessage() {
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 4000\r\n"), S::Expect("RETR 1"),
                                    S::Send("+OK\r\nSubject: cut\r\n\r\npart of the bo"), S::Pause(50), S::Close()}));
        Session s(server);
        QVERIFY(s.Open());
        TQelMsg msg;
        // A cut during a retrieve throws ESocketError. It also sets Failed, clears Connected and
        // reports exactly one SocketClosed through OnError.
        QVERIFY_THROWS_EXCEPTION(net::ESocketError, s.pop.Retrieve(1, msg));
        QVERIFY(s.pop.Failed);
        QVERIFY(!s.pop.Connected);
        QCOMPARE(s.errors, QList<int>{net::SocketClosed});
        // Once the session is down, a further Retrieve throws EInvalidOperation.
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, s.pop.Retrieve(1, msg));
    }

    // A server that stops answering ends the operation within TimeOut, during a reply or inside a message.
    void silentServerTimesOut_data() {
        QTest::addColumn<bool>("insideMessage");
        QTest::newRow("reply") << false;
        QTest::newRow("message") << true;
    }
    void silentServerTimesOut() {
        QFETCH(bool, insideMessage);
        // In the "reply" row the empty Send means the client is still waiting for the RETR status
        // line. In the "message" row it is waiting partway through the message.
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 100\r\n"), S::Expect("RETR 1"),
                                    S::Send(insideMessage ? "+OK\r\nSubject: x\r\n" : ""), S::Pause(1500)}));
        Session s(server, 300);
        QVERIFY(s.Open());
        TQelMsg msg;
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(net::ESocketError, s.pop.Retrieve(1, msg));
        // The bound of 1400 sits below the server's 1500 pause. A pass therefore shows that the
        // client's own 300 timeout ended the wait, not the server closing.
        QVERIFY2(clock.elapsed() < 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.errors, QList<int>{net::SocketTimedOut});
        QVERIFY(s.pop.Failed);
        QVERIFY(!s.pop.Connected);
    }

    // An endless reply line is cut without losing the next reply; a message line longer than one read piece
    // (1 MB) arrives whole.
    void overlongLines() {
        // The reply carries 200000 'r' characters on one line. GetUIDL must still return, with a
        // result under 70000 characters that starts with that text.
        const QByteArray longReply = "+OK " + QByteArray(200000, 'r') + "\r\n";
        // Three whole megabytes plus 17 bytes means the line cannot end on a megabyte boundary.
        const QByteArray longLine = QByteArray(3 * 1024 * 1024 + 17, 'x');
        FakeServer server(LoggedIn(
            {S::Expect("UIDL 1"), S::Send(longReply), S::Expect("LIST 1"),
             S::Send("+OK 1 " + QByteArray::number(longLine.size() + 20) + "\r\n"), S::Expect("RETR 1"),
             S::Send("+OK\r\nSubject: long\r\n\r\n" + longLine + "\r\n.\r\n"), S::Expect("QUIT"), S::Send("+OK\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        // The next Expect, LIST 1, must match after the long reply. This shows the rest of the
        // overlong line was not taken as the next reply.
        const QString uidl = s.pop.GetUIDL(1);
        QVERIFY(uidl.size() < 70000);
        QVERIFY(uidl.startsWith(QStringLiteral("rrrr")));
        TQelMsg msg;
        msg.ClearRawMailAfterParse = false;
        QVERIFY(s.pop.Retrieve(1, msg));
        QCOMPARE(msg.RawMail(), "Subject: long\r\n\r\n" + longLine + "\r\n");
        s.pop.Quit();
        QCOMPARE(server.Failure(), QString());
    }

    // An -ERR greeting sets Failed and ReplyText but keeps the socket open and raises no OnError.
    // The caller still has to Quit to close the session.
    void errGreetingKeepsSessionOpen() {
        FakeServer server({S::Send("-ERR too busy\r\n"), S::Expect("QUIT"), S::Send("+OK\r\n")});
        Session s(server);
        s.pop.Connect();
        QVERIFY(s.pop.Failed);
        QVERIFY(s.pop.Connected);
        QCOMPARE(s.pop.ReplyText, QStringLiteral("too busy"));
        QVERIFY(s.errors.isEmpty());
        s.pop.Quit();
        QVERIFY(!s.pop.Connected);
        QCOMPARE(server.Failure(), QString());
    }

    // A size too large for a message's field is kept at the field's top; message numbers are never cut to 16 bits.
    void hugeNumbers() {
        // Number 65537 needs more than 16 bits, so LIST, TOP and DELE must carry it whole. The
        // size 9999999999999 exceeds quint32, so Size is expected at quint32's maximum.
        FakeServer server(
            LoggedIn({S::Expect("LIST 65537"), S::Send("+OK 65537 9999999999999\r\n"), S::Expect("TOP 65537 0"),
                      S::Send("+OK\r\nSubject: big\r\n\r\n.\r\n"), S::Expect("DELE 65537"), S::Send("+OK\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        TQelMsg msg;
        QVERIFY(s.pop.RetrieveHeader(65537, msg));
        QCOMPARE(msg.Size, std::numeric_limits<quint32>::max());
        // A header fetch reports progress exactly once, at 100.
        QCOMPARE(s.progress, QList<int>{100});
        // No STAT runs in this script, so MessageCount is set directly before Delete is called.
        s.pop.MessageCount = 1;
        QList<int> deleted;
        s.pop.OnDelete = [&](QObject*, int n) {
            deleted << n;
        };
        s.pop.Delete(65537);
        QCOMPARE(deleted, QList<int>{65537});
        // DeletedList records each deleted number as text.
        QCOMPARE(s.pop.DeletedList, QStringList{QStringLiteral("65537")});
        QCOMPARE(server.Failure(), QString());
    }

    // A size of 0 or none at all is unknown and taken as 100 bytes, with no division by zero.
    void unknownSize_data() {
        QTest::addColumn<QByteArray>("listReply");
        QTest::newRow("zero") << QByteArray("+OK 1 0\r\n");
        QTest::newRow("missing") << QByteArray("+OK 1\r\n");
        QTest::newRow("refused") << QByteArray("-ERR no such message\r\n");
        QTest::newRow("negative") << QByteArray("+OK 1 -5\r\n");
    }
    void unknownSize() {
        QFETCH(QByteArray, listReply);
        QByteArray body;
        // Fifty lines of 23 or 24 bytes come to about 1190 bytes, more than ten times the assumed
        // size of 100.
        for (int i = 0; i < 50; ++i) {
            body += "line of text number " + QByteArray::number(i) + "\r\n";
        }
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send(listReply), S::Expect("RETR 1"),
                                    S::Send("+OK\r\nSubject: s\r\n\r\n" + body), S::Pause(50), S::Send(".\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        TQelMsg msg;
        QVERIFY(s.pop.Retrieve(1, msg));
        // Every row, including a refused LIST and a negative size, leaves Size at 100 and the
        // retrieve succeeding.
        QCOMPARE(msg.Size, 100u);
        QVERIFY(!s.progress.isEmpty());
        // Progress is measured against the assumed 100 bytes, so the longer body is expected to
        // push it past 100.
        QVERIFY(s.progress.last() > 100);
        QVERIFY(!s.pop.Failed);
    }

    // A refused LAST keeps the STAT count, sets NewMessageCount to 0 and clears LastSupported. It
    // also sets Failed, yet the session stays connected and OnError stays silent.
    void lastRefusedIsNoError() {
        FakeServer server(LoggedIn(
            {S::Expect("STAT"), S::Send("+OK 3 300\r\n"), S::Expect("LAST"), S::Send("-ERR unknown command\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        s.pop.CountMessages();
        QCOMPARE(s.pop.MessageCount, 3);
        QCOMPARE(s.pop.NewMessageCount, 0);
        QVERIFY(!s.pop.LastSupported);
        QVERIFY(s.pop.Failed);
        QVERIFY(s.pop.Connected);
        QVERIFY(s.errors.isEmpty());
    }

    void lineBreakInLoginIsRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // Each row hides a second command line or a NUL inside a credential. The script ends after
        // CAPA, so any USER or PASS line would show up in Received.
        QTest::newRow("CR LF in user") << QStringLiteral("bob\r\nDELE 1") << QStringLiteral("pw");
        QTest::newRow("LF in password") << QStringLiteral("bob") << QStringLiteral("pw\nDELE 1");
        QTest::newRow("NUL in user") << QStringLiteral("bob") + QChar(0) << QStringLiteral("pw");
    }
    void lineBreakInLoginIsRefused() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        FakeServer server({S::Send("+OK ready\r\n"), S::Expect("CAPA"), S::Send("-ERR\r\n")});
        Session s(server);
        s.pop.UserId = user;
        s.pop.UserPasswd = password;
        s.pop.Connect();
        // Connect succeeds here, so the refusal comes from Login. It is reported as ErrLogin, and
        // only CAPA ever reaches the server.
        QVERIFY(!s.pop.Failed);
        QVERIFY(!s.pop.Login());
        QCOMPARE(s.errors, QList<int>{TQelPOP::ErrLogin});
        QCOMPARE(server.Received(), QByteArrayList{"CAPA\r\n"});
    }

    // A refused TOP closes the session; the walk keeps the empty message and ends on the next fetch.
    void refusedTopEndsTheWalk() {
        // With MessageCount at 3, RetrieveAllHeaders walks messages 1 to 3. The -ERR to TOP 2
        // closes the session, so the fetch for message 3 throws EInvalidOperation.
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 20\r\n"), S::Expect("TOP 1 0"),
                                    S::Send("+OK\r\nSubject: one\r\n\r\n.\r\n"), S::Expect("LIST 2"),
                                    S::Send("+OK 2 20\r\n"), S::Expect("TOP 2 0"), S::Send("-ERR gone\r\n")}));
        Session s(server);
        QVERIFY(s.Open());
        s.pop.MessageCount = 3;
        TQelMsgList list;
        // The list already holds two entries when the throw happens: "one", and the empty message
        // left by the refused TOP.
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, s.pop.RetrieveAllHeaders(list));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Items(0)->Subject, QByteArray("one"));
        QCOMPARE(s.errors, QList<int>{TQelPOP::ErrRetrieve});
        QCOMPARE(server.Failure(), QString());
    }

    // A cancel from another thread ends a wait for a silent server at once, quietly.
    void cancelFromAnotherThread() {
        FakeServer server(LoggedIn({S::Expect("LIST 1"), S::Send("+OK 1 100\r\n"), S::Expect("RETR 1"),
                                    S::Send("+OK\r\nSubject: x\r\n"), S::Pause(2000)}));
        // A 30000 timeout means that only the cancel can end the wait inside the 1500 bound.
        Session s(server, 30000);
        QVERIFY(s.Open());
        TQelMsg msg;
        // The lambda captures s and server by reference, so join must run before either goes out
        // of scope.
        std::thread canceller([&] {
            // Cancelled while the client waits for the rest of the message.
            server.WaitForPause(10000);
            s.pop.SetCanceled(true);
        });
        QElapsedTimer clock;
        clock.start();
        // A cancelled Retrieve returns false rather than throwing. It drops the connection and
        // adds nothing to errors.
        const bool ok = s.pop.Retrieve(1, msg);
        canceller.join();
        QVERIFY(!ok);
        QVERIFY(clock.elapsed() < 1500);
        QVERIFY(!s.pop.Connected);
        QVERIFY(s.errors.isEmpty());
    }

    // The windows run a session on a worker thread with a component made on the GUI thread.
    void sessionOnWorkerThread() {
        FakeServer server(
            LoggedIn({S::Expect("STAT"), S::Send("+OK 1 10\r\n"), S::Expect("LAST"), S::Send("+OK 0\r\n"),
                      S::Expect("LIST 1"), S::Send("+OK 1 10\r\n"), S::Expect("TOP 1 0"),
                      S::Send("+OK\r\nSubject: worker\r\n\r\n.\r\n"), S::Expect("QUIT"), S::Send("+OK\r\n")}));
        Session s(server);
        TQelMsgList list;
        int count = -1;
        // The client is built on the test thread but used only on the worker. wait() keeps s, list
        // and count alive until the lambda has finished with them.
        QThread* worker = QThread::create([&] {
            if (s.Open()) {
                s.pop.CountMessages();
                count = s.pop.RetrieveAllHeaders(list);
                s.pop.Quit();
            }
        });
        worker->start();
        worker->wait();
        delete worker;
        // On failure the message shows the first error code, or 0 when there is none.
        QVERIFY2(s.errors.isEmpty(), qPrintable(QString::number(s.errors.value(0))));
        QCOMPARE(count, 1);
        QCOMPARE(list.Items(0)->Subject, QByteArray("worker"));
        QVERIFY(!s.pop.Connected);
        QCOMPARE(server.Failure(), QString());
    }

    void refusedConnectionAndBadPort() {
        TQelPOP pop;
        QList<int> errors;
        pop.OnError = [&](QObject*, int code, const QString&) {
            errors << code;
        };
        pop.Host = QStringLiteral("127.0.0.1");
        // The test expects nothing to listen on port 1 of the loopback address, so Connect is
        // refused at once and reports SocketRefused.
        pop.Port = QStringLiteral("1");
        pop.Connect();
        QVERIFY(pop.Failed);
        QVERIFY(!pop.Connected);
        QCOMPARE(errors, QList<int>{net::SocketRefused});
        // After a refused connect, Login throws EInvalidOperation instead of sending anything.
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, pop.Login());
    }
};

// No GUI application object is needed, since the client runs on sockets and callbacks only.
QTEST_GUILESS_MAIN(TestPop3Faults)
#include "tst_pop3_faults.moc"
