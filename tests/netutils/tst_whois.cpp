// SPDX-License-Identifier: GPL-3.0-or-later
// The whois client against scripted servers that record the exact request and answer in pieces, and against
// refusing, unknown and silent servers; and the error texts.
#include "FakeServer.h"
#include "TestSupport.h"
#include "netutils/HostPort.h"
#include "netutils/Whois.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

// Frames of a function that has returned stay poisoned, so that a late write into one is caught.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=1";
}

using namespace netutils;

class TestWhois : public QObject {
    Q_OBJECT

private slots:
    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 61 << "Error WSAECONNREFUSED";
        QTest::newRow("host not found") << 1001 << "Error WSAHOST_NOT_FOUND";
        QTest::newRow("first of the run") << 35 << "Error WSAEWOULDBLOCK";
        QTest::newRow("last of the run") << 71 << "Error WSAEREMOTE";
        QTest::newRow("timed out") << 60 << "Error WSAETIMEDOUT";
        QTest::newRow("interrupted") << 4 << "Error WSAEINTR";
        QTest::newRow("not initialised") << 93 << "Error WSANOTINITIALISED";
        QTest::newRow("no data") << 1004 << "Error WSANO_DATA";
        QTest::newRow("success has no text") << 0 << "";
        QTest::newRow("a gap in the table") << 72 << "";
        QTest::newRow("past the end") << 1005 << "";
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(TWhois::ErrorText(code), text);
    }

    void hostAndPort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << "whois.example" << true << "whois.example" << 43;
        QTest::newRow("name and port") << "whois.example:4343" << true << "whois.example" << 4343;
        QTest::newRow("bracketed IPv6 and port") << "[::1]:4343" << true << "::1" << 4343;
        QTest::newRow("bracketed IPv6") << "[::1]" << true << "::1" << 43;
        QTest::newRow("bare IPv6") << "::1" << true << "::1" << 43;
        QTest::newRow("port 0") << "a.example:0" << false << "" << 0;
        QTest::newRow("port too big") << "a.example:65536" << false << "" << 0;
        QTest::newRow("empty port") << "a.example:" << false << "" << 0;
        QTest::newRow("no host") << ":43" << false << "" << 0;
        QTest::newRow("junk after bracket") << "[::1]x" << false << "" << 0;
    }
    void hostAndPort() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString gotHost;
        quint16 gotPort = 43;
        QCOMPARE(SplitHostPort(text, gotHost, gotPort), ok);
        if (!ok)
            return;
        QCOMPARE(gotHost, host);
        QCOMPARE(int(gotPort), port);
    }

    // The request goes out as the text and CR LF, whatever its length; the answer comes in pieces, with a
    // zero byte inside and a last line without a line end, and is kept whole and in order.
    void requestLineAndAnswerInPieces_data() {
        QTest::addColumn<QString>("request");
        QTest::newRow("20 characters") << "mervo-example-20.org";
        QTest::newRow("longer than 47") << QString(60, u'a') + QStringLiteral(".example");
    }
    void requestLineAndAnswerInPieces() {
        QFETCH(QString, request);
        const QByteArray first = QByteArray("Domain Name: MERVO-EXAMPLE.ORG\r\n").repeated(12);
        const QByteArray second = QByteArray("Registrar: Example\0 Registrar\r\n", 31).repeated(10);
        // The last line need not end with a line break: the server closing ends it.
        const QByteArray tail = "% end of answer";
        FakeServer server({FakeServer::Expect(request.toUtf8()), FakeServer::Send(first), FakeServer::Pause(100),
                           FakeServer::Send(second), FakeServer::Send(tail), FakeServer::Close()});
        TWhois whois;
        whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois.Port = server.Port();
        whois.Request = request;
        const QString answer = whois.Query();
        QCOMPARE(server.Failure(), QString());
        QCOMPARE(server.Received(), QByteArrayList{request.toUtf8() + "\r\n"});
        QVERIFY(first.size() + second.size() > 500);
        QCOMPARE(answer, QString::fromUtf8(first + QByteArray(second).replace('\0', QByteArray()) + tail));
    }

    // Two queries in a row use two connections.
    void eachQueryHasItsOwnConnection() {
        for (int i = 0; i < 2; ++i) {
            FakeServer server({FakeServer::Expect("a.example"), FakeServer::Send("answer\r\n"), FakeServer::Close()});
            TWhois whois;
            whois.SetHostName(QStringLiteral("localhost"));
            QVERIFY(whois.HostIPAddress().isEmpty());
            whois.Port = server.Port();
            whois.Request = QStringLiteral("a.example");
            QCOMPARE(whois.Query(), QStringLiteral("answer\r\n"));
            QCOMPARE(server.Failure(), QString());
        }
    }

    void answerDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("owner: M\xc3\xbcller\r\n") << QStringLiteral(u"owner: M\u00fcller\r\n");
        QTest::newRow("Latin-1") << QByteArray("owner: M\xfcller\r\n") << QStringLiteral(u"owner: M\u00fcller\r\n");
        QTest::newRow("ASCII") << QByteArray("owner: Muller\r\n") << QStringLiteral(u"owner: Muller\r\n");
    }
    void answerDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        FakeServer server({FakeServer::Expect("a.example"), FakeServer::Send(bytes), FakeServer::Close()});
        TWhois whois;
        whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois.Port = server.Port();
        whois.Request = QStringLiteral("a.example");
        QCOMPARE(whois.Query(), shown);
    }

    void anAnswerStopsAtItsCap() {
        FakeServer server({FakeServer::Expect("big.example"), FakeServer::Flood(QByteArray(1000, 'x'))});
        TWhois whois;
        whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois.Port = server.Port();
        whois.Request = QStringLiteral("big.example");
        whois.MaxAnswerBytes = 50000;
        // What came is kept, and a last line says that the answer was cut there.
        const QString answer = whois.Query();
        QVERIFY(whois.Cut());
        QCOMPARE(answer, QString(50000, u'x') + QStringLiteral("\r\n[The answer was cut here, at 50000 bytes.]"));
        QVERIFY(server.ClientGaveUp());
    }

    // A server that drips its answer, each byte well within the time-out, is stopped when the time-out for the
    // whole answer has passed; what came by then is shown with a word on why it stops there.
    void aDrippingAnswerStopsAtTheDeadline() {
        FakeServer server({FakeServer::Expect("drip.example"), FakeServer::Drip("d", 50)});
        auto whois = std::make_shared<TWhois>();
        whois->SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois->Port = server.Port();
        whois->TimeOutMs = 800;
        whois->Request = QStringLiteral("drip.example");
        QElapsedTimer clock;
        clock.start();
        QString answer;
        // The stream waits on its thread's events, which a Qt thread has.
        std::unique_ptr<QThread> worker(QThread::create([&answer, whois] { answer = whois->Query(); }));
        worker->start();
        const bool ended = worker->wait(QDeadlineTimer(8000));
        if (!ended) {
            whois->Cancel();
            worker->wait();
        }
        QVERIFY2(ended, "the query was still running 8 s after it began");
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(answer.startsWith(QStringLiteral("ddd")));
        QVERIFY2(answer.endsWith(QStringLiteral("\r\n[The answer stopped here: Error WSAETIMEDOUT.]")),
                 qPrintable(answer));
        QVERIFY(!whois->Cut());
    }

    // A cancel from another thread that comes just as a query ends may not touch the stream the query has let go
    // (the sanitizer watches): many short queries, each met by cancels from a thread that does nothing else.
    void cancelRacingTheEndOfAQuery() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                client->write("answer\r\n");
                client->disconnectFromHost();
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
        TWhois whois;
        whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois.Port = server.serverPort();
        whois.Request = QStringLiteral("race.example");
        std::atomic<bool> stop{false};
        std::thread canceller([&] {
            while (!stop.load())
                whois.Cancel();
        });
        QThread* worker = QThread::create([&whois] {
            for (int i = 0; i < 400; ++i)
                whois.Query();
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
        stop.store(true);
        canceller.join();
        delete worker;
    }

    void failures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QString>("text");
        // The error's name, then what it means in words.
        QTest::newRow("refused") << "127.0.0.1" << false
                                 << "Error WSAECONNREFUSED: nothing listens on port %1 of the server";
        QTest::newRow("unknown name") << "no-such-host.invalid" << true
                                      << "Error WSAHOST_NOT_FOUND: no host has the name \"no-such-host.invalid\"";
    }
    void failures() {
        QFETCH(QString, host);
        QFETCH(bool, byName);
        QFETCH(QString, text);
        const quint16 closedPort = testsupport::freeLoopbackPort();
        TWhois whois;
        if (byName)
            whois.SetHostName(host);
        else
            whois.SetHostIPAddress(host);
        whois.Port = closedPort;
        whois.Request = QStringLiteral("x.example");
        QCOMPARE(whois.Query(), text.contains(u"%1") ? text.arg(closedPort) : text);
    }

    // A server that says nothing and closes is said to have closed; one that says nothing and stays times out.
    void silentServers() {
        {
            FakeServer server({FakeServer::Expect("quiet.example"), FakeServer::Close()});
            TWhois whois;
            whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
            whois.Port = server.Port();
            whois.Request = QStringLiteral("quiet.example");
            QCOMPARE(whois.Query(), QStringLiteral("The server closed the connection without answering."));
        }
        {
            FakeServer server({FakeServer::Expect("mute.example"), FakeServer::Pause(1000), FakeServer::Close()});
            TWhois whois;
            whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
            whois.Port = server.Port();
            whois.TimeOutMs = 300;
            whois.Request = QStringLiteral("mute.example");
            QCOMPARE(whois.Query(), QStringLiteral("Error WSAETIMEDOUT: the server did not answer within 300 ms"));
        }
    }

    // Cancel from another thread ends a query that waits on a silent server: without it the query would
    // wait out the pause and come back with the server's empty answer.
    void cancelEndsAWaitingQuery() {
        FakeServer server({FakeServer::Expect("slow.example"), FakeServer::Pause(1500), FakeServer::Close()});
        TWhois whois;
        whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
        whois.Port = server.Port();
        whois.Request = QStringLiteral("slow.example");
        std::thread canceller([&server, &whois] {
            if (server.WaitForPause(5000))
                whois.Cancel();
        });
        QCOMPARE(whois.Query(), QStringLiteral("Error WSAEINTR: the query was cancelled"));
        canceller.join();
    }
};

QTEST_MAIN(TestWhois)
#include "tst_whois.moc"
