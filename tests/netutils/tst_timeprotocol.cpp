// SPDX-License-Identifier: GPL-3.0-or-later
// The Time protocol: the conversion of the four bytes, and the client against xinetd's own time service over
// TCP and UDP, and against scripted servers that answer short, not at all, or refuse.
#include "TestSupport.h"
#include "netutils/TimeProtocol.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

using namespace netutils;

namespace {
// Expected instants are built in UTC so that the comparisons do not depend on the machine's time
// zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The port of the running xinetd, from the file its fixture wrote.
quint16 timePeerPort() {
    // A result of 0 means no port: the variable is unset, the file cannot be opened, or no
    // TIME_PORT line is found; the caller turns 0 into a failed check.
    QFile env(qEnvironmentVariable("MERVO_TIME_PEER_ENV"));
    if (!env.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : env.readAll().split('\n'))
        if (line.startsWith("TIME_PORT="))
            return static_cast<quint16>(line.mid(10).toUInt());
    return 0;
}

// A server that answers each connection with `answer` and closes it, or holds it open when told to.
struct ScriptedServer {
    QTcpServer server;
    // Held sockets are kept open without a reply; sockets from nextPendingConnection are children
    // of the server, so they go when the server is destroyed.
    QList<QTcpSocket*> held;
    // Counts accepted connections, so a test can show that a second request opened none.
    int connections = 0;
    ScriptedServer(const QByteArray& answer, bool hold) {
        // Port 0 lets the system pick a free loopback port, which tests read back with serverPort.
        server.listen(QHostAddress::LocalHost);
        // The lambda captures this, so the struct must stay where it is while the server lives;
        // the server as the context object ends the connection when it is destroyed.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, answer, hold] {
            // One newConnection signal can stand for several pending clients, so the loop drains
            // them all.
            while (QTcpSocket* client = server.nextPendingConnection()) {
                ++connections;
                client->write(answer);
                if (hold)
                    held << client;
                else
                    client->disconnectFromHost();
            }
        });
    }
};
} // namespace

class TestTimeProtocol : public QObject {
    Q_OBJECT

private slots:
    // The bytes are read big-endian: 0x80000000 is 2147483648 seconds, which falls in 1968. Values
    // with the top bit clear come after the wrap, so 0x00000000 is one second after 0xFFFFFFFF,
    // and 0x7FFFFFFF is the last instant in 2104.
    void fourBytesGiveTheInstant_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("E7000000") << QByteArray::fromHex("E7000000") << utc(2022, 10, 23, 18, 1, 36);
        QTest::newRow("80000000: first of the old era")
            << QByteArray::fromHex("80000000") << utc(1968, 1, 20, 3, 14, 8);
        QTest::newRow("FFFFFFFF: last before the wrap")
            << QByteArray::fromHex("FFFFFFFF") << utc(2036, 2, 7, 6, 28, 15);
        QTest::newRow("00000000: the wrap itself") << QByteArray::fromHex("00000000") << utc(2036, 2, 7, 6, 28, 16);
        QTest::newRow("7FFFFFFF: last of the new era")
            << QByteArray::fromHex("7FFFFFFF") << utc(2104, 2, 26, 9, 42, 23);
        // Only the first four bytes count, so a fifth byte does not change the instant.
        QTest::newRow("extra bytes ignored") << QByteArray::fromHex("E700000001") << utc(2022, 10, 23, 18, 1, 36);
    }
    void fourBytesGiveTheInstant() {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> time = TimeFromRfc868(bytes);
        QVERIFY(time.has_value());
        QCOMPARE(*time, expected);
        // QDateTime equality compares instants across time specs, so the UTC spec of the result is
        // checked on its own.
        QCOMPARE(time->timeSpec(), Qt::UTC);
    }

    // Three bytes and an empty array must both give no value rather than a partial time.
    void fewerThanFourBytesAreNoTime() {
        QVERIFY(!TimeFromRfc868(QByteArray::fromHex("E70000")).has_value());
        QVERIFY(!TimeFromRfc868(QByteArray()).has_value());
    }

    // xinetd's built-in service tells the machine's own clock, so the answer lies within a few seconds of it.
    void realServerOverTcpAndUdp_data() {
        QTest::addColumn<QString>("proto");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("udp") << "udp";
    }
    void realServerOverTcpAndUdp() {
        QFETCH(QString, proto);
        const quint16 port = timePeerPort();
        QVERIFY2(port != 0, "the xinetd time service did not start");
        TWSTimeClient client;
        client.Addr = QStringLiteral("127.0.0.1");
        client.Port = port;
        client.Proto = proto;
        QSignalSpy times(&client, &TWSTimeClient::OnTime);
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        client.GetTime();
        QTRY_COMPARE(times.count(), 1);
        QCOMPARE(errors.count(), 0);
        const QDateTime got = times.at(0).at(0).toDateTime();
        // before is taken ahead of GetTime, and the five-second window allows for the delay of the
        // round trip and for whole-second resolution.
        QVERIFY2(qAbs(before.secsTo(got)) <= 5, qPrintable(got.toString(Qt::ISODate)));
        QVERIFY(!client.Busy());
    }

    void scriptedServers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("timeExpected");
        // A time is expected only when at least four bytes arrive. The held four-byte row shows
        // that the client does not wait for the close, and the held empty row can end only by the
        // time-out.
        QTest::newRow("four bytes and more, then close") << QByteArray::fromHex("E7000000FFFF") << false << true;
        QTest::newRow("four bytes, connection held") << QByteArray::fromHex("E7000000") << true << true;
        QTest::newRow("three bytes, then close") << QByteArray::fromHex("E70000") << false << false;
        QTest::newRow("nothing, then close") << QByteArray() << false << false;
        QTest::newRow("nothing, connection held") << QByteArray() << true << false;
    }
    void scriptedServers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hold);
        QFETCH(bool, timeExpected);
        ScriptedServer peer(answer, hold);
        TWSTimeClient client;
        client.Addr = QStringLiteral("127.0.0.1");
        client.Port = peer.server.serverPort();
        // 500 ms keeps the held, silent case well inside QTRY_COMPARE's default wait.
        client.TimeOutMs = 500;
        QSignalSpy times(&client, &TWSTimeClient::OnTime);
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        client.GetTime();
        // Exactly one of OnTime or OnError must fire, whichever way the exchange ends.
        QTRY_COMPARE(times.count() + errors.count(), 1);
        QCOMPARE(times.count(), timeExpected ? 1 : 0);
        if (timeExpected)
            QCOMPARE(times.at(0).at(0).toDateTime(), utc(2022, 10, 23, 18, 1, 36));
        // The count is checked again after 50 ms, so a late close or time-out after the first
        // outcome must not add a second signal.
        QTest::qWait(50);
        QCOMPARE(times.count() + errors.count(), 1);
        QVERIFY(!client.Busy());
    }

    // Over TCP a second request while the first connection is open does nothing.
    void secondTcpRequestWhileOpenDoesNothing() {
        ScriptedServer peer(QByteArray(), true);
        TWSTimeClient client;
        client.Addr = QStringLiteral("127.0.0.1");
        client.Port = peer.server.serverPort();
        // The first request runs into its 800 ms time-out against the silent, held server; the
        // second GetTime is issued while that connection is still open.
        client.TimeOutMs = 800;
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        client.GetTime();
        QTRY_COMPARE(peer.connections, 1);
        client.GetTime();
        QTRY_COMPARE(errors.count(), 1);
        // Still one connection: the second GetTime opened nothing, and the single error is the
        // first request's time-out.
        QCOMPARE(peer.connections, 1);
    }

    void refusedAndUnresolvableAreErrors_data() {
        QTest::addColumn<QString>("proto");
        QTest::addColumn<QString>("host");
        QTest::newRow("tcp refused") << "tcp"
                                     << "127.0.0.1";
        QTest::newRow("tcp no such name") << "tcp"
                                          << "no-such-host.invalid";
        QTest::newRow("udp no such name") << "udp"
                                          << "no-such-host.invalid";
    }
    void refusedAndUnresolvableAreErrors() {
        QFETCH(QString, proto);
        QFETCH(QString, host);
        const quint16 closedPort = testsupport::freeLoopbackPort();
        TWSTimeClient client;
        client.Addr = host;
        client.Proto = proto;
        client.Port = closedPort;
        client.TimeOutMs = 3000;
        QSignalSpy times(&client, &TWSTimeClient::OnTime);
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        client.GetTime();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(times.count(), 0);
        // Each failure must carry a non-empty message.
        QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    }

    // A short datagram is an error, not a time.
    void shortDatagramIsAnError() {
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        connect(&server, &QUdpSocket::readyRead, &server, [&server] {
            QHostAddress from;
            quint16 port = 0;
            // The request's content is ignored; readDatagram drops whatever does not fit in 16
            // bytes.
            char ignored[16];
            server.readDatagram(ignored, sizeof ignored, &from, &port);
            // The two-byte reply goes back to the client's own address and port, so only its
            // length can make it fail.
            server.writeDatagram(QByteArray::fromHex("E700"), from, port);
        });
        TWSTimeClient client;
        client.Addr = QStringLiteral("127.0.0.1");
        client.Proto = QStringLiteral("udp");
        client.Port = server.localPort();
        QSignalSpy times(&client, &TWSTimeClient::OnTime);
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        client.GetTime();
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(times.count(), 0);
    }

    // A datagram that does not come from the address and port asked is no answer: another port of the server's
    // address and another loopback address both send a forged time first; only the server's own time counts.
    void forgedDatagramsAreNotTheTime_data() {
        QTest::addColumn<QString>("forger");
        QTest::newRow("another port") << "127.0.0.1";
        QTest::newRow("another address") << "127.0.0.2";
    }
    void forgedDatagramsAreNotTheTime() {
        QFETCH(QString, forger);
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress::LocalHost, 0));
        QUdpSocket forgery;
        QVERIFY(forgery.bind(QHostAddress(forger), 0));
        QByteArray forged = QByteArray::fromHex("80000000");
        connect(&server, &QUdpSocket::readyRead, &server, [&] {
            QHostAddress from;
            quint16 port = 0;
            char ignored[16];
            server.readDatagram(ignored, sizeof ignored, &from, &port);
            // The forged time lands before the real one.
            QCOMPARE(forgery.writeDatagram(forged, from, port), qint64(4));
            // qWait runs the event loop for 200 ms inside this slot, so the client receives and
            // rejects the forged datagram before the real one is sent.
            QTest::qWait(200);
            server.writeDatagram(QByteArray::fromHex("E7000000"), from, port);
        });
        TWSTimeClient client;
        client.Addr = QStringLiteral("127.0.0.1");
        client.Proto = QStringLiteral("udp");
        client.Port = server.localPort();
        QSignalSpy times(&client, &TWSTimeClient::OnTime);
        QSignalSpy errors(&client, &TWSTimeClient::OnError);
        client.GetTime();
        QTRY_COMPARE(times.count() + errors.count(), 1);
        QCOMPARE(errors.count(), 0);
        // The time must be the server's 2022 answer; the forged datagram must produce neither the
        // time nor an error.
        QCOMPARE(times[0][0].toDateTime(), utc(2022, 10, 23, 18, 1, 36));
    }
};

QTEST_MAIN(TestTimeProtocol)
#include "tst_timeprotocol.moc"
