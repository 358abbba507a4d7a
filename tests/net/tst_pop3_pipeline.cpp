// SPDX-License-Identifier: GPL-3.0-or-later
// The pipelined header walk against scripted servers: the sliding window, answers split, slow readers, refusals.
#include "FakeServer.h"
#include "mail/QelMsg.h"
#include "mail/QelPOP3.h"
#include "net/LineStream.h"

#include <QCryptographicHash>
#include <QtTest>

#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using S = FakeServer;

namespace {

// Greeting, CAPA naming PIPELINING, USER and PASS.
QList<S::Step> LoggedIn(const QList<S::Step>& rest) {
    QList<S::Step> script{S::Send("+OK ready\r\n"), S::Expect("CAPA"),  S::Send("+OK\r\nPIPELINING\r\n.\r\n"),
                          S::Expect("USER bob"),    S::Send("+OK\r\n"), S::Expect("PASS pw"),
                          S::Send("+OK in\r\n")};
    return script + rest;
}

QList<S::Step> Commands(int n) {
    const QByteArray number = QByteArray::number(n);
    return {S::Expect("LIST " + number + "\r\n"), S::Expect("TOP " + number + " 0\r\n")};
}

// The answers to LIST n and TOP n 0, each cut in two with a pause between, the cut inside a line.
QList<S::Step> SplitAnswers(int n) {
    const QByteArray number = QByteArray::number(n);
    return {S::Send("+OK " + number + " 1"), S::Pause(20), S::Send("20\r\n+OK\r\nSubject: M"), S::Pause(20),
            S::Send(number + "\r\n\r\n.\r\n")};
}

QByteArray Answers(int n) {
    const QByteArray number = QByteArray::number(n);
    return "+OK " + number + " 120\r\n+OK\r\nSubject: M" + number + "\r\n\r\n.\r\n";
}

struct Session {
    TQelPOP pop;
    QList<int> errors;
    QList<int> before;

    explicit Session(const FakeServer& server, int messages) {
        pop.Host = QStringLiteral("127.0.0.1");
        pop.Port = server.PortText();
        pop.UserId = QStringLiteral("bob");
        pop.UserPasswd = QStringLiteral("pw");
        pop.TimeOut = 5000;
        pop.AllowPlainLogin = true;
        pop.OnError = [this](QObject*, int code, const QString&) {
            errors << code;
        };
        pop.OnBeforeRetrieve = [this](QObject*, int n) {
            before << n;
        };
        pop.Connect();
        if (!pop.Failed && pop.Login()) {
            pop.MessageCount = messages;
        }
    }
};

QByteArrayList Subjects(const TQelMsgList& list) {
    QByteArrayList subjects;
    for (int i = 0; i < list.Count(); ++i) {
        subjects << list.Items(i)->Subject;
    }
    return subjects;
}

// A loopback server on a blocking socket that first writes all it was given and only then reads: the client
// has to read while its own writes are still on their way. It answers with the size and hash of what it got.
class WriteFirstServer {
public:
    explicit WriteFirstServer(QByteArray payload) : FPayload(std::move(payload)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (::bind(FListen, generic, length) == 0 && ::listen(FListen, 1) == 0 &&
            ::getsockname(FListen, generic, &length) == 0) {
            FPort = ntohs(address.sin_port);
        }
        FThread = std::thread([this] { Run(); });
    }
    ~WriteFirstServer() {
        FThread.join();
        ::close(FListen);
    }
    quint16 Port() const { return FPort; }

private:
    void Run() {
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        bool ok = true;
        for (qsizetype at = 0; ok && at < FPayload.size();) {
            const ssize_t n = ::send(client, FPayload.constData() + at, size_t(FPayload.size() - at), MSG_NOSIGNAL);
            ok = n > 0;
            at += n > 0 ? n : 0;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 total = 0;
        QByteArray tail;
        char block[65536];
        while (ok && !tail.endsWith("\r\n.\r\n")) {
            const ssize_t n = ::recv(client, block, sizeof block, 0);
            ok = n > 0;
            if (ok) {
                hash.addData(QByteArrayView(block, n));
                total += n;
                tail = (tail + QByteArray(block, n)).right(5);
            }
        }
        if (ok) {
            const QByteArray answer = "+OK " + QByteArray::number(total) + ' ' + hash.result().toHex() + "\r\n";
            ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    QByteArray FPayload;
    int FListen = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

// Lines of text of about size bytes, the last one a lone dot.
QByteArray Lines(qsizetype size, char fill) {
    const QByteArray line = QByteArray(998, fill) + "\r\n";
    QByteArray text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    return text + ".\r\n";
}

} // namespace

class TestPop3Pipeline : public QObject {
    Q_OBJECT

private slots:
    // Both ends write far more than the connection holds before either reads: a queued write lets the client
    // read meanwhile and everything arrives; a write that waits for the server to take it blocks both for good
    // (the control row shows the exchange really is one that blocks).
    void writesDoNotWaitForTheServer_data() {
        QTest::addColumn<bool>("queued");
        QTest::newRow("queued") << true;
        QTest::newRow("waited for") << false;
    }
    void writesDoNotWaitForTheServer() {
        QFETCH(bool, queued);
        constexpr qsizetype Size = 32 << 20;
        const QByteArray fromServer = Lines(Size, 's');
        const QByteArray fromClient = Lines(Size, 'c');
        WriteFirstServer server(fromServer);
        QVERIFY(server.Port() != 0);
        net::LineStream stream;
        stream.SetTimeOut(2000);
        QVERIFY(stream.Open(QStringLiteral("127.0.0.1"), server.Port(), false));
        if (!queued) {
            QVERIFY(!stream.Write(fromClient));
            QCOMPARE(stream.ErrorCode(), int(net::SocketTimedOut));
            stream.Close();
            return;
        }
        QVERIFY(stream.Queue(fromClient));
        QCryptographicHash received(QCryptographicHash::Sha256);
        qint64 bytes = 0;
        QByteArrayView line;
        while (bytes < fromServer.size()) {
            QVERIFY2(stream.ReadLineView(line), qPrintable(stream.ErrorText()));
            received.addData(line);
            bytes += line.size();
        }
        QCOMPARE(received.result(), QCryptographicHash::hash(fromServer, QCryptographicHash::Sha256));
        QVERIFY2(stream.ReadLineView(line), qPrintable(stream.ErrorText()));
        QCOMPARE(line.toByteArray(), "+OK " + QByteArray::number(fromClient.size()) + ' ' +
                                         QCryptographicHash::hash(fromClient, QCryptographicHash::Sha256).toHex() +
                                         "\r\n");
    }

    // The window holds three messages' commands (17 bytes each): all three go out before any answer, and the
    // next ones once two answers have freed half of it. Every answer comes in pieces cut inside a line.
    void windowSlidesAsAnswersArrive() {
        QList<S::Step> script =
            LoggedIn(Commands(1) + Commands(2) + Commands(3) + SplitAnswers(1) + SplitAnswers(2) + Commands(4) +
                     Commands(5) + SplitAnswers(3) + SplitAnswers(4) + SplitAnswers(5));
        script += {S::Expect("QUIT"), S::Send("+OK bye\r\n")};
        FakeServer server(script);
        Session s(server, 5);
        QVERIFY(s.pop.Connected);
        s.pop.PipelineWindow = 51;
        TQelMsgList list;
        QCOMPARE(s.pop.RetrieveAllHeaders(list), 5);
        QCOMPARE(Subjects(list), (QByteArrayList{"M1", "M2", "M3", "M4", "M5"}));
        QCOMPARE(list.Items(4)->Size, quint32(120));
        QCOMPARE(s.before, (QList<int>{1, 2, 3, 4, 5}));
        s.pop.Quit();
        QVERIFY(!s.pop.Connected);
        QCOMPARE(server.Failure(), QString());
        QVERIFY(s.errors.isEmpty());
    }

    // A server that takes one command at a time with a pause before each, answering as it goes, and deleted
    // messages left out of the walk: the commands wait on the client's side and the answers stay in order.
    void serverThatReadsSlowly() {
        QList<S::Step> script = LoggedIn({S::Expect("DELE 2"), S::Send("+OK\r\n")});
        for (const int n : {1, 3, 4, 5, 6}) {
            script += {S::Pause(30), S::Expect("LIST " + QByteArray::number(n)), S::Pause(30),
                       S::Expect("TOP " + QByteArray::number(n) + " 0"), S::Send(Answers(n))};
        }
        script += {S::Expect("QUIT"), S::Send("+OK bye\r\n")};
        FakeServer server(script);
        Session s(server, 6);
        QVERIFY(s.pop.Connected);
        s.pop.Delete(2);
        TQelMsgList list;
        QCOMPARE(s.pop.RetrieveAllHeaders(list), 5);
        QCOMPARE(Subjects(list), (QByteArrayList{"M1", "M3", "M4", "M5", "M6"}));
        s.pop.Quit();
        QCOMPARE(server.Failure(), QString());
        QVERIFY(s.errors.isEmpty());
    }

    // A refused TOP with commands still in flight: reported once, the session dropped, the walk ended as in the
    // walk of one command at a time (the message of the refused answer kept, empty).
    void refusedTopWithCommandsInFlight() {
        FakeServer server(
            LoggedIn(Commands(1) + Commands(2) + Commands(3) +
                     QList<S::Step>{S::Send(Answers(1)), S::Send("+OK 2 120\r\n-ERR gone\r\n"), S::Pause(200)}));
        Session s(server, 3);
        QVERIFY(s.pop.Connected);
        TQelMsgList list;
        QVERIFY_THROWS_EXCEPTION(net::EInvalidOperation, s.pop.RetrieveAllHeaders(list));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Items(0)->Subject, QByteArray("M1"));
        QCOMPARE(s.errors, QList<int>{TQelPOP::ErrRetrieve});
        QVERIFY(!s.pop.Connected);
        QCOMPARE(server.Failure(), QString());
    }
};

QTEST_GUILESS_MAIN(TestPop3Pipeline)
#include "tst_pop3_pipeline.moc"
