// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted FTP server on loopback, run on its own thread, for what a real server will not do: refuse the user
// name, cut a download short, list odd lines and names that point out of the folder.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

class QTcpSocket;

class ScriptedFtpServer {
public:
    struct Script {
        QByteArray UserReply = "331 Password required";
        QByteArray PassReply = "230 Scripted welcome";
        // What LIST sends (the server knows no FEAT, so no MLSD).
        QByteArray Listing;
        // What RETR sends for any name, and SIZE announces; a name in Missing gets 550 instead.
        QByteArray File;
        QByteArray Missing;
        // RETR sends this many bytes, then closes the data and the control connection; -1 sends it all.
        qint64 CutAfter = -1;
        // What SIZE announces instead of File's size, when not -1.
        qint64 AnnouncedSize = -1;
        // RETR sends one byte of File every DripMs milliseconds, when not 0.
        int DripMs = 0;
        QByteArray Greeting = "220 Scripted FTP server";
        // The greeting goes on with "220-" lines for this many bytes before it (a reply that never ends).
        qint64 GreetingMoreBytes = 0;
        // EPRT and PORT are taken (200) though the server never connects back; refused (502) otherwise.
        bool TakeActive = false;
        // CWD to a path ending in one of these names is refused (550): they are files.
        QByteArrayList NoFolder;
    };

    explicit ScriptedFtpServer(Script script);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    quint16 Port() const { return FPort; }
    // The command lines received so far, PASS with its argument masked.
    QByteArrayList Commands();

private:
    void Run(std::promise<quint16>& ready);
    // False when the client is gone or the script cut the connection.
    bool Serve(QTcpSocket& control);
    bool Answer(QTcpSocket& control, const QByteArray& line);
    bool Greet(QTcpSocket& control);
    bool Drip(QTcpSocket& channel, const QByteArray& data);
    bool SendData(QTcpSocket& control, const QByteArray& data, qint64 cut);
    QTcpSocket* OpenData();

    Script FScript;
    std::thread FThread;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    QByteArrayList FCommands;
    // The listener of the data connection (passive mode only: EPSV).
    class QTcpServer* FPassive = nullptr;
};
