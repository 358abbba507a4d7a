// SPDX-License-Identifier: GPL-3.0-or-later
// TQelSMTP against a scripted server: reply forms, refusals, skipped recipients, cut connections, silence.
#include "FakeServer.h"
#include "mail/MimeCodecs.h"
#include "mail/QelMsg.h"
#include "mail/QelSMTP.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using S = FakeServer;

namespace {

// Puts the greeting, the EHLO check and a two-line capability reply in front of the given steps.
// The reply offers neither STARTTLS nor AUTH, so scripts built on it contain no TLS or login
// steps.
QList<S::Step> Greeted(const QList<S::Step>& rest) {
    return QList<S::Step>{S::Send("220 fake ESMTP\r\n"), S::Expect("EHLO "), S::Send("250-fake\r\n250 8BITMIME\r\n")} +
           rest;
}

// One accepted transaction for the given recipients.
QList<S::Step> Transaction(const QByteArrayList& recipients) {
    // The sender is fixed to the From address that Fill sets. Each recipient gets its own RCPT TO
    // and a 250 reply, in the order given.
    QList<S::Step> steps{S::Expect("MAIL FROM:<alice@example.org>"), S::Send("250 ok\r\n")};
    for (const QByteArray& r : recipients) {
        steps << S::Expect("RCPT TO:<" + r + ">") << S::Send("250 ok\r\n");
    }
    // The RSET after the queued reply is part of the script. The scripted conversation only goes
    // on once the client resets after each accepted message.
    steps << S::Expect("DATA") << S::Send("354 go on\r\n") << S::ExpectData() << S::Send("250 queued\r\n")
          << S::Expect("RSET") << S::Send("250 reset\r\n");
    return steps;
}

// Ties one client to the fake server and records everything its callbacks report, so tests can
// check it afterwards. The lambdas capture this, so a Session must stay where it was built; a copy
// or move would leave them writing into the old object.
struct Session {
    TQelSMTP smtp;
    QList<int> errors;
    QStringList errorTexts;
    int afterSend = 0;
    QList<int> progress;

    // timeOut defaults to 5000. silentServerTimesOut passes 300 so that the wait for a reply ends
    // well before the server's pause does.
    explicit Session(const FakeServer& server, int timeOut = 5000) {
        smtp.Host = QStringLiteral("127.0.0.1");
        smtp.Port = server.PortText();
        smtp.TimeOut = timeOut;
        // Codes and texts go into two lists side by side, so errors[i] and errorTexts[i] describe
        // the same report.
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

// The text lines beginning with a dot exercise dot-stuffing on the wire. Each one gains one
// leading dot: "." becomes "..", "..two" becomes "...two", ".leading" becomes "..leading".
void Fill(TQelMsg& msg) {
    msg.From = "alice@example.org";
    msg.SendTo = "bob@example.org";
    msg.Subject = "Test";
    msg.Text = {"First line", ".", "..two", ".leading", "Last line"};
}

// Received lines still carry their CR LF, so matching on a prefix avoids spelling out the line
// end.
int CountStarting(const QByteArrayList& lines, const QByteArray& prefix) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(prefix); }));
}

// Returns the lines after the first DATA command, up to and including the lone ".\r\n". The loop
// stops at that terminator, so only the first transaction's message is returned even when several
// follow. With no DATA line the result is empty.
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

// The lines of each attachment's encoded text in the data, without their CR LF, in order.
QList<QByteArrayList> AttachmentBlocks(const QByteArrayList& data) {
    // For each disposition line it skips that line and the one after it. It then collects lines
    // until a blank line or a boundary line ("--…"), chopping the two-byte CR LF from each. The
    // --i lets the outer ++i land back on the stopping line, so a following disposition line is
    // not missed. An empty file gives an empty block.
    QList<QByteArrayList> blocks;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (!data[i].startsWith("Content-Disposition: inline; FileName=")) {
            continue;
        }
        QByteArrayList block;
        for (i += 2; i < data.size() && data[i] != "\r\n" && !data[i].startsWith("--"); ++i) {
            block << data[i].chopped(2);
        }
        --i;
        blocks << block;
    }
    return blocks;
}

// Lines of a message with what differs between two compositions (id, date, boundary) made the same.
QByteArrayList Normalized(QByteArrayList lines) {
    // Only the first boundary="…" value is taken; the 10 is the length of the text boundary=". For
    // example, boundary="=_x1" yields =_x1, and every occurrence of it becomes BOUNDARY. Other
    // boundaries are left as they are.
    QByteArray boundary;
    for (const QByteArray& line : lines) {
        const qsizetype at = line.indexOf("boundary=\"");
        if (at >= 0) {
            boundary = line.mid(at + 10, line.indexOf('"', at + 10) - at - 10);
            break;
        }
    }
    // Message-Id and Date lines are dropped outright rather than rewritten.
    lines.removeIf([](const QByteArray& l) { return l.startsWith("Message-Id: ") || l.startsWith("Date: "); });
    for (QByteArray& line : lines) {
        if (!boundary.isEmpty()) {
            line.replace(boundary, "BOUNDARY");
        }
    }
    return lines;
}

// Builds the reference lines in the same form as AttachmentBlocks. The encoder output is split on
// LF, a trailing CR is cut from each piece, and empty pieces are removed, such as the one after a
// final line break. For empty input this leaves an empty list, matching the empty block.
QByteArrayList ExpectedBase64(const QByteArray& bytes) {
    QByteArrayList lines = EncodeBase64Lines(bytes).split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    lines.removeIf([](const QByteArray& l) { return l.isEmpty(); });
    return lines;
}

} // namespace

class TestSmtpFaults : public QObject {
    Q_OBJECT

private slots:
    // Attachments are encoded while they go out: the same lines as the composed text, the progress whole.
    void attachmentsSentAsComposed_data() {
        // 57 bytes encode to one full 76-character base64 line. With 58 bytes there is one full
        // line and a last line of "xx==". The rows straddle that line size and 57 × 1024, and the
        // last row is an exact multiple of 57 spread over several pieces.
        QTest::addColumn<QList<qsizetype>>("sizes");
        QTest::newRow("empty") << QList<qsizetype>{0};
        QTest::newRow("one byte") << QList<qsizetype>{1};
        QTest::newRow("around one line") << QList<qsizetype>{56, 57, 58};
        QTest::newRow("around one encoding run") << QList<qsizetype>{57 * 1024, 57 * 1024 + 1, 57 * 1024 - 1};
        QTest::newRow("several pieces") << QList<qsizetype>{3 * 57 * 1024 + 100};
        QTest::newRow("line-multiple across pieces") << QList<qsizetype>{57 * 2300};
    }
    void attachmentsSentAsComposed() {
        QFETCH(QList<qsizetype>, sizes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TQelMsg msg;
        Fill(msg);
        QList<QByteArray> contents;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            // The content depends on the file index i, so two attachments of the same size still
            // differ. A swapped or repeated attachment would then fail the comparison.
            QByteArray bytes(sizes[i], Qt::Uninitialized);
            for (qsizetype k = 0; k < bytes.size(); ++k) {
                bytes[k] = char((k * 131 + i * 7 + k / 251) & 0xff);
            }
            const QString path = dir.filePath(QStringLiteral("a%1.bin").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
            msg.AttachedFiles.Add(path, {});
            contents << bytes;
        }
        // One greeting, one transaction for bob, then QUIT. Every attachment must therefore go out
        // inside a single DATA phase.
        FakeServer server(Greeted(Transaction({"bob@example.org"})) +
                          QList<S::Step>{S::Expect("QUIT"), S::Send("221 bye\r\n")});
        Session s(server);
        s.smtp.Connect();
        QVERIFY(!s.smtp.Failed);
        QVERIFY(s.smtp.Send(msg));
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
        QVERIFY(s.errors.isEmpty());
        // Progress must end at 100 and never go backwards between reports.
        QCOMPARE(s.progress.last(), 100);
        QVERIFY(std::is_sorted(s.progress.begin(), s.progress.end()));
        const QByteArrayList data = DataOf(server.Received());
        QCOMPARE(data.last(), QByteArray(".\r\n"));
        const QList<QByteArrayList> sent = AttachmentBlocks(data);
        QCOMPARE(sent.size(), contents.size());
        // The composed form, where each encoded text is one entry, gives the same lines.
        TQelSMTP composer;
        QByteArrayList composedData;
        for (const QByteArray& line : composer.Compose(msg)) {
            for (const QByteArray& part : line.split('\n')) {
                composedData << (part.endsWith('\r') ? part : part + '\r') + '\n';
            }
        }
        const QList<QByteArrayList> composed = AttachmentBlocks(composedData);
        // Drops the final ".\r\n", then undoes dot-stuffing by removing one dot from each line
        // that starts with "..". This is what a receiver does, so the result is comparable with
        // the composed lines.
        QByteArrayList unstuffed = data.first(data.size() - 1);
        for (QByteArray& line : unstuffed) {
            if (line.startsWith("..")) {
                line.remove(0, 1);
            }
        }
        // The two compositions differ in id, date and boundary, so both sides are compared after
        // Normalized.
        QCOMPARE(Normalized(unstuffed), Normalized(composedData));
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // The sent lines must equal the library encoder's lines, the composed lines must equal
            // the sent lines, and the joined base64 must decode back to the file's bytes.
            QCOMPARE(sent[i], ExpectedBase64(contents[i]));
            QCOMPARE(composed[i], sent[i]);
            QCOMPARE(QByteArray::fromBase64(sent[i].join()), contents[i]);
        }
    }

    // Multi-line greeting, EHLO refused so HELO follows, bare-code replies, dot-stuffed data, no extra line.
    void heloFallbackAndDotStuffing() {
        // The greeting spans three lines ("220-" continuations before "220 "). EHLO is refused
        // with 502, so HELO must follow, and its reply is a bare "250" with no text.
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
        // The body starts after the first empty line, which ends the headers. The expected lines
        // show the stuffed dots, and the terminator directly follows "Last line" with no extra
        // empty line before it.
        const qsizetype body = data.indexOf("\r\n") + 1;
        QCOMPARE(data.mid(body),
                 (QByteArrayList{"First line\r\n", "..\r\n", "...two\r\n", "..leading\r\n", "Last line\r\n", ".\r\n"}));
        QVERIFY(s.errors.isEmpty());
    }

    void refusedRecipientFailsTheSend() {
        // The script ends at the 550. The expected error text is the reply with its code removed,
        // and a single MAIL FROM shows that the Cc list is never tried once the To list fails.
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
        // Three transactions, for To, Cc and Bcc in that order, each closed by RSET.
        FakeServer server(Greeted(Transaction({"bob@example.org"}) + Transaction({"carol@example.org"}) +
                                  Transaction({"dave@example.org", "erin@example.org"}) +
                                  QList<S::Step>{S::Expect("QUIT"), S::Send("221 bye\r\n")}));
        Session s(server);
        s.smtp.Connect();
        TQelMsg msg;
        Fill(msg);
        // Leading, trailing and doubled commas and blank entries must be skipped. The comma inside
        // the quoted name "Erin, E." must not split that address.
        msg.SendTo = "Bob <bob@example.org>,";
        msg.CC = ",carol@example.org, ";
        msg.BCC = "dave@example.org,,\"Erin, E.\" <erin@example.org>";
        QVERIFY(s.smtp.Send(msg));
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
        const QByteArrayList received = server.Received();
        QCOMPARE(CountStarting(received, "RSET"), 3);
        QVERIFY(CountStarting(received, "RCPT TO:<>") == 0);
        // DataOf returns only the first transaction, the copy for the To list. So this checks that
        // the Bcc address is absent from the message bob receives.
        QVERIFY(!DataOf(received).join().contains("dave@example.org"));
        QVERIFY(s.errors.isEmpty());
    }

    void connectionCutAfterData() {
        // The server sends a partial reply, "25", and closes. The client must throw ESocketError
        // rather than return false, and still report SocketClosed through OnError.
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
        // The server stays silent for 1500 ms after EHLO while the client waits at most 300 ms.
        // Connect must return well within the pause, which shows the time-out covers the wait for
        // a reply.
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
        // A 554 greeting fails Connect, and the reply code itself is reported.
        FakeServer server({S::Send("554 go away\r\n")});
        Session s(server);
        s.smtp.Connect();
        QVERIFY(s.smtp.Failed);
        QCOMPARE(s.errors, QList<int>{554});
        QVERIFY(!s.smtp.Connected);
    }

    // STARTTLS offered and then refused: the session ends rather than going on in clear text.
    void refusedStartTlsEndsTheSession() {
        // STARTTLS is offered and then refused with 454. Credentials are set so that a client
        // going on in clear text would send AUTH, which the script never expects.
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

    // EHLO names the machine by its qualified name, else by the address literal of this end. A login that is
    // not sent (no AUTH, or AUTH offered in clear text) is said, never silent; the password stays home.
    void ehloNameAndSkippedLogin_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QByteArray>("ehlo");
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<QString>("note");
        QTest::newRow("qualified, no AUTH")
            << QStringLiteral("host.example.com") << QByteArray("EHLO host.example.com\r\n")
            << QByteArray("250-fake\r\n250 8BITMIME\r\n")
            << QStringLiteral("The server did not ask for a password; the message goes without a login.");
        QTest::newRow("unqualified, AUTH in clear")
            << QString() << QByteArray("EHLO [127.0.0.1]\r\n") << QByteArray("250-fake\r\n250 AUTH PLAIN LOGIN\r\n")
            << QStringLiteral("The server offers no encryption; the password was not sent.");
    }
    void ehloNameAndSkippedLogin() {
        QFETCH(QString, machine);
        QFETCH(QByteArray, capabilities);
        // Neither script has an AUTH step, so the only way through is to skip the login and go
        // straight to QUIT.
        FakeServer server({S::Send("220 fake\r\n"), S::Expect("EHLO"), S::Send(capabilities), S::Expect("QUIT"),
                           S::Send("221 bye\r\n")});
        Session s(server);
        // Replacing the lookup makes the EHLO argument independent of the machine running the
        // test.
        s.smtp.HostNameLookup = [machine] {
            return machine;
        };
        s.smtp.UserId = QStringLiteral("alice");
        s.smtp.UserPasswd = QStringLiteral("pw");
        s.smtp.Connect();
        QVERIFY(!s.smtp.Failed);
        QVERIFY(!s.smtp.Authenticated);
        QTEST(s.smtp.AuthNote, "note");
        s.smtp.Quit();
        QCOMPARE(server.Failure(), QString());
        // value(0) yields an empty array rather than failing when nothing was received.
        QTEST(server.Received().value(0), "ehlo");
        QCOMPARE(CountStarting(server.Received(), "AUTH"), 0);
    }

    // A refused RSET after the server took the message: the To list counts as delivered, the Cc list is not
    // sent, and the caller can tell the two apart.
    void refusedResetAfterAcceptedMessage() {
        // The message is accepted with "250 queued", but the RSET that should close the To
        // transaction is refused with 500.
        FakeServer server(Greeted({S::Expect("MAIL FROM:<alice@example.org>"), S::Send("250 ok\r\n"),
                                   S::Expect("RCPT TO:<bob@example.org>"), S::Send("250 ok\r\n"), S::Expect("DATA"),
                                   S::Send("354 go on\r\n"), S::ExpectData(), S::Send("250 queued\r\n"),
                                   S::Expect("RSET"), S::Send("500 5.5.1 no reset today\r\n")}));
        Session s(server);
        s.smtp.Connect();
        TQelMsg msg;
        Fill(msg);
        msg.CC = "carol@example.org";
        QVERIFY(!s.smtp.Send(msg));
        // Send returns false, yet DeliveredLists names "To". A single MAIL FROM shows that the Cc
        // transaction never started.
        QCOMPARE(s.smtp.DeliveredLists, QStringList{QStringLiteral("To")});
        QCOMPARE(s.errors, QList<int>{500});
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(CountStarting(server.Received(), "MAIL FROM"), 1);
    }

    void wrongStateAndMissingFields() {
        // A client that was never connected throws before any network use.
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
        // An empty From throws. Fill then restores it, and a SendTo holding only commas and blanks
        // counts as not specified. The script expects only QUIT, so none of these Sends may write
        // a command.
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

// Runs the tests with a non-GUI application object, which the socket code needs for its event
// handling.
QTEST_GUILESS_MAIN(TestSmtpFaults)
#include "tst_smtp_faults.moc"
