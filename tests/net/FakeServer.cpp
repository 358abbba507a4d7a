// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted one-connection server on loopback, run on its own thread, for faults a real server won't show.
#include "FakeServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// The constructor returns only once the worker thread has bound its port. The lambda may hold a
// reference to the local promise because port.get() returns only after Run has called set_value,
// and Run does not touch ready after that. When listen fails, Port() reads 0 and Failure() gives
// the reason.
FakeServer::FakeServer(QList<Step> script, int acceptMs) : FScript(std::move(script)), FAcceptMs(acceptMs) {
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    FThread = std::thread([this, &ready] { Run(ready); });
    FPort = port.get();
}

// Joining here means a server whose client never comes is kept alive until the accept timeout
// (10000 ms by default) runs out; otherwise it is kept until the script has played to its end.
FakeServer::~FakeServer() {
    if (FThread.joinable()) {
        FThread.join();
    }
}

// Joining before taking the lock makes the result the whole exchange, including the lines read
// after the last step. The call therefore blocks until the worker thread has finished.
QByteArrayList FakeServer::Received() {
    if (FThread.joinable()) {
        FThread.join();
    }
    std::lock_guard<std::mutex> guard(FLock);
    return FReceived;
}

// Like Received, this waits for the worker thread, so the text is final. It stays empty only when
// listening worked, a client came and no Expect or ExpectData step gave up.
QString FakeServer::Failure() {
    if (FThread.joinable()) {
        FThread.join();
    }
    std::lock_guard<std::mutex> guard(FLock);
    return FFailure;
}

// The predicate catches a pause marked before this call and ignores spurious wakeups. FPausing is
// never reset, so once any Pause step has been reached every later call returns true at once.
bool FakeServer::WaitForPause(int timeoutMs) {
    std::unique_lock<std::mutex> lock(FLock);
    return FPaused.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FPausing; });
}

// The flag is set under the lock and the notify follows once the lock is released, so a waiter
// that checks the predicate cannot miss the change.
void FakeServer::MarkPausing() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FPausing = true;
    }
    FPaused.notify_all();
}

// The client is expected to give up and close; a server that outlives a broken client stops after a minute.
void FakeServer::Endless(QTcpSocket& client, const Step& step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    qsizetype at = 0;
    while (client.state() == QAbstractSocket::ConnectedState && std::chrono::steady_clock::now() < until) {
        if (step.kind == Step::Flood) {
            client.write(step.data);
        } else {
            // Drip sends one byte per round and wraps around the data. With "ab", at goes 0, 1, 0,
            // 1, so the client sees a, b, a, b…, with step.ms between bytes.
            client.write(step.data.mid(at, 1));
            at = (at + 1) % step.data.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
        }
        // Keeps the client's words from piling up unread, and sees it go.
        client.waitForBytesWritten(1000);
        client.readAll();
        // For Flood, if more than 1 MiB (1 << 20 bytes) is still queued after the first wait, this
        // waits once more. That keeps the queue from growing without bound while the client reads
        // slowly.
        if (step.kind == Step::Flood && client.bytesToWrite() > (1 << 20)) {
            client.waitForBytesWritten(1000);
        }
    }
    std::lock_guard<std::mutex> guard(FLock);
    // True when the loop ended because the client left, and false when the minute ran out with the
    // client still connected.
    FEndlessStopped = client.state() != QAbstractSocket::ConnectedState;
}

bool FakeServer::ClientGaveUp() {
    if (FThread.joinable()) {
        FThread.join();
    }
    std::lock_guard<std::mutex> guard(FLock);
    return FEndlessStopped;
}

// Port 0 lets the system pick a free loopback port, and that port is handed back through the
// promise. Only one client is accepted, and the script is played in order. Flood, Drip and Close
// end the script early. A mismatch or a silent client stops it with FFailure set, and any other
// ending falls through to the trailing read loop.
void FakeServer::Run(std::promise<quint16>& ready) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        FFailure = QStringLiteral("can't listen: ") + server.errorString();
        ready.set_value(0);
        return;
    }
    ready.set_value(server.serverPort());
    if (!server.waitForNewConnection(FAcceptMs)) {
        std::lock_guard<std::mutex> guard(FLock);
        FFailure = QStringLiteral("no client came");
        return;
    }
    // Only the first pending connection is served; later clients are never taken.
    QTcpSocket* client = server.nextPendingConnection();
    for (const Step& step : FScript) {
        switch (step.kind) {
        case Step::Send:
            client->write(step.data);
            client->waitForBytesWritten(5000);
            break;
        case Step::Pause:
            // The pause is marked before the sleep, so a test blocked in WaitForPause wakes while
            // the client is still held waiting.
            MarkPausing();
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        case Step::Flood:
        case Step::Drip:
            // Endless runs until the client leaves or the minute is up; steps after a Flood or
            // Drip are never played.
            Endless(*client, step);
            return;
        case Step::Close:
            client->disconnectFromHost();
            // disconnectFromHost can finish at once when nothing is left to write; the wait covers
            // the case where queued data is still going out.
            if (client->state() != QAbstractSocket::UnconnectedState) {
                client->waitForDisconnected(2000);
            }
            return;
        case Step::ExpectData:
            // Whole lines are read until the exact line ".\r\n". A stuffed line such as "..\r\n"
            // differs from it, so it is kept and the reading goes on.
            for (;;) {
                while (!client->canReadLine()) {
                    if (!client->waitForReadyRead(10000)) {
                        std::lock_guard<std::mutex> guard(FLock);
                        FFailure = QStringLiteral("the message data did not end");
                        return;
                    }
                }
                const QByteArray line = client->readLine();
                std::lock_guard<std::mutex> guard(FLock);
                FReceived << line;
                if (line == ".\r\n") {
                    break;
                }
            }
            break;
        case Step::Expect: {
            while (!client->canReadLine()) {
                if (!client->waitForReadyRead(10000)) {
                    std::lock_guard<std::mutex> guard(FLock);
                    FFailure = QStringLiteral("expected \"%1\", the client sent nothing more")
                                   .arg(QString::fromLatin1(step.data));
                    return;
                }
            }
            const QByteArray line = client->readLine();
            std::lock_guard<std::mutex> guard(FLock);
            FReceived << line;
            // This is a prefix match, so Expect("EHLO") accepts "EHLO host\r\n". The line is
            // recorded before the check, so a mismatching line also shows up in Received().
            if (!line.startsWith(step.data)) {
                FFailure = QStringLiteral("expected \"%1\", got \"%2\"")
                               .arg(QString::fromLatin1(step.data), QString::fromLatin1(line.trimmed()));
                return;
            }
            break;
        }
        }
    }
    // The client ends the exchange; whatever it still sends is kept for the test to look at.
    while (client->state() == QAbstractSocket::ConnectedState && client->waitForReadyRead(3000)) {
        std::lock_guard<std::mutex> guard(FLock);
        while (client->canReadLine()) {
            FReceived << client->readLine();
        }
    }
}
