// The whois client against scripted servers that record the exact request and answer in pieces, and against
// refusing, unknown and silent servers; and the error texts.
#include "FakeServer.h"
#include "TestSupport.h"
#include "netutils/HostPort.h"
#include "netutils/Whois.h"

#include <QTcpServer>
#include <QTest>
#include <thread>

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
        QCOMPARE(whois.Query().size(), 50000);
        QVERIFY(server.ClientGaveUp());
    }

    void failures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << "127.0.0.1" << false << "Error WSAECONNREFUSED";
        QTest::newRow("unknown name") << "no-such-host.invalid" << true << "Error WSAHOST_NOT_FOUND";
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
        QCOMPARE(whois.Query(), text);
    }

    // A server that says nothing and closes leaves the answer empty; one that says nothing and stays times out.
    void silentServers() {
        {
            FakeServer server({FakeServer::Expect("quiet.example"), FakeServer::Close()});
            TWhois whois;
            whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
            whois.Port = server.Port();
            whois.Request = QStringLiteral("quiet.example");
            QCOMPARE(whois.Query(), QString());
        }
        {
            FakeServer server({FakeServer::Expect("mute.example"), FakeServer::Pause(1000), FakeServer::Close()});
            TWhois whois;
            whois.SetHostIPAddress(QStringLiteral("127.0.0.1"));
            whois.Port = server.Port();
            whois.TimeOutMs = 300;
            whois.Request = QStringLiteral("mute.example");
            QCOMPARE(whois.Query(), QStringLiteral("Error WSAETIMEDOUT"));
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
        QCOMPARE(whois.Query(), QStringLiteral("Error WSAEINTR"));
        canceller.join();
    }
};

QTEST_MAIN(TestWhois)
#include "tst_whois.moc"
