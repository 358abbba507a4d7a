// SPDX-License-Identifier: GPL-3.0-or-later
// The internet utilities from a terminal: a whois query and the time of an RFC 868 server.
#include "Commands.h"
#include "MailAccounts.h"
#include "netutils/HostPort.h"
#include "netutils/TimeProtocol.h"
#include "netutils/Whois.h"

#include <QDateTime>
#include <QEventLoop>

namespace {

// Writes "usage: mervo-cli " and the command's synopsis to standard error and returns 2, the exit
// code both commands give for a wrong call.
int Usage(const QString& text) {
    cli::Err(QStringLiteral("usage: mervo-cli ") + text + u'\n');
    return 2;
}

int RunWhois(const QStringList& arguments) {
    const QString usage = QStringLiteral("whois DOMAIN [--server HOST[:PORT]]");
    QString domain;
    // The first preset server is the default, so the preset list must hold at least one entry.
    QString server = netutils::PresetWhoisServers().constFirst();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QStringLiteral("--server") && i + 1 < arguments.size())
            server = arguments.at(++i);
        else if (domain.isEmpty() && !arguments.at(i).startsWith(QStringLiteral("--")))
            domain = arguments.at(i);
        else
            return Usage(usage);
    }
    // A domain of only spaces passes the loop but is refused here.
    if (domain.trimmed().isEmpty())
        return Usage(usage);
    netutils::TWhois whois;
    QString host;
    // SplitHostPort writes the port straight into whois.Port; a server text it rejects is a wrong
    // call (exit 2), not a network failure.
    if (!netutils::SplitHostPort(server, host, whois.Port))
        return Usage(usage);
    whois.SetHostName(host);
    whois.Request = domain;
    QString address;
    // The host is resolved before any exchange; a nonzero code is described by ErrorText, and
    // cli::Fail's result becomes the exit code.
    if (const int code = whois.ResolveHost(host, address))
        return cli::Fail(QStringLiteral("whois: ") + host + QStringLiteral(": ") + netutils::TWhois::ErrorText(code));
    QString answer;
    const int code = whois.Exchange(address, domain, answer);
    cli::Out(answer);
    // A cut answer is reported before the exchange's own error code is looked at.
    if (whois.Cut())
        return cli::Fail(QStringLiteral("whois: ") + host + QStringLiteral(": ") + whois.CutNote());
    // Part of an answer came and then the connection failed: what came is shown, and the failure said.
    if (code != 0)
        return cli::Fail(QStringLiteral("whois: ") + host + QStringLiteral(": ") + netutils::TWhois::ErrorText(code));
    return 0;
}

// Same parsing rule as RunWhois; "--udp" switches Proto, and without it Proto keeps the client's
// own value.
int RunTime(const QStringList& arguments) {
    const QString usage = QStringLiteral("time HOST[:PORT] [--udp]");
    netutils::TWSTimeClient client;
    QString server;
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--udp"))
            client.Proto = QStringLiteral("udp");
        else if (server.isEmpty() && !argument.startsWith(QStringLiteral("--")))
            server = argument;
        else
            return Usage(usage);
    }
    if (server.isEmpty() || !netutils::SplitHostPort(server, client.Addr, client.Port))
        return Usage(usage);
    QEventLoop loop;
    // Stays 1 unless a handler sets it, so the command reports failure if neither signal sets a
    // code.
    int code = 1;
    QObject::connect(&client, &netutils::TWSTimeClient::OnTime, &loop, [&](const QDateTime& universal) {
        // Read at once, so that the offset is that of the answer's arrival.
        const qint64 offsetMs = QDateTime::currentDateTimeUtc().msecsTo(universal);
        // A positive offset means the server's clock is ahead of the local one: an answer 1500 ms
        // behind the local clock prints "-1.5 s".
        cli::Out(universal.toString(Qt::ISODate) + QStringLiteral(" offset ") + (offsetMs >= 0 ? u'+' : u'-') +
                 QString::number(qAbs(offsetMs) / 1000.0, 'f', 1) + QStringLiteral(" s\n"));
        code = 0;
        loop.quit();
    });
    QObject::connect(&client, &netutils::TWSTimeClient::OnError, &loop, [&](const QString& text) {
        code = cli::Fail(QStringLiteral("time: ") + client.Addr + QStringLiteral(": ") + text);
        loop.quit();
    });
    // Starts the request; exec then runs until one of the two handlers quits the loop.
    client.GetTime();
    loop.exec();
    return code;
}

// Registering runs while this file's statics are initialised; the bool exists only to hold that
// call's result.
const bool registeredWhois = cli::Register({"whois", "DOMAIN [--server HOST[:PORT]]", RunWhois});
const bool registeredTime = cli::Register({"time", "HOST[:PORT] [--udp]", RunTime});

} // namespace
