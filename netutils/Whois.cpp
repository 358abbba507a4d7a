// SPDX-License-Identifier: GPL-3.0-or-later
// The whois client (RFC 3912): one request line to port 43, then everything the server sends until it closes.
#include "Whois.h"

#include "net/LineStream.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMap>
#include <QStringDecoder>

namespace netutils {

namespace {

constexpr int kSocketBase = 10000;
constexpr int kCanceled = net::SocketCanceled - kSocketBase;

// The socket error names by code, as the whois window shows them.
const QMap<int, QLatin1String>& ErrorNames() {
    static const QMap<int, QLatin1String> names = [] {
        QMap<int, QLatin1String> m{{4, QLatin1String("WSAEINTR")},   {9, QLatin1String("WSAEBADF")},
                                   {13, QLatin1String("WSAEACCES")}, {14, QLatin1String("WSAEFAULT")},
                                   {22, QLatin1String("WSAEINVAL")}, {24, QLatin1String("WSAEMFILE")}};
        // 35 to 71 run without a gap.
        static const char* const run[] = {
            "WSAEWOULDBLOCK",  "WSAEINPROGRESS",  "WSAEALREADY",     "WSAENOTSOCK",        "WSAEDESTADDRREQ",
            "WSAEMSGSIZE",     "WSAEPROTOTYPE",   "WSAENOPROTOOPT",  "WSAEPROTONOSUPPORT", "WSAESOCKTNOSUPPORT",
            "WSAEOPNOTSUPP",   "WSAEPFNOSUPPORT", "WSAEAFNOSUPPORT", "WSAEADDRINUSE",      "WSAEADDRNOTAVAIL",
            "WSAENETDOWN",     "WSAENETUNREACH",  "WSAENETRESET",    "WSAECONNABORTED",    "WSAECONNRESET",
            "WSAENOBUFS",      "WSAEISCONN",      "WSAENOTCONN",     "WSAESHUTDOWN",       "WSAETOOMANYREFS",
            "WSAETIMEDOUT",    "WSAECONNREFUSED", "WSAELOOP",        "WSAENAMETOOLONG",    "WSAEHOSTDOWN",
            "WSAEHOSTUNREACH", "WSAENOTEMPTY",    "WSAEPROCLIM",     "WSAEUSERS",          "WSAEDQUOT",
            "WSAESTALE",       "WSAEREMOTE"};
        int code = 35;
        for (const char* name : run)
            m.insert(code++, QLatin1String(name));
        m.insert(91, QLatin1String("WSASYSNOTREADY"));
        m.insert(92, QLatin1String("WSAVERNOTSUPPORTED"));
        m.insert(93, QLatin1String("WSANOTINITIALISED"));
        m.insert(101, QLatin1String("WSAEDISCON"));
        m.insert(1001, QLatin1String("WSAHOST_NOT_FOUND"));
        m.insert(1002, QLatin1String("WSATRY_AGAIN"));
        m.insert(1003, QLatin1String("WSANO_RECOVERY"));
        m.insert(1004, QLatin1String("WSANO_DATA"));
        return m;
    }();
    return names;
}

} // namespace

QStringList PresetWhoisServers() {
    // The registry of registries first: it answers for every top-level domain and names the server to ask next.
    return {QStringLiteral("whois.iana.org"), QStringLiteral("whois.verisign-grs.com"),
            QStringLiteral("whois.pir.org"),  QStringLiteral("whois.ripe.net"),
            QStringLiteral("whois.arin.net"), QStringLiteral("whois.apnic.net")};
}

TWhois::TWhois() = default;
TWhois::~TWhois() = default;

void TWhois::SetHostName(const QString& name) {
    FHostName = name;
    FHostIPAddress.clear();
}

void TWhois::SetHostIPAddress(const QString& address) {
    FHostIPAddress = address;
    FHostName.clear();
}

QString TWhois::ErrorText(int code) {
    const auto found = ErrorNames().constFind(code);
    return found == ErrorNames().constEnd() ? QString() : QStringLiteral("Error ") + *found;
}

QString TWhois::ErrorWithReason(int code) const {
    QString reason;
    switch (code) {
    case 4:
        reason = QStringLiteral("the query was cancelled");
        break;
    case 51:
        reason = QStringLiteral("the network is unreachable");
        break;
    case 54:
        reason = QStringLiteral("the server reset the connection");
        break;
    case 60:
        reason = TimeOutMs % 1000 == 0 ? QStringLiteral("the server did not answer within %1 s").arg(TimeOutMs / 1000)
                                       : QStringLiteral("the server did not answer within %1 ms").arg(TimeOutMs);
        break;
    case 61:
        reason = QStringLiteral("nothing listens on port %1 of the server").arg(Port);
        break;
    case 65:
        reason = QStringLiteral("the server's host is unreachable");
        break;
    case 1001:
        reason = QStringLiteral("no host has the name \"%1\"").arg(FHostName.trimmed());
        break;
    case 1002:
        reason = QStringLiteral("the name server did not answer; try again later");
        break;
    case 1004:
        reason = QStringLiteral("the name \"%1\" has no address").arg(FHostName.trimmed());
        break;
    default:
        break;
    }
    const QString text = ErrorText(code);
    return reason.isEmpty() || text.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

void TWhois::Cancel() {
    const std::lock_guard<std::mutex> hold(FLock);
    FCanceled = true;
    if (FStream)
        FStream->Cancel();
}

QString TWhois::CutNote() const {
    return QStringLiteral("[The answer was cut here, at %1 bytes.]").arg(MaxAnswerBytes);
}

int TWhois::ResolveHost(const QString& name, QString& address) {
    address.clear();
    const QHostInfo info = QHostInfo::fromName(name.trimmed());
    {
        const std::lock_guard<std::mutex> hold(FLock);
        if (FCanceled)
            return kCanceled;
    }
    switch (info.error()) {
    case QHostInfo::NoError:
        break;
    case QHostInfo::HostNotFound:
        return 1001;
    default:
        return 1002;
    }
    if (info.addresses().isEmpty())
        return 1004;
    address = info.addresses().constFirst().toString();
    return 0;
}

int TWhois::Exchange(const QString& address, const QString& request, QString& text) {
    text.clear();
    FCut = false;
    net::LineStream stream;
    stream.SetTimeOut(TimeOutMs);
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FStream = &stream;
        if (FCanceled)
            stream.Cancel();
    }
    // The stream is let go before it ends, under the lock, so that a cancel never reaches a stream that is gone.
    const auto done = [this](int code) {
        const std::lock_guard<std::mutex> hold(FLock);
        FStream = nullptr;
        return code;
    };
    if (!stream.Open(address, Port, false))
        return done(stream.ErrorCode() - kSocketBase);
    // The whole request, whatever its length, ends with the line end servers wait for.
    if (!stream.Write(request.toUtf8() + "\r\n"))
        return done(stream.ErrorCode() - kSocketBase);
    // A server that drips its answer byte by byte must not hold the query for ever: the time-out is for the whole
    // answer, and what came before it is kept.
    stream.StartAnswerDeadline(TimeOutMs);
    QByteArray answer;
    QByteArrayView piece;
    int code = 0;
    while (answer.size() < MaxAnswerBytes) {
        if (!stream.ReadSome(piece, MaxAnswerBytes - answer.size())) {
            // The server closing the connection is how a whois answer ends.
            if (stream.ErrorCode() != net::SocketClosed)
                code = stream.ErrorCode() - kSocketBase;
            break;
        }
        answer += piece;
    }
    FCut = answer.size() >= MaxAnswerBytes;
    stream.Close();
    // A zero byte is no part of a text; it must not hide what follows it.
    answer.replace('\0', QByteArray());
    // Most registries answer in UTF-8, but some still send Latin-1: a name there must not turn into
    // replacement marks.
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8(answer);
    if (utf8.hasError())
        text = QString::fromLatin1(answer);
    return done(code);
}

QString TWhois::Query() {
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FCanceled = false;
    }
    QString address = FHostIPAddress;
    if (address.isEmpty()) {
        const int code = ResolveHost(FHostName, address);
        if (address.isEmpty())
            return ErrorWithReason(code);
    }
    QString text;
    const int code = Exchange(address, Request, text);
    // A server that hangs up at once must not look like a query still waiting or an empty record.
    if (text.isEmpty())
        return code == 0 ? QStringLiteral("The server closed the connection without answering.")
                         : ErrorWithReason(code);
    // What came is shown, and the reader is told when it is not the whole answer.
    const QString lineEnd = text.endsWith(u'\n') ? QString() : QStringLiteral("\r\n");
    if (FCut)
        return text + lineEnd + CutNote();
    if (code != 0)
        return text + lineEnd + QStringLiteral("[The answer stopped here: %1.]").arg(ErrorText(code));
    return text;
}

} // namespace netutils
