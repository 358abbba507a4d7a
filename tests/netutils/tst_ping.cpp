// SPDX-License-Identifier: GPL-3.0-or-later
// ICMP echo on loopback with whatever socket this system allows, the refused requests, and the status texts.
#include "netutils/Ping.h"

#include <QSignalSpy>
#include <QTest>

using namespace netutils;

class TestPing : public QObject {
    Q_OBJECT

private slots:
    // Known status codes map to fixed texts, and any code outside that table, such as 11022 or 7,
    // must fall back to "ICMP error #" followed by the code in decimal.
    void statusTexts_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << quint32(0) << "No error";
        QTest::newRow("time out") << quint32(11010) << "Request timed out";
        QTest::newRow("ttl") << quint32(11013) << "TTL expired in transit";
        QTest::newRow("host unreachable") << quint32(11003) << "Destination host unreachable";
        QTest::newRow("pending") << quint32(11255) << "Pending";
        QTest::newRow("unknown") << quint32(11022) << "ICMP error #11022";
        QTest::newRow("another unknown") << quint32(7) << "ICMP error #7";
    }
    void statusTexts() {
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(IpStatusText(code), text);
    }

    // The loopback address answers the echo itself, whatever the time-to-live; twice in a row.
    void loopbackAnswers_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("ttl");
        QTest::newRow("56 bytes, ttl 1") << 56 << 1;
        QTest::newRow("no data, ttl 64") << 0 << 64;
        QTest::newRow("large, ttl 255") << 9000 << 255;
    }
    // Both rounds use one TPing object, so the second round checks that it can send again after a
    // reply and that Busy goes from true right after Ping to false once the reply has come.
    void loopbackAnswers() {
        QFETCH(int, size);
        QFETCH(int, ttl);
        TPing ping;
        ping.Address = QStringLiteral("127.0.0.1");
        ping.Size = size;
        ping.TTL = ttl;
        for (int round = 0; round < 2; ++round) {
            // The spy is made inside the loop so that each round counts only its own reply;
            // at(0).at(0) is the first argument of the first OnEchoReply, and 1 means the echo was
            // answered.
            QSignalSpy replies(&ping, &TPing::OnEchoReply);
            ping.Ping();
            QVERIFY(ping.Busy());
            QTRY_COMPARE(replies.count(), 1);
            // ErrorString is printed only when the check fails, so a refused socket or a lost echo
            // shows its reason in the test log.
            QVERIFY2(replies.at(0).at(0).toInt() == 1, qPrintable(ping.ErrorString()));
            QCOMPARE(ping.LastReply().From, QHostAddress(QStringLiteral("127.0.0.1")));
            QCOMPARE(ping.LastReply().Status, ipstatus::Success);
            QVERIFY(ping.LastReply().RoundTripMs >= 0);
            // After a success some echo socket must have been opened, whichever kind the system
            // allowed.
            QVERIFY(ping.SocketKind() != EchoSocketKind::None);
            // Run where ping sockets are allowed, the requests must go through one.
            if (qEnvironmentVariable("MERVO_EXPECT_ECHO_SOCKET") == QStringLiteral("ping"))
                QCOMPARE(ping.SocketKind(), EchoSocketKind::Ping);
            QVERIFY(!ping.Busy());
        }
    }

    void refusedRequestsAnswerZeroOnce_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("ttl");
        QTest::addColumn<QString>("error");
        QTest::newRow("a name") << "localhost" << 56 << 1 << "Invalid host address";
        QTest::newRow("IPv6") << "::1" << 56 << 1 << "Invalid host address";
        QTest::newRow("negative size") << "127.0.0.1" << -1 << 1 << "Bad request";
        QTest::newRow("ttl 0") << "127.0.0.1" << 56 << 0 << "Bad request";
        QTest::newRow("ttl 256") << "127.0.0.1" << 56 << 256 << "Bad request";
    }
    // Names, IPv6 addresses, negative sizes and a TTL outside 1 to 255 are all refused; each must
    // be reported exactly once, through OnEchoReply with 0, with an ErrorString that starts with
    // the row's text.
    void refusedRequestsAnswerZeroOnce() {
        QFETCH(QString, address);
        QFETCH(int, size);
        QFETCH(int, ttl);
        QFETCH(QString, error);
        TPing ping;
        ping.Address = address;
        ping.Size = size;
        ping.TTL = ttl;
        QSignalSpy replies(&ping, &TPing::OnEchoReply);
        ping.Ping();
        // Never from inside Ping: a caller probing again from the event must not nest.
        QCOMPARE(replies.count(), 0);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.at(0).at(0).toInt(), 0);
        QVERIFY2(ping.ErrorString().startsWith(error), qPrintable(ping.ErrorString()));
        // The 50 ms wait gives a second, duplicate report the chance to arrive before the count is
        // checked again.
        QTest::qWait(50);
        QCOMPARE(replies.count(), 1);
    }

    // The failure of a refused request is reported later; a request sent meanwhile must not take it as its own.
    void aNewRequestIsNotAnsweredByAnOldFailure() {
        TPing ping;
        QSignalSpy replies(&ping, &TPing::OnEchoReply);
        ping.Address = QStringLiteral("not an address");
        ping.Ping();
        // The second Ping starts before control returns to the event loop, so the first request's
        // failure is still queued when the new request begins.
        ping.Address = QStringLiteral("127.0.0.1");
        ping.Ping();
        QTRY_COMPARE(replies.count(), 1);
        QVERIFY2(replies.at(0).at(0).toInt() == 1, qPrintable(ping.ErrorString()));
        QCOMPARE(ping.LastReply().From, QHostAddress(QStringLiteral("127.0.0.1")));
        QTest::qWait(50);
        // The queued failure must be dropped rather than delivered late as a second answer.
        QCOMPARE(replies.count(), 1);
    }

    void cancelSilencesTheRequest() {
        TPing ping;
        ping.Address = QStringLiteral("127.0.0.1");
        QSignalSpy replies(&ping, &TPing::OnEchoReply);
        ping.Ping();
        ping.Cancel();
        // 200 ms is long enough for a loopback echo to come back, so a count of zero shows that
        // Cancel suppressed the reply rather than the reply not having arrived yet.
        QTest::qWait(200);
        QCOMPARE(replies.count(), 0);
        QVERIFY(!ping.Busy());
    }
};

QTEST_MAIN(TestPing)
#include "tst_ping.moc"
