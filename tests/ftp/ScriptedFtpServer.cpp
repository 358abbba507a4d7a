// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted FTP server on loopback, run on its own thread, for what a real server will not do: refuse the user
// name, cut a download short, list odd lines and names that point out of the folder.
#include "ScriptedFtpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>

namespace {
// Bound in milliseconds on each blocking wait that can take long: draining a write, waiting for a
// passive data connection and waiting for a data channel to close.
constexpr int StepMs = 10000;

// The server thread has no event loop, so after queueing the data this blocks until Qt's buffer is
// empty; it gives false as soon as one wait of StepMs ends with bytes still unwritten, as when the
// client has gone or stopped reading.
bool WriteAll(QTcpSocket& socket, const QByteArray& data) {
    socket.write(data);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(StepMs))
            return false;
    return true;
}
} // namespace

// Blocks until Run has a listening socket and has sent its port through the promise, so Port() is
// valid once construction returns; Run touches the local promise only for that one set_value,
// before port.get() can return.
ScriptedFtpServer::ScriptedFtpServer(Script script) : FScript(std::move(script)) {
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    FThread = std::thread([this, &ready] { Run(ready); });
    FPort = port.get();
}

// Every loop on the server thread checks FStop, after 50 ms polls or per byte, but a single write
// or data wait can still hold join for up to StepMs.
ScriptedFtpServer::~ScriptedFtpServer() {
    FStop = true;
    FThread.join();
}

// Returns a copy taken under the lock, since the server thread appends to FCommands while a test
// reads it.
QByteArrayList ScriptedFtpServer::Commands() {
    std::lock_guard lock(FLock);
    return FCommands;
}

// Listens on a loopback port the system picks and serves one client at a time; after each client
// the passive listener is dropped, so the next session cannot reuse an EPSV port from the last
// one.
void ScriptedFtpServer::Run(std::promise<quint16>& ready) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    ready.set_value(server.serverPort());
    while (!FStop) {
        // A short poll rather than a blocking wait, so a stop request is seen within about 50 ms
        // when no client comes.
        if (!server.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> control(server.nextPendingConnection());
        if (!Greet(*control))
            continue;
        // Serve returns false when the client is gone, a reply cannot be written, QUIT came or the
        // script cut the connection.
        while (!FStop && Serve(*control)) {
        }
        control->abort();
        delete FPassive;
        FPassive = nullptr;
    }
}

// Each continuation line is 78 bytes ("220-", 72 x's, CRLF) and lines go out until the count
// reaches GreetingMoreBytes; for 8 MiB that is 107,547 lines before the final greeting line.
bool ScriptedFtpServer::Greet(QTcpSocket& control) {
    const QByteArray more = "220-" + QByteArray(72, 'x') + "\r\n";
    for (qint64 sent = 0; sent < FScript.GreetingMoreBytes && !FStop; sent += more.size())
        if (!WriteAll(control, more))
            return false;
    return WriteAll(control, FScript.Greeting + "\r\n");
}

// Sends one byte per write with a DripMs sleep after each; 40 bytes at 250 ms take about 10 s, 4
// bytes a second, and it gives up early with false when the client closes the channel.
bool ScriptedFtpServer::Drip(QTcpSocket& channel, const QByteArray& data) {
    for (qsizetype i = 0; i < data.size() && !FStop; ++i) {
        if (!WriteAll(channel, data.mid(i, 1)))
            return false;
        QThread::msleep(static_cast<unsigned long>(FScript.DripMs));
        if (channel.state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return !FStop;
}

// With no full line after 50 ms it returns whether the client is still connected, so Run loops and
// rechecks FStop; otherwise it logs and answers each buffered line in order.
bool ScriptedFtpServer::Serve(QTcpSocket& control) {
    if (!control.canReadLine() && !control.waitForReadyRead(50))
        return control.state() == QAbstractSocket::ConnectedState;
    while (control.canReadLine()) {
        const QByteArray line = control.readLine().trimmed();
        {
            std::lock_guard lock(FLock);
            FCommands.append(line.startsWith("PASS ") ? QByteArray("PASS ****") : line);
        }
        if (!Answer(control, line))
            return false;
    }
    return true;
}

// Only passive mode has a listener; this waits up to StepMs for the client to connect to the EPSV
// port and gives null when there is no listener or no client.
QTcpSocket* ScriptedFtpServer::OpenData() {
    if (!FPassive || !FPassive->waitForNewConnection(StepMs))
        return nullptr;
    return FPassive->nextPendingConnection();
}

// Writes 150 before any data; the data follows on its own connection and 226 after it is closed.
bool ScriptedFtpServer::SendData(QTcpSocket& control, const QByteArray& data, qint64 cut) {
    WriteAll(control, "150 Opening data connection\r\n");
    // With active mode taken and no EPSV before it, this never opens a data connection and never
    // replies; it only logs what the client sends until the client closes or the server stops.
    if (!FPassive && FScript.TakeActive) {
        // Behind a NAT the client's address is out of reach: no connection back, and no word on the control one
        // either, while the client keeps it open.
        while (!FStop && control.state() == QAbstractSocket::ConnectedState) {
            control.waitForReadyRead(50);
            while (control.canReadLine()) {
                std::lock_guard lock(FLock);
                FCommands.append(control.readLine().trimmed());
            }
        }
        return false;
    }
    std::unique_ptr<QTcpSocket> channel(OpenData());
    // A missing data connection is answered with 425 and the session goes on.
    if (!channel)
        return WriteAll(control, "425 No data connection\r\n");
    // A cut sends the first cut bytes, aborts the data channel and returns false, which ends Serve
    // so Run aborts the control connection too.
    if (cut >= 0) {
        WriteAll(*channel, data.left(cut));
        channel->abort();
        return false;
    }
    // Compared by address, so only RETR, which passes FScript.File itself, drips; a listing with
    // the same bytes is sent at once.
    if (FScript.DripMs > 0 && &data == &FScript.File) {
        if (!Drip(*channel, data))
            return false;
    } else {
        WriteAll(*channel, data);
    }
    // A graceful close lets the client read every byte and then the end of data before the 226
    // reply on the control connection.
    channel->disconnectFromHost();
    if (channel->state() != QAbstractSocket::UnconnectedState)
        channel->waitForDisconnected(StepMs);
    return WriteAll(control, "226 Transfer complete\r\n");
}

// The verb is matched without regard to case and the argument is everything after the first blank,
// kept as sent; false ends the session.
bool ScriptedFtpServer::Answer(QTcpSocket& control, const QByteArray& line) {
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    if (verb == "USER")
        return WriteAll(control, FScript.UserReply + "\r\n");
    if (verb == "PASS")
        return WriteAll(control, FScript.PassReply + "\r\n");
    if (verb == "PWD")
        return WriteAll(control, "257 \"/\" is the current folder\r\n");
    // Refused when the argument equals a listed name or ends in "/" plus it, so "/pub/a.txt" is
    // refused when NoFolder holds "a.txt".
    if (verb == "CWD") {
        for (const QByteArray& file : FScript.NoFolder)
            if (argument == file || argument.endsWith("/" + file))
                return WriteAll(control, "550 Not a folder\r\n");
        return WriteAll(control, "250 OK\r\n");
    }
    if (verb == "TYPE")
        return WriteAll(control, "200 Type set\r\n");
    if (verb == "REST")
        return WriteAll(control, "350 Restarting\r\n");
    // AnnouncedSize wins when it is 0 or more: with File of 3000 bytes and AnnouncedSize 1000 the
    // reply is "213 1000".
    if (verb == "SIZE")
        return WriteAll(control, argument == FScript.Missing
                                     ? QByteArray("550 No such file\r\n")
                                     : "213 " +
                                           QByteArray::number(FScript.AnnouncedSize >= 0 ? FScript.AnnouncedSize
                                                                                         : FScript.File.size()) +
                                           "\r\n");
    if (verb == "EPRT" || verb == "PORT")
        return WriteAll(control, FScript.TakeActive ? QByteArray("200 OK\r\n") : QByteArray("502 Not implemented\r\n"));
    // Each EPSV replaces any earlier listener with a new one on a fresh loopback port.
    if (verb == "EPSV") {
        delete FPassive;
        FPassive = new QTcpServer;
        FPassive->listen(QHostAddress::LocalHost);
        return WriteAll(control, "229 Entering Extended Passive Mode (|||" +
                                     QByteArray::number(FPassive->serverPort()) + "|)\r\n");
    }
    if (verb == "LIST" || verb == "NLST")
        return SendData(control, FScript.Listing, -1);
    if (verb == "RETR")
        return SendData(control, FScript.File, FScript.CutAfter);
    // QUIT gets its reply, then false makes Run abort the connection.
    if (verb == "QUIT") {
        WriteAll(control, "221 Bye\r\n");
        return false;
    }
    // Every other verb, FEAT among them, gets 502, so the client finds no MLSD support.
    return WriteAll(control, "502 Not implemented\r\n");
}
