// SPDX-License-Identifier: GPL-3.0-or-later
// The core every command/response line protocol runs on: one transport, one response reader, one error routine.
#include "CommandSession.h"

#include "net/SessionLimits.h"

namespace net {

namespace {

// Every command is sent with this line end, which is why SendCommands reserves two extra bytes per
// command.
const QByteArray CRLF = QByteArrayLiteral("\r\n");

// How opening the stream ended.
enum class OpenOutcome { Opened, Failed, Canceled };

// The timeout and CA files are set before connecting runs and Open is tried. A failed Open counts
// as Canceled only while the cancel flag is set, so a canceled open reaches no error routine.
OpenOutcome OpenStream(LineStream& stream, const QString& host, quint16 port, bool implicitTls, int timeOut,
                       const QString& caFile, const std::function<void()>& connecting,
                       const std::atomic<bool>& canceled) {
    stream.SetTimeOut(timeOut);
    // Extra CA certificates from an earlier session are cleared first. A CA file that cannot be
    // added fails the open before any connection is tried.
    stream.SetExtraCaCertificates({});
    if (!caFile.isEmpty() && !stream.AddCaFile(caFile)) {
        return OpenOutcome::Failed;
    }
    connecting();
    if (stream.Open(host, port, implicitTls)) {
        return OpenOutcome::Opened;
    }
    return canceled.load() ? OpenOutcome::Canceled : OpenOutcome::Failed;
}

} // namespace

// Gives fallback for anything but a whole number from 1 to 65535. For example, " 993 " gives 993,
// while "0", "70000" and "" give fallback.
quint16 PortOf(const QString& text, quint16 fallback) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

QByteArrayView WithoutLineEnd(QByteArrayView line) {
    if (line.endsWith("\r\n")) {
        return line.chopped(2);
    }
    return line.endsWith('\n') ? line.chopped(1) : line;
}

// Rounds part/whole as a percent, with halves going to the even result; a whole of zero or less
// reads as 100. With 1 of 8, 100/8 is 12 remainder 4; the remainder is exactly half and 12 is
// even, so the result is 12. With 3 of 8, 300/8 is 37 remainder 4; 37 is odd, so the result is 38.
qint64 RoundedPercent(qint64 part, qint64 whole) {
    if (whole <= 0) {
        return 100;
    }
    const qint64 numerator = part * 100;
    qint64 q = numerator / whole;
    const qint64 r = numerator % whole;
    if (2 * r > whole || (2 * r == whole && (q & 1) != 0)) {
        ++q;
    }
    return q;
}

// A step of zero or less never reports. Each true moves the mark one step only. With step 10 and
// mark 10, a percent of 35 returns true and sets the mark to 20, so the next call at 35 returns
// true again.
bool ProgressMarks::Reached(qint64 percent) {
    if (FStep <= 0 || percent < FMark) {
        return false;
    }
    FMark += FStep;
    return true;
}

CommandSession::CommandSession(QObject* parent) : QObject(parent) {}

CommandSession::~CommandSession() = default;

void CommandSession::SetCanceled(bool on) {
    FCanceled.store(on);
    if (on) {
        FStream.Cancel();
    } else {
        FStream.ClearCancel();
    }
}

// Implicit TLS is used either when the mode says so or when the port in use equals
// ImplicitTlsPort, whatever the mode.
bool CommandSession::OpenSession(const Target& target, bool& implicitTls) {
    if (FStream.IsOpen() || Connected) {
        DropSession();
    }
    Failed = false;
    SetCanceled(false);
    const quint16 port = PortOf(target.Port, target.DefaultPort);
    implicitTls = target.TlsMode == TTlsMode::Implicit || port == target.ImplicitTlsPort;
    // Runs only after any CA file was added, right before Open. OnLookup always runs before
    // OnConnecting.
    const auto connecting = [this] {
        if (OnLookup) {
            OnLookup(&FStream);
        }
        if (OnConnecting) {
            OnConnecting(&FStream);
        }
    };
    FStream.SetPinnedFingerprint(target.PinnedSha256);
    // A cancel returns false with Failed set but skips ErrorRoutine, so neither OnError nor OnQuit
    // is called.
    switch (OpenStream(FStream, target.Host.trimmed(), port, implicitTls, target.TimeOut, target.CaFile, connecting,
                       FCanceled)) {
    case OpenOutcome::Canceled:
        Failed = true;
        return false;
    case OpenOutcome::Failed:
        ErrorRoutine(&FStream, FStream.ErrorCode(), FStream.ErrorText());
        return false;
    case OpenOutcome::Opened:
        break;
    }
    Connected = true;
    // The deadline starts at connect, so the wait for the server's first reply is timed too.
    FStream.StartAnswerDeadline();
    if (OnConnect) {
        OnConnect(&FStream);
    }
    return true;
}

// Both caught exceptions are thrown only after ErrorRoutine or AbandonSession has run, so
// swallowing them leaves Failed set and the session dropped. Other exceptions pass through.
void CommandSession::RunConnectSteps(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const ESocketError&) {
    } catch (const ECanceled&) {
    }
}

void CommandSession::SendCommand(const QByteArray& command, const QByteArray& shown) {
    // StreamFailed throws, so the deadline and the echo below follow only a successful write.
    if (!FStream.Write(command + CRLF)) {
        StreamFailed();
    }
    FStream.StartAnswerDeadline();
    if (OnSendTextToSocket) {
        // shown changes only the echoed text, never what was written to the stream.
        OnSendTextToSocket(this, QString::fromUtf8((shown.isEmpty() ? command : shown) + CRLF));
    }
}

void CommandSession::SendCommands(const QByteArrayList& commands) {
    qsizetype size = 0;
    for (const QByteArray& command : commands) {
        size += command.size() + 2;
    }
    QByteArray text;
    text.reserve(size);
    for (const QByteArray& command : commands) {
        text += command;
        text += CRLF;
    }
    // Not waited for: the caller reads the answers next, and the rest of the commands go out meanwhile.
    if (!FStream.Queue(text)) {
        StreamFailed();
    }
    FStream.StartAnswerDeadline();
    if (OnSendTextToSocket) {
        // Each command is echoed on its own, even though all of them went out in one write.
        for (const QByteArray& command : commands) {
            OnSendTextToSocket(this, QString::fromUtf8(command + CRLF));
        }
    }
}

// The line is looked at in the stream's buffer (valid until the next read); only an overlong one is copied.
QByteArrayView CommandSession::ReadReplyLine() {
    QByteArrayView line;
    if (!FStream.ReadLineView(line, limits::ReplyLine)) {
        StreamFailed();
    }
    // A line without a newline was cut at ReplyLine bytes.
    if (line.endsWith('\n')) {
        return line;
    }
    // The rest of an overlong line is dropped, but not without end.
    FLongLine = line.toByteArray();
    qsizetype dropped = 0;
    QByteArrayView rest;
    do {
        if (!FStream.ReadLineView(rest, limits::ReplyLine)) {
            StreamFailed();
        }
        // Only the discarded rest counts toward ResponseBytes. LimitExceeded throws, which ends
        // the loop.
        dropped += rest.size();
        if (dropped > limits::ResponseBytes) {
            LimitExceeded(
                QStringLiteral("The server sent a reply line longer than %1 bytes.").arg(limits::ResponseBytes));
        }
    } while (!rest.endsWith('\n'));
    return FLongLine;
}

// Every line counts toward the line and byte limits until EndOfResponse accepts one. Stored lines
// lose their line end, but only the final line is echoed, with its line end.
void CommandSession::ReadResponse(QByteArrayList* lines) {
    QByteArrayView line;
    int count = 0;
    qsizetype bytes = 0;
    for (;;) {
        line = ReadReplyLine();
        bytes += line.size();
        if (++count > limits::ResponseLines || bytes > limits::ResponseBytes) {
            LimitExceeded(QStringLiteral("The server's answer went on past %1 lines or %2 bytes.")
                              .arg(limits::ResponseLines)
                              .arg(limits::ResponseBytes));
        }
        const QByteArrayView text = WithoutLineEnd(line);
        if (lines) {
            *lines << text.toByteArray();
        }
        if (EndOfResponse(text)) {
            // The size includes the final line's line end.
            FReplySize = line.size();
            TakeReply(text);
            break;
        }
    }
    if (OnReceiveTextFromSocket) {
        OnReceiveTextFromSocket(this, QString::fromUtf8(line));
    }
}

// Reads in pieces of at most min(maxLength, DataPiece) bytes and appends them until a newline.
// Reaching maxLength bytes without a newline throws.
void CommandSession::ReadDataLine(QByteArray& line, qsizetype maxLength) {
    const qsizetype piece = std::min(maxLength, limits::DataPiece);
    if (!FStream.ReadLine(line, piece)) {
        StreamFailed();
    }
    QByteArray more;
    while (!line.endsWith('\n')) {
        if (line.size() >= maxLength) {
            LimitExceeded(QStringLiteral("The server sent a line longer than %1 bytes.").arg(maxLength));
        }
        if (!FStream.ReadLine(more, piece)) {
            StreamFailed();
        }
        line += more;
    }
}

void CommandSession::StreamFailed() {
    // Only a cancel asked for through SetCanceled becomes ECanceled without OnError. A cancel code
    // without the flag is reported like any socket error.
    if (FStream.ErrorCode() == SocketCanceled && FCanceled.load()) {
        AbandonSession();
        throw ECanceled{};
    }
    // Taken before ErrorRoutine closes the stream, so the thrown error carries them.
    const int code = FStream.ErrorCode();
    const QString text = FStream.ErrorText();
    ErrorRoutine(&FStream, code, text);
    throw ESocketError(code, text);
}

void CommandSession::LimitExceeded(const QString& text) {
    ErrorRoutine(&FStream, SocketLimitExceeded, text);
    throw ESocketError(SocketLimitExceeded, text);
}

// Order: Failed is set, then the session is forgotten and dropped, which may fire OnQuit, and
// OnError comes last.
void CommandSession::ErrorRoutine(QObject* sender, int code, const QString& msg) {
    Failed = true;
    ForgetSession();
    DropSession();
    if (OnError) {
        OnError(sender, code, msg);
    }
}

void CommandSession::AbandonSession() {
    Failed = true;
    ForgetSession();
    DropSession();
}

// OnQuit fires only if the session was connected, so dropping twice, or after a failed open, just
// closes the stream.
void CommandSession::DropSession() {
    FStream.Close();
    if (Connected) {
        Connected = false;
        if (OnQuit) {
            OnQuit(&FStream);
        }
    }
}

} // namespace net
