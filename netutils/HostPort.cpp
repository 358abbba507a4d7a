// SPDX-License-Identifier: GPL-3.0-or-later
// A server typed as "HOST" or "HOST:PORT".
#include "HostPort.h"

namespace netutils {

bool SplitHostPort(const QString& text, QString& host, quint16& port) {
    QString rest = text.trimmed();
    QString portText;
    // A bracketed IPv6 address: "[::1]:995" gives host ::1 and port 995, "[::1]" gives no port,
    // and "[::1]x" or "[::1]:" fail.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return false;
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return false;
        portText = after.mid(1);
        if (after.isEmpty())
            portText.clear();
        else if (portText.isEmpty())
            return false;
    } else if (rest.count(u':') == 1) {
        // Exactly one colon means HOST:PORT, as in "host:110"; "host:" fails.
        host = rest.section(u':', 0, 0);
        portText = rest.section(u':', 1);
        if (portText.isEmpty())
            return false;
    } else {
        // A bare IPv6 address has several colons and no port.
        host = rest;
    }
    if (host.isEmpty())
        return false;
    // Without a port, the caller's port is left untouched, so its default stands.
    if (portText.isEmpty())
        return true;
    bool ok = false;
    const uint value = portText.toUInt(&ok);
    // "0", "70000" or text that is no number fail, and port is then not written.
    if (!ok || value < 1 || value > 65535)
        return false;
    port = static_cast<quint16>(value);
    return true;
}

} // namespace netutils
