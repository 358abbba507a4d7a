// SPDX-License-Identifier: GPL-3.0-or-later
// The whois client (RFC 3912): one request line to port 43, then everything the server sends until it closes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace net {
class LineStream;
}

namespace netutils {

// The whois servers offered to the user, the first of them the one taken when none is named.
QStringList PresetWhoisServers();

// Blocking: run it on a worker thread that Qt runs. Error codes are the socket library's numbers less
// 10000 (61: connection refused, 1001: host not found), 0 for success.
class TWhois {
public:
    TWhois();
    ~TWhois();

    const QString& HostName() const { return FHostName; }
    // Setting one of the two empties the other.
    void SetHostName(const QString& name);
    const QString& HostIPAddress() const { return FHostIPAddress; }
    void SetHostIPAddress(const QString& address);
    QString Request;
    quint16 Port = 43;
    // For the connect, and for the whole answer however steadily it comes.
    int TimeOutMs = 30000;
    // An answer stops growing here; what came is kept, and Cut() says so.
    qsizetype MaxAnswerBytes = 1 << 20;

    // The answer, or the error text of the step that failed with its reason, or a line saying that the server
    // closed without answering. An answer
    // that was cut at its cap, or that stopped on a failure, ends with a line in brackets that says so.
    QString Query();
    // Whether the last exchange's answer reached MaxAnswerBytes and was cut there.
    bool Cut() const { return FCut; }
    // The line Query adds to an answer cut at its cap.
    QString CutNote() const;
    // 0 with the first address of the name, or the error code.
    int ResolveHost(const QString& name, QString& address);
    // 0 with what the server sent, or the error code with the part that came before the failure.
    int Exchange(const QString& address, const QString& request, QString& text);
    // "Error WSAECONNREFUSED" for 61; empty for a code it does not know (0 among them).
    static QString ErrorText(int code);
    // The error text with what it means for this query after it ("Error WSAETIMEDOUT: the server did not answer
    // within 30 s"); the bare error text for a code without such words.
    QString ErrorWithReason(int code) const;

    // May be called from any thread: the running step ends within a few milliseconds, with the code 4.
    void Cancel();

private:
    QString FHostName;
    QString FHostIPAddress;
    bool FCut = false;
    // Guards FStream and FCanceled: a cancel from another thread may touch the stream only while the query
    // still holds it, never after the query has let it go.
    std::mutex FLock;
    bool FCanceled = false;
    net::LineStream* FStream = nullptr;
};

} // namespace netutils
