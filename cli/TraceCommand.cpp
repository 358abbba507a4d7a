// SPDX-License-Identifier: GPL-3.0-or-later
// The route to a host from a terminal: one line a hop, as the trace route window lists them.
#include "Commands.h"
#include "MailAccounts.h"
#include "netutils/TraceRoute.h"

#include <QEventLoop>
#include <QHostInfo>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr const char* kArguments = "HOST [--max-hops N] [--timeout MS]";

int Usage() {
    cli::Err(QStringLiteral("usage: mervo-cli trace ") + QString::fromUtf8(kArguments) + u'\n');
    return 2;
}

// The name the resolver has for the address, or "-" for none; the next probe waits for it, so a terminal
// shows each hop whole.
QString ReverseName(const QHostAddress& address) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(address.toIPv4Address());
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&from), sizeof from, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return QStringLiteral("-");
    return QString::fromUtf8(name).left(255);
}

// The first IPv4 address of the host; empty, with why in error, when it has none.
QString Resolve(const QString& host, QString& error) {
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& candidate : info.addresses())
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return candidate.toString();
    error = info.error() != QHostInfo::NoError ? info.errorString() : QStringLiteral("no IPv4 address");
    return {};
}

// Reads "--max-hops N" and "--timeout MS" into the trace, and the host; false when the words make no sense.
bool ReadArguments(const QStringList& arguments, netutils::TTraceRoute& trace, QString& host) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if ((word == QStringLiteral("--max-hops") || word == QStringLiteral("--timeout")) && i + 1 < arguments.size()) {
            bool ok = false;
            const int value = arguments.at(++i).toInt(&ok);
            if (!ok)
                return false;
            (word == QStringLiteral("--max-hops") ? trace.MaxHops : trace.Timeout) = value;
        } else if (host.isEmpty() && !word.startsWith(QStringLiteral("--")) && !word.trimmed().isEmpty()) {
            host = word;
        } else {
            return false;
        }
    }
    return !host.isEmpty();
}

int RunTrace(const QStringList& arguments) {
    using netutils::TTraceRoute;
    TTraceRoute trace;
    QString host;
    if (!ReadArguments(arguments, trace, host))
        return Usage();
    if (const QString refused = trace.CheckSettings(); !refused.isEmpty()) {
        cli::Err(QStringLiteral("mervo-cli: trace: ") + refused + u'\n');
        return 2;
    }
    QString error;
    const QString address = Resolve(host, error);
    if (address.isEmpty())
        return cli::Fail(QStringLiteral("trace: ") + host + QStringLiteral(": ") + error);

    QEventLoop loop;
    int code = 1;
    QObject::connect(&trace, &TTraceRoute::HopAnswered, &loop, [](int hop, const QHostAddress& from, int roundTripMs) {
        cli::Out(QStringLiteral("%1 %2 %3 %4ms\n").arg(hop).arg(from.toString(), ReverseName(from)).arg(roundTripMs));
    });
    QObject::connect(&trace, &TTraceRoute::Ended, &loop, [&](TTraceRoute::Outcome outcome, const QString& status) {
        loop.quit();
        if (outcome == TTraceRoute::Outcome::HostReached) {
            code = 0;
            return;
        }
        if (outcome == TTraceRoute::Outcome::NoAnswer)
            cli::Out(QStringLiteral("%1 * * *\n").arg(trace.Hop()));
        const QString router = outcome == TTraceRoute::Outcome::Unreachable
                                   ? QStringLiteral(" (reported by ") + trace.LastReply().From.toString() + u')'
                                   : QString();
        code = cli::Fail(QStringLiteral("trace: ") + status + router);
    });
    if (!trace.Start(address))
        return cli::Fail(QStringLiteral("trace: ") + trace.ErrorString());
    loop.exec();
    return code;
}

const bool registered = cli::Register({"trace", kArguments, RunTrace});

} // namespace
