// The whois client (RFC 3912): one request line to port 43, then everything the server sends until it closes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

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
    // For the connect and for each wait for more of the answer.
    int TimeOutMs = 30000;
    // An answer stops growing here; what came is kept.
    qsizetype MaxAnswerBytes = 1 << 20;

    // The answer, or the error text of the step that failed (empty when the server sent nothing).
    QString Query();
    // 0 with the first address of the name, or the error code.
    int ResolveHost(const QString& name, QString& address);
    // 0 with what the server sent, or the error code with the part that came before the failure.
    int Exchange(const QString& address, const QString& request, QString& text);
    // "Error WSAECONNREFUSED" for 61; empty for a code it does not know (0 among them).
    static QString ErrorText(int code);

    // May be called from any thread: the running step ends within a few milliseconds, with the code 4.
    void Cancel();

private:
    QString FHostName;
    QString FHostIPAddress;
    std::atomic<bool> FCanceled{false};
    std::atomic<net::LineStream*> FStream{nullptr};
};

} // namespace netutils
