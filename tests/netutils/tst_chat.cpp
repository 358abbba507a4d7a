// SPDX-License-Identifier: GPL-3.0-or-later
// The chat server and clients in one process over loopback: relaying, the user count, and hostile clients.
#include "TestSupport.h"
#include "netutils/Chat.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace netutils;

namespace {
// A client that keeps every line it receives.
struct Member {
    TChatClient client;
    QStringList heard;
    QStringList lost;
    Member() {
        // Both lambdas use the client as their context object, so they stop being called once the
        // client is destroyed; heard and lost fill only while the event loop runs, which the
        // QTRY_* macros and qWait provide.
        QObject::connect(&client, &TChatClient::LineReceived, &client, [this](const QString& line) { heard << line; });
        QObject::connect(&client, &TChatClient::Lost, &client, [this](const QString& why) { lost << why; });
    }
    // Returns false if no Connected signal arrives within 5 seconds. Otherwise it sends the
    // "Welcome To: " line that the server relays to every member, and returns SendLine's result.
    bool join(quint16 port, const QString& nick) {
        // The spy must exist before ConnectTo is called, or a connection made quickly could emit
        // Connected before anyone is listening for it.
        QSignalSpy connected(&client, &TChatClient::Connected);
        client.ConnectTo(QStringLiteral("127.0.0.1"), port);
        if (!connected.wait(5000))
            return false;
        return client.SendLine(QStringLiteral("Welcome To: ") + nick);
    }
};
} // namespace

class TestChat : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the bytes fed in, whether every line fits kChatMaxLine, the complete lines
    // expected, and the bytes that should stay in the buffer. When fits is false, only the return
    // value is checked.
    void linesAreCutAtLineEnds_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("left");
        // Both CR LF and a bare LF end a line, and neither ending is kept in the line.
        QTest::newRow("CR LF and LF") << QByteArray("a: hi\r\nb: yo\n") << true << QByteArrayList{"a: hi", "b: yo"}
                                      << QByteArray();
        QTest::newRow("a line still coming")
            << QByteArray("a: hi\r\nb: y") << true << QByteArrayList{"a: hi"} << QByteArray("b: y");
        // A line end on its own still yields one line, an empty one.
        QTest::newRow("empty message") << QByteArray("\r\n") << true << QByteArrayList{""} << QByteArray();
        // A line of exactly kChatMaxLine bytes is accepted. One byte more fails even though the
        // line is ended.
        QTest::newRow("longest line") << QByteArray(kChatMaxLine, 'x') + "\r\n"
                                      << true << QByteArrayList{QByteArray(kChatMaxLine, 'x')} << QByteArray();
        QTest::newRow("one byte too long") << QByteArray(kChatMaxLine + 1, 'x') + "\r\n"
                                           << false << QByteArrayList{} << QByteArray();
        QTest::newRow("too long and unended")
            << QByteArray(kChatMaxLine + 2, 'x') << false << QByteArrayList{} << QByteArray(kChatMaxLine + 2, 'x');
    }
    void linesAreCutAtLineEnds() {
        QFETCH(QByteArray, input);
        QFETCH(bool, fits);
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, left);
        QList<QByteArray> got;
        // TakeChatLines changes input in place, moving the whole lines into got, so input is then
        // compared with the expected remainder.
        QCOMPARE(TakeChatLines(input, got), fits);
        if (fits) {
            QCOMPARE(got, lines);
            QCOMPARE(input, left);
        }
    }

    // Each member hears the welcome lines and every message once, in the server's order, its own included.
    void twoMembersHearTheSameConversation() {
        TChatServer server;
        QVERIFY2(server.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost),
                 qPrintable(server.ErrorText()));
        // The spy is set up before anyone joins, so it records every change to the user count.
        QSignalSpy users(&server, &TChatServer::UsersChanged);
        Member ann;
        Member bob;
        QVERIFY(ann.join(server.Port(), QStringLiteral("ann")));
        // ann hears her own welcome line as well.
        QTRY_COMPARE(ann.heard, QStringList{QStringLiteral("Welcome To: ann")});
        QVERIFY(bob.join(server.Port(), QStringLiteral("bob")));
        // The second line is bob's welcome. Waiting for it makes sure the server counts both
        // members before Users() is read.
        QTRY_COMPARE(ann.heard.size(), 2);
        QCOMPARE(server.Users(), 2);
        // Only "ann: hello" is expected to reach the others. The unended "not sent" after the line
        // end never appears in the transcript.
        QVERIFY(ann.client.SendLine(QStringLiteral("ann: hello\r\nnot sent")));
        // A message that is empty after its "bob: " prefix is still relayed.
        QVERIFY(bob.client.SendLine(QStringLiteral("bob: ")));
        const QStringList all{QStringLiteral("Welcome To: ann"), QStringLiteral("Welcome To: bob"),
                              QStringLiteral("ann: hello"), QStringLiteral("bob: ")};
        QTRY_COMPARE(ann.heard, all);
        // bob joined after ann's welcome, so he hears everything except the first line.
        QTRY_COMPARE(bob.heard, all.mid(1));

        // A disconnect the client asks for itself is expected to emit no Lost. After it, SendLine
        // returns false.
        bob.client.Disconnect();
        QTRY_COMPARE(server.Users(), 1);
        QVERIFY(bob.lost.isEmpty());
        QVERIFY(!bob.client.SendLine(QStringLiteral("bob: gone")));
        // The same nick may join again, and the last UsersChanged signal carries the new count as
        // its first argument: 2.
        QVERIFY(bob.join(server.Port(), QStringLiteral("bob")));
        QTRY_COMPARE(server.Users(), 2);
        QCOMPARE(users.last().at(0).toInt(), 2);

        // Stopping the server ends ann's connection from the far side. This is reported once
        // through Lost, and the count drops to 0.
        server.Stop();
        QTRY_COMPARE(ann.lost.size(), 1);
        QCOMPARE(server.Users(), 0);
    }

    // A client sending a 1 MB line is dropped; the others go on.
    void anOverlongLineDropsItsSender() {
        TChatServer server;
        QVERIFY(server.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost));
        Member good;
        QVERIFY(good.join(server.Port(), QStringLiteral("good")));
        // A bare socket sends no welcome, yet the test expects the server to count it as a user as
        // soon as it connects.
        QTcpSocket hostile;
        hostile.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(hostile.waitForConnected(5000));
        QTRY_COMPARE(server.Users(), 2);
        // 1 << 20 = 1,048,576 bytes is far past kChatMaxLine, so the server drops this sender.
        hostile.write(QByteArray(1 << 20, 'x') + "\r\n");
        QTRY_COMPARE(server.Users(), 1);
        QVERIFY(good.client.SendLine(QStringLiteral("good: still here")));
        // good hears two lines, its own welcome and the new message. None of the hostile bytes are
        // relayed.
        QTRY_COMPARE(good.heard.size(), 2);
        QCOMPARE(good.heard.last(), QStringLiteral("good: still here"));
    }

    // A client that never reads is dropped once the lines for it pile up; the others keep hearing.
    void aClientThatNeverReadsIsDropped() {
        TChatServer server;
        // A 64 KiB cap on one client's pending output makes the deaf client cross it after far
        // fewer lines.
        server.MaxPendingOutput = 64 * 1024;
        QVERIFY(server.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost));
        Member good;
        QVERIFY(good.join(server.Port(), QStringLiteral("good")));
        QTcpSocket deaf;
        // A 4096-byte kernel receive buffer, a 1-byte Qt read buffer and no reads at all keep the
        // server's writes to this socket from draining.
        deaf.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        deaf.setReadBufferSize(1);
        deaf.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(deaf.waitForConnected(5000));
        QTRY_COMPARE(server.Users(), 2);
        // Each line is "good: " plus 4000 characters, 4006 in all.
        const QString line = QStringLiteral("good: ") + QString(4000, u'y');
        int sent = 0;
        // The good member reads as the lines come: it is let catch up every few lines, so that only the deaf
        // one's output piles up however slowly a loaded machine runs this process.
        QElapsedTimer clock;
        clock.start();
        // The loop runs until the server drops a user. The limits of 5000 lines and 60 seconds
        // keep a failure from hanging the test.
        while (server.Users() == 2 && sent < 5000 && clock.elapsed() < 60000) {
            QVERIFY(good.client.SendLine(line));
            ++sent;
            // On every 5th line, the loop waits until good has heard every line sent so far plus
            // its welcome, which is sent + 1.
            if (sent % 5 == 0)
                while (good.heard.size() < sent + 1 && clock.elapsed() < 60000)
                    QTest::qWait(1);
        }
        QTRY_COMPARE(server.Users(), 1);
        // good loses nothing: it hears its welcome and every line it sent.
        QTRY_COMPARE(good.heard.size(), sent + 1);
    }

    // One member's burst of ordinary lines, far more than a client's backlog may hold, drops nobody: it is
    // relayed in turns between which the connections send, and every member hears every line.
    void aBurstDropsNobody() {
        TChatServer server;
        QVERIFY(server.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost));
        Member ann;
        Member bob;
        QVERIFY(ann.join(server.Port(), QStringLiteral("ann")));
        QVERIFY(bob.join(server.Port(), QStringLiteral("bob")));
        QTRY_COMPARE(server.Users(), 2);
        QTRY_VERIFY(bob.heard.contains(QStringLiteral("Welcome To: bob")));
        QTRY_VERIFY(ann.heard.contains(QStringLiteral("Welcome To: bob")));
        const qsizetype annBefore = ann.heard.size(), bobBefore = bob.heard.size();
        QTcpSocket burst;
        burst.connectToHost(QHostAddress::LocalHost, server.Port());
        QVERIFY(burst.waitForConnected(5000));
        QTRY_COMPARE(server.Users(), 3);
        // 3,000 lines of 100 bytes in one write.
        QByteArray lines;
        for (int i = 0; i < 3000; ++i)
            lines += "burst: " + QByteArray::number(i).rightJustified(91, '.') + "\r\n";
        QCOMPARE(lines.size(), 300000);
        burst.write(lines);
        QByteArray echoed;
        // The comma expression appends whatever has arrived before each test, so the retries add
        // up. The sender hears its own 300,000 bytes echoed back unchanged, because it sent no
        // welcome.
        QTRY_VERIFY_WITH_TIMEOUT((echoed += burst.readAll(), echoed.size() >= lines.size()), 60000);
        QCOMPARE(echoed, lines);
        QTRY_COMPARE_WITH_TIMEOUT(bob.heard.size(), bobBefore + 3000, 60000);
        QTRY_COMPARE(ann.heard.size(), annBefore + 3000);
        // Both members hear the burst in the same order.
        QCOMPARE(bob.heard.mid(bobBefore), ann.heard.mid(annBefore));
        QCOMPARE(server.Users(), 3);
        QVERIFY(ann.lost.isEmpty() && bob.lost.isEmpty());
        QVERIFY(bob.client.SendLine(QStringLiteral("bob: still here")));
        QTRY_COMPARE(ann.heard.last(), QStringLiteral("bob: still here"));
    }

    void tooManyClientsAreTurnedAway() {
        TChatServer server;
        // With only one client allowed, the second connection is expected to be ended by the
        // server and reported once through Lost. The count stays at 1.
        server.MaxClients = 1;
        QVERIFY(server.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost));
        Member first;
        QVERIFY(first.join(server.Port(), QStringLiteral("first")));
        QTRY_COMPARE(server.Users(), 1);
        Member second;
        second.client.ConnectTo(QStringLiteral("127.0.0.1"), server.Port());
        QTRY_COMPARE(second.lost.size(), 1);
        QCOMPARE(server.Users(), 1);
    }

    void failuresToStartAndToConnect() {
        TChatServer server;
        // Port 0 is refused before any bind is tried, with this exact message.
        QVERIFY(!server.Start(0, QHostAddress::LocalHost));
        QCOMPARE(server.ErrorText(), QStringLiteral("The port must be a number from 1 to 65535."));
        TChatServer holder;
        QVERIFY(holder.Start(testsupport::freeLoopbackPort(), QHostAddress::LocalHost));
        // The holder already uses this port, so a second Start on it fails and leaves some error
        // text.
        QVERIFY(!server.Start(holder.Port(), QHostAddress::LocalHost));
        QVERIFY(!server.ErrorText().isEmpty());
        const quint16 port = holder.Port();
        // Once the holder stops, nothing listens on the port, so the connect attempt is expected
        // to emit Failed once and leave the client unconnected.
        holder.Stop();

        TChatClient client;
        QSignalSpy failed(&client, &TChatClient::Failed);
        client.ConnectTo(QStringLiteral("127.0.0.1"), port);
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!client.IsConnected());
    }
};

QTEST_MAIN(TestChat)
#include "tst_chat.moc"
