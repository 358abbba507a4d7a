// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted one-connection server on loopback, run on its own thread, for faults a real server won't show.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

class QTcpSocket;

class FakeServer {
public:
    struct Step {
        enum Kind { Send, Expect, ExpectData, Pause, Close, Flood, Drip };
        Kind kind;
        QByteArray data;
        int ms = 0;
    };
    static Step Send(const QByteArray& data) { return {Step::Send, data, 0}; }
    // Reads one line from the client; it must begin with data (case matters).
    static Step Expect(const QByteArray& prefix) { return {Step::Expect, prefix, 0}; }
    // Reads SMTP message data up to its lone dot; the lines are kept, the dot line included.
    static Step ExpectData() { return {Step::ExpectData, {}, 0}; }
    static Step Pause(int ms) { return {Step::Pause, {}, ms}; }
    static Step Close() { return {Step::Close, {}, 0}; }
    // Sends data again and again as fast as the client takes it, until the client closes the connection.
    static Step Flood(const QByteArray& data) { return {Step::Flood, data, 0}; }
    // Sends data one byte every ms milliseconds, again and again, until the client closes the connection.
    static Step Drip(const QByteArray& data, int ms) { return {Step::Drip, data, ms}; }

    // The client must come within acceptMs.
    explicit FakeServer(QList<Step> script, int acceptMs = 10000);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    quint16 Port() const { return FPort; }
    QString PortText() const { return QString::number(FPort); }
    // Waits for the script to end; the lines the client sent, and the first mismatch (empty when none).
    QByteArrayList Received();
    QString Failure();
    // True once the script has come to a Pause step: the client has been answered as far as the script
    // goes before it and now waits. Waits up to timeoutMs for it.
    bool WaitForPause(int timeoutMs);
    // Whether the client closed the connection during a Flood or Drip step.
    bool ClientGaveUp();

private:
    void Run(std::promise<quint16>& ready);
    void MarkPausing();
    void Endless(QTcpSocket& client, const Step& step);

    QList<Step> FScript;
    int FAcceptMs;
    std::thread FThread;
    quint16 FPort = 0;
    std::mutex FLock;
    QByteArrayList FReceived;
    QString FFailure;
    std::condition_variable FPaused;
    bool FPausing = false;
    bool FEndlessStopped = false;
};
