// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli's whois and time, run as a program against a scripted whois server and xinetd's time service.
#include "FakeServer.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTest>

namespace {
using Run = testsupport::ProgramRun;

Run cli(const QStringList& arguments) {
    // Runs the mervo-cli program whose path the MERVO_CLI macro gives, and returns its exit code,
    // standard output and standard error.
    return testsupport::runProgram(QStringLiteral(MERVO_CLI), arguments);
}

QString timePeer() {
    // The file named by MERVO_TIME_PEER_ENV is read for its TIME_PORT= line. An unreadable file,
    // or one without that line, gives an empty string, which the time test reports as the service
    // not having started.
    QFile env(qEnvironmentVariable("MERVO_TIME_PEER_ENV"));
    if (!env.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : env.readAll().split('\n'))
        if (line.startsWith("TIME_PORT="))
            return QStringLiteral("127.0.0.1:") + QString::fromLatin1(line.mid(10));
    return {};
}
} // namespace

class TestCliNetutils : public QObject {
    Q_OBJECT

private slots:
    void whoisPrintsTheAnswer() {
        // The scripted server expects the domain, answers with two lines and closes. The program
        // must print the answer unchanged, CR LF included, and must have sent the domain ended by
        // CR LF.
        FakeServer server({FakeServer::Expect("mervo.example"), FakeServer::Send("Domain: MERVO.EXAMPLE\r\n"),
                           FakeServer::Send("Status: active\r\n"), FakeServer::Close()});
        const Run run = cli({QStringLiteral("whois"), QStringLiteral("mervo.example"), QStringLiteral("--server"),
                             QStringLiteral("127.0.0.1:") + server.PortText()});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QByteArray("Domain: MERVO.EXAMPLE\r\nStatus: active\r\n"));
        QCOMPARE(server.Received(), QByteArrayList{"mervo.example\r\n"});
    }

    // An answer past the size cap is printed as far as it came, and the cut is said and ends the run with 1.
    void whoisSaysWhenTheAnswerWasCut() {
        // The answer is a 100-byte line repeated. The cut lands at 1,048,576 bytes, which is
        // 10,485 whole lines and 76 bytes of the next.
        FakeServer server({FakeServer::Expect("big.example"), FakeServer::Flood(QByteArray(99, 'x') + '\n')});
        const Run run = cli({QStringLiteral("whois"), QStringLiteral("big.example"), QStringLiteral("--server"),
                             QStringLiteral("127.0.0.1:") + server.PortText()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out.size(), 1 << 20);
        QCOMPARE(run.err, QByteArray("mervo-cli: whois: 127.0.0.1: [The answer was cut here, at 1048576 bytes.]\n"));
    }

    void timePrintsTheInstantAndTheOffset_data() {
        QTest::addColumn<QStringList>("extra");
        // Every check runs twice, once over TCP and once with --udp.
        QTest::newRow("tcp") << QStringList();
        QTest::newRow("udp") << QStringList{QStringLiteral("--udp")};
    }
    void timePrintsTheInstantAndTheOffset() {
        QFETCH(QStringList, extra);
        const QString peer = timePeer();
        QVERIFY2(!peer.isEmpty(), "the xinetd time service did not start");
        const Run run = cli(QStringList{QStringLiteral("time"), peer} + extra);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.code, 0);
        // The output must be four fields: an ISO instant in UTC, "offset", a number of seconds and
        // "s". Both the instant and the offset must be within 5 seconds of this machine's clock.
        const QList<QByteArray> fields = run.out.trimmed().split(' ');
        QCOMPARE(fields.size(), 4);
        const QDateTime told = QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODate);
        QVERIFY(told.isValid());
        QCOMPARE(told.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(told.secsTo(QDateTime::currentDateTimeUtc())) <= 5);
        QCOMPARE(fields.at(1), QByteArray("offset"));
        QVERIFY(qAbs(fields.at(2).toDouble()) <= 5.0);
        QCOMPARE(fields.at(3), QByteArray("s"));
    }

    void failuresAreOneLineAndAnExitCode_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");
        // The port comes from freeLoopbackPort and nothing here listens on it, so both commands
        // get a refused connection.
        const QString closed = QStringLiteral("127.0.0.1:") + QString::number(testsupport::freeLoopbackPort());
        // Failures at run time exit with 1 and usage errors with 2. whois and time word a refused
        // connection differently, and each row fixes the exact text.
        QTest::newRow("whois refused") << QStringList{"whois", "a.example", "--server", closed} << 1
                                       << QByteArray("mervo-cli: whois: 127.0.0.1: Error WSAECONNREFUSED\n");
        QTest::newRow("whois no domain") << QStringList{"whois"} << 2
                                         << QByteArray("usage: mervo-cli whois DOMAIN [--server HOST[:PORT]]\n");
        // Port 0 and port 65536 fall outside 1 to 65535, so the test expects the usage line for
        // them rather than a connection attempt.
        QTest::newRow("whois port 0") << QStringList{"whois", "a.example", "--server", "127.0.0.1:0"} << 2
                                      << QByteArray("usage: mervo-cli whois DOMAIN [--server HOST[:PORT]]\n");
        QTest::newRow("time refused") << QStringList{"time", closed} << 1
                                      << QByteArray("mervo-cli: time: 127.0.0.1: Connection refused\n");
        QTest::newRow("time no host") << QStringList{"time"} << 2
                                      << QByteArray("usage: mervo-cli time HOST[:PORT] [--udp]\n");
        QTest::newRow("time port too big")
            << QStringList{"time", "127.0.0.1:65536"} << 2 << QByteArray("usage: mervo-cli time HOST[:PORT] [--udp]\n");
    }
    void failuresAreOneLineAndAnExitCode() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        const Run run = cli(arguments);
        QCOMPARE(run.err, err);
        QCOMPARE(run.code, code);
        // A failing run prints nothing on standard output.
        QCOMPARE(run.out, QByteArray());
    }
};

QTEST_MAIN(TestCliNetutils)
#include "tst_cli_netutils.moc"
