// SPDX-License-Identifier: GPL-3.0-or-later
// Tracing routes through real routers: namespaces with two routers before the target, a silent third hop and a
// router that reports an address unreachable. Run inside the host namespace by in-trace-netns.sh.
#include "TraceTopology.h"
#include "netutils/TraceRoute.h"

#include <QSignalSpy>
#include <QTest>

using namespace netutils;
using Outcome = TTraceRoute::Outcome;

namespace {
// One answered hop as "HOP ADDRESS STATUS".
QString Row(int hop, const QString& address, quint32 status) {
    return QStringLiteral("%1 %2 %3").arg(hop).arg(address).arg(status);
}

// Records the answered hops and the end of one trace.
struct Recorder {
    QStringList rows;
    QSignalSpy ended;
    explicit Recorder(TTraceRoute& trace) : ended(&trace, &TTraceRoute::Ended) {
        QObject::connect(&trace, &TTraceRoute::HopAnswered, &trace,
                         [this](int hop, const QHostAddress& address, int roundTripMs, quint32 status) {
                             QVERIFY(roundTripMs >= 0);
                             rows << Row(hop, address.toString(), status);
                         });
    }
    Outcome outcome() const { return ended.at(0).at(0).value<Outcome>(); }
    QString status() const { return ended.at(0).at(1).toString(); }
};
} // namespace

class TestTraceRoute : public QObject {
    Q_OBJECT
    TraceTopology net;

private slots:
    void initTestCase() {
        net = TraceTopology::FromEnvironment();
        QVERIFY2(net.Complete(), kNoTraceTopology);
    }

    void routes_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("maxHops");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("status");
        const quint32 passed = ipstatus::TtlExpiredTransit;
        const QStringList toTarget{Row(1, net.Hop1, passed), Row(2, net.Hop2, passed),
                                   Row(3, net.Target, ipstatus::Success)};
        QTest::newRow("three hops") << net.Target << 64 << 56 << toTarget << Outcome::HostReached << "Host reached...";
        // Probes and answers larger than the links' MTU go in fragments; routers answer the first one.
        QTest::newRow("three hops, 9000 bytes")
            << net.Target << 64 << 9000 << toTarget << Outcome::HostReached << "Host reached...";
        QTest::newRow("one hop") << net.Hop1 << 64 << 56 << QStringList{Row(1, net.Hop1, ipstatus::Success)}
                                 << Outcome::HostReached << "Host reached...";
        QTest::newRow("out of hops") << net.Target << 2 << 56
                                     << QStringList{Row(1, net.Hop1, passed), Row(2, net.Hop2, passed)}
                                     << Outcome::MaxHopsReached << "Maximum number of hops reached (2)";
        QTest::newRow("silent third hop")
            << net.Silent << 64 << 56 << QStringList{Row(1, net.Hop1, passed), Row(2, net.Hop2, passed)}
            << Outcome::NoAnswer << "Cannot Trace host (" + net.Silent + ") : Request timed out";
        // The router's answer is listed, and the trace does not count it as the host.
        QTest::newRow("unreachable") << net.Unreachable << 64 << 56
                                     << QStringList{Row(1, net.Hop1, ipstatus::DestHostUnreachable)}
                                     << Outcome::Unreachable
                                     << "Cannot Trace host (" + net.Unreachable + ") : Destination host unreachable";
    }
    void routes() {
        QFETCH(QString, target);
        QFETCH(int, maxHops);
        QFETCH(int, size);
        QFETCH(QStringList, rows);
        QFETCH(Outcome, outcome);
        QFETCH(QString, status);
        TTraceRoute trace;
        trace.Timeout = 400;
        trace.MaxHops = maxHops;
        trace.Size = size;
        Recorder record(trace);
        QVERIFY2(trace.Start(target), qPrintable(trace.ErrorString()));
        QVERIFY(trace.Running());
        QTRY_COMPARE(record.ended.count(), 1);
        QCOMPARE(record.rows, rows);
        QCOMPARE(record.outcome(), outcome);
        QCOMPARE(record.status(), status);
        QVERIFY(!trace.Running());
        // The namespace allows ping sockets to every group below 2^31, so no raw socket is needed even as root;
        // the raw variant runs in a group above that.
        const bool raw = qEnvironmentVariable("MERVO_EXPECT_ECHO_SOCKET") == QStringLiteral("raw");
        QCOMPARE(trace.SocketKind(), raw ? EchoSocketKind::Raw : EchoSocketKind::Ping);
        if (outcome == Outcome::NoAnswer)
            QCOMPARE(trace.Hop(), 3);
    }

    // Cancel takes effect when the probe that is out comes back, and that answer is not listed.
    void cancelAfterTheFirstHop() {
        TTraceRoute trace;
        trace.Timeout = 400;
        Recorder record(trace);
        connect(&trace, &TTraceRoute::HopAnswered, &trace, [&trace] { trace.Cancel(); });
        QVERIFY(trace.Start(net.Target));
        QTRY_COMPARE(record.ended.count(), 1);
        QCOMPARE(record.rows, QStringList{Row(1, net.Hop1, ipstatus::TtlExpiredTransit)});
        QCOMPARE(record.outcome(), Outcome::Cancelled);
        QCOMPARE(record.status(), QStringLiteral("Trace Cancelled"));
        QCOMPARE(trace.Hop(), 2);
    }

    // Stop drops the silent hop's probe at once: no end is reported, and the next trace runs normally.
    void stopWhileAHopIsSilent() {
        TTraceRoute trace;
        trace.Timeout = 300;
        Recorder record(trace);
        QVERIFY(trace.Start(net.Silent));
        QTRY_COMPARE(record.rows.size(), 2);
        trace.Stop();
        QVERIFY(!trace.Running());
        QTest::qWait(600);
        QCOMPARE(record.ended.count(), 0);
        QVERIFY(trace.Start(net.Hop1));
        QTRY_COMPARE(record.ended.count(), 1);
        QCOMPARE(record.outcome(), Outcome::HostReached);
        QCOMPARE(record.rows.size(), 3);
    }

    void refusedStarts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("maxHops");
        QTest::addColumn<QString>("error");
        QTest::newRow("size below 0") << "127.0.0.1" << -1 << 1000 << 64 << "The size must be 0 to 65000 bytes, not -1";
        QTest::newRow("size above 65000")
            << "127.0.0.1" << 65001 << 1000 << 64 << "The size must be 0 to 65000 bytes, not 65001";
        QTest::newRow("time-out 0") << "127.0.0.1" << 56 << 0 << 64 << "The time-out must be 1 to 3600000 ms, not 0";
        QTest::newRow("no hops") << "127.0.0.1" << 56 << 1000 << 0 << "The number of hops must be 1 to 255, not 0";
        QTest::newRow("256 hops") << "127.0.0.1" << 56 << 1000 << 256 << "The number of hops must be 1 to 255, not 256";
        QTest::newRow("a name") << "localhost" << 56 << 1000 << 64 << "Invalid host address";
        QTest::newRow("IPv6") << "::1" << 56 << 1000 << 64 << "Invalid host address";
    }
    void refusedStarts() {
        QFETCH(QString, address);
        QFETCH(int, size);
        QFETCH(int, timeout);
        QFETCH(int, maxHops);
        QFETCH(QString, error);
        TTraceRoute trace;
        trace.Size = size;
        trace.Timeout = timeout;
        trace.MaxHops = maxHops;
        Recorder record(trace);
        QVERIFY(!trace.Start(address));
        QCOMPARE(trace.ErrorString(), error);
        QVERIFY(!trace.Running());
        QTest::qWait(50);
        QCOMPARE(record.ended.count(), 0);
    }

    void aSecondStartWhileRunningIsRefused() {
        TTraceRoute trace;
        trace.Timeout = 300;
        Recorder record(trace);
        QVERIFY(trace.Start(net.Silent));
        QVERIFY(!trace.Start(net.Hop1));
        QCOMPARE(trace.ErrorString(), QStringLiteral("A trace is running already"));
        QTRY_COMPARE(record.ended.count(), 1);
        QCOMPARE(trace.Target(), net.Silent);
        QCOMPARE(record.outcome(), Outcome::NoAnswer);
    }
};

QTEST_GUILESS_MAIN(TestTraceRoute)
#include "tst_traceroute.moc"
