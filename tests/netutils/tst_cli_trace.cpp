// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli trace, run as a program inside the routed namespaces of trace-netns-up.sh (by in-trace-netns.sh).
#include "TestSupport.h"
#include "TraceTopology.h"

#include <QRegularExpression>
#include <QTest>

namespace {
using Run = testsupport::ProgramRun;

Run cli(const QStringList& arguments) {
    // Runs the mervo-cli program whose path the MERVO_CLI macro gives.
    return testsupport::runProgram(QStringLiteral(MERVO_CLI), arguments);
}

// The output with every round-trip time written as "Tms", as the times differ from run to run.
QStringList Lines(const QByteArray& out) {
    QString text = QString::fromUtf8(out);
    // MultilineOption makes $ match at every line end, so a trailing " 12ms" on any line becomes "
    // Tms". Lines of "* * *" carry no time and stay unchanged. Empty lines are dropped by the
    // split.
    text.replace(QRegularExpression(QStringLiteral(" \\d+ms$"), QRegularExpression::MultilineOption),
                 QStringLiteral(" Tms"));
    return text.split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestCliTrace : public QObject {
    Q_OBJECT
    TraceTopology net;

private slots:
    void initTestCase() {
        net = TraceTopology::FromEnvironment();
        // Every address must be set. Otherwise every test in this case fails with the hint to run
        // under in-trace-netns.sh.
        QVERIFY2(net.Complete(), kNoTraceTopology);
    }

    void routes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        // Each hop is expected as "number address name Tms". The second hop has no name, so it
        // shows "-".
        const QString hop1 = "1 " + net.Hop1 + " " + net.Hop1Name + " Tms";
        const QString hop2 = "2 " + net.Hop2 + " - Tms";
        const QStringList toTarget{hop1, hop2, "3 " + net.Target + " " + net.TargetName + " Tms"};
        QTest::newRow("an address") << QStringList{"trace", net.Target} << toTarget << 0 << "";
        // A host name has to resolve to the same target and print the same three hops.
        QTest::newRow("a name") << QStringList{"trace", net.TargetName, "--timeout", "500"} << toTarget << 0 << "";
        // With --max-hops 2 the trace stops before the target. It prints two hops, exits with 1
        // and states the limit.
        QTest::newRow("out of hops") << QStringList{"trace", net.Target, "--max-hops", "2"} << QStringList{hop1, hop2}
                                     << 1 << "mervo-cli: trace: Maximum number of hops reached (2)\n";
        // Nothing answers at hop 3 for the silent address. The program prints three asterisks for
        // it, exits with 1 and reports a time-out.
        QTest::newRow("silent hop") << QStringList{"trace", "--timeout", "300", net.Silent}
                                    << QStringList{hop1, hop2, "3 * * *"} << 1
                                    << "mervo-cli: trace: Cannot Trace host (" + net.Silent + ") : Request timed out\n";
        // Hop 1 reports the destination unreachable, so only its line is printed and the error
        // names it.
        QTest::newRow("unreachable") << QStringList{"trace", net.Unreachable} << QStringList{hop1} << 1
                                     << "mervo-cli: trace: Cannot Trace host (" + net.Unreachable +
                                            ") : Destination host unreachable (reported by " + net.Hop1 + ")\n";
    }
    void routes() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        QFETCH(int, code);
        QFETCH(QString, err);
        const Run run = cli(arguments);
        QCOMPARE(QString::fromUtf8(run.err), err);
        QCOMPARE(Lines(run.out), lines);
        QCOMPARE(run.code, code);
    }

    void refusedCalls_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        // Malformed calls print this usage line. Well-formed calls with values out of range get
        // their own message instead. Both exit with 2 and print nothing on standard output.
        const QString usage = "usage: mervo-cli trace HOST [--max-hops N] [--timeout MS]\n";
        QTest::newRow("no host") << QStringList{"trace"} << 2 << usage;
        QTest::newRow("two hosts") << QStringList{"trace", net.Target, net.Hop1} << 2 << usage;
        QTest::newRow("hops not a number") << QStringList{"trace", net.Target, "--max-hops", "x"} << 2 << usage;
        QTest::newRow("time-out missing") << QStringList{"trace", net.Target, "--timeout"} << 2 << usage;
        QTest::newRow("unknown option") << QStringList{"trace", net.Target, "--ttl", "3"} << 2 << usage;
        // The valid ranges are 1 to 255 hops and 1 to 3,600,000 ms.
        QTest::newRow("no hops") << QStringList{"trace", net.Target, "--max-hops", "0"} << 2
                                 << "mervo-cli: trace: The number of hops must be 1 to 255, not 0\n";
        QTest::newRow("time-out 0") << QStringList{"trace", net.Target, "--timeout", "0"} << 2
                                    << "mervo-cli: trace: The time-out must be 1 to 3600000 ms, not 0\n";
    }
    void refusedCalls() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, err);
        const Run run = cli(arguments);
        QCOMPARE(QString::fromUtf8(run.err), err);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out, QByteArray());
    }

    // The namespace's resolver asks only 127.0.0.1, where nobody answers: one line naming the host.
    void anUnresolvableHost() {
        // Only the host and the shape are checked: one line that starts with the host name and
        // ends the output. The resolver's own wording is left open.
        const Run run = cli({QStringLiteral("trace"), QStringLiteral("nowhere.trace.test")});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith("mervo-cli: trace: nowhere.trace.test: ") && run.err.count('\n') == 1 &&
                     run.err.endsWith('\n'),
                 run.err.constData());
    }

    // Neither a ping socket (the group range is closed) nor a raw one (CAP_NET_RAW dropped): the message says
    // which of the two to grant.
    void noIcmpSocket() {
        // In a new network namespace the script brings loopback up and writes "1 0" to
        // ping_group_range, a range that admits no group. It then drops CAP_NET_RAW from the
        // inheritable, ambient and bounding sets before exec'ing the program.
        const QString script = QStringLiteral(
            "ip link set lo up && echo '1 0' >/proc/sys/net/ipv4/ping_group_range && "
            "exec setpriv --inh-caps=-net_raw --ambient-caps=-net_raw --bounding-set=-net_raw \"$0\" trace 127.0.0.1");
        const Run run = testsupport::runProgram(
            QStringLiteral("unshare"),
            {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(MERVO_CLI)});
        // The message must name both ways to allow the trace, the sysctl and the capability.
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("mervo-cli: trace: Cannot Trace host (127.0.0.1) : This system lets no one in this "
                                "user's groups send ICMP echo requests: allow one of them in "
                                "net.ipv4.ping_group_range (sysctl), or give the program CAP_NET_RAW.\n"));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliTrace)
#include "tst_cli_trace.moc"
