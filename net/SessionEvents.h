// SPDX-License-Identifier: GPL-3.0-or-later
// Event types and the TLS choice that every command/response protocol component shares; handlers run on the
// thread of the operation that fires them.
#pragma once

#include <QString>
#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Error is the component's own code, a server reply code or a socket code (net::SocketErrorCode).
using TOnError = std::function<void(QObject* Sender, int Error, const QString& Msg)>;
using TSocketNotifyEvent = std::function<void(QObject* Sender)>;
using TToFromSocketEvent = std::function<void(QObject* Sender, const QString& s)>;

// Whether a component starts TLS at once or offers the server STLS / STARTTLS when it announces it.
enum class TTlsMode {
    Auto,     // implicit TLS on the protocol's well-known TLS port, otherwise upgrade when offered
    Implicit, // TLS from the first byte, whatever the port
};
