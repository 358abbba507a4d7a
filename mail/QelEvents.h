// Event types shared by the mail protocol components; handlers run on the thread of the operation.
#pragma once

#include <QString>
#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Error is the component's own code, a server reply code or a socket code (net::SocketErrorCode).
using TOnError = std::function<void(QObject* Sender, int Error, const QString& Msg)>;
using TOnBeforeRetrieve = std::function<void(QObject* Sender, int MsgIndex)>;
using TOnCodeProgressEvent = std::function<void(QObject* Sender, int Percent)>;
using TOnCodeStartEvent = std::function<void(QObject* Sender, const QString& FileName, qint64 BytesCount)>;
using TOnSendProgressEvent = std::function<void(QObject* Sender, int Percent)>;
using TOnDeleteEvent = std::function<void(QObject* Sender, int MsgIndex)>;
using TSocketNotifyEvent = std::function<void(QObject* Sender)>;
using TToFromSocketEvent = std::function<void(QObject* Sender, const QString& s)>;

// Whether a component starts TLS at once or offers the server STLS / STARTTLS when it announces it.
enum class TTlsMode {
    Auto,     // implicit TLS on the well-known TLS port (995, 465), otherwise upgrade when offered
    Implicit, // TLS from the first byte, whatever the port
};
