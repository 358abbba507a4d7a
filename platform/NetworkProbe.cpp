// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's own network address, as the tick's connectivity probe sees it.
#include "NetworkProbe.h"

#include <QNetworkInterface>

namespace platform {

// Every interface is visited and `result` is overwritten for each IPv4 address that passes, so the
// last one in Qt's order of interfaces and addresses wins.
QString GetLocalAddress() {
    QString result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // IPv6 addresses are passed over, and so is a loopback address found on an interface
            // that is not itself loopback.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                result = address.toString();
        }
    }
    return result;
}

} // namespace platform
