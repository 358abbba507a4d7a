// SPDX-License-Identifier: GPL-3.0-or-later
// The core every command/response line protocol runs on: one transport, one response reader, one error routine.
#pragma once

#include "net/LineStream.h"
#include "net/SessionEvents.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

namespace net {

// The port in a component's Port text, or fallback when the text is no port number.
quint16 PortOf(const QString& text, quint16 fallback);
// The line without its one line end (CR LF or a bare LF); a CR before that belongs to the text.
QByteArrayView WithoutLineEnd(QByteArrayView line);
// part × 100 / whole rounded to the nearest integer, ties to even, as every progress gauge shows it;
// 100 for an empty whole.
qint64 RoundedPercent(qint64 part, qint64 whole);

// The marks a progress event fires at: one event per update that reaches the next mark, which then moves a
// step on (once per update, even when the percentage passed several marks). A step of 0 fires none.
class ProgressMarks {
public:
    explicit ProgressMarks(int step = 0) : FStep(step), FMark(step) {}
    bool Reached(qint64 percent);

private:
    int FStep;
    qint64 FMark;
};

// A protocol component derives from it and supplies, as curl's pingpong layer has each protocol do, the test for
// the last line of a response and what a response means; the operations themselves stay the component's.
class CommandSession : public QObject {
public:
    explicit CommandSession(QObject* parent = nullptr);
    ~CommandSession() override;

    // Events every session fires. The Sender of OnConnect, OnQuit, OnLookup and OnConnecting is the stream.
    TNotifyEvent OnConnect;
    TNotifyEvent OnQuit;
    TSocketNotifyEvent OnLookup;
    TSocketNotifyEvent OnConnecting;
    TOnError OnError;
    TToFromSocketEvent OnSendTextToSocket;
    TToFromSocketEvent OnReceiveTextFromSocket;

    bool Connected = false;
    bool Failed = false;

    // A stop request; may be set from any thread and ends a wait for the server at once.
    bool Canceled() const { return FCanceled.load(); }
    void SetCanceled(bool on);
    bool Encrypted() const { return FStream.IsEncrypted(); }
    // The certificate the server showed when the TLS handshake refused it; null when none was refused.
    QSslCertificate RefusedCertificate() const { return FStream.RefusedCertificate(); }

protected:
    // Thrown when a cancel ended a wait: the session has been dropped quietly, without OnError.
    struct ECanceled {};

    struct Target {
        QString Host;
        QString Port;
        quint16 DefaultPort;
        quint16 ImplicitTlsPort;
        TTlsMode TlsMode;
        int TimeOut;
        QString CaFile;
        // See LineStream::SetPinnedFingerprint.
        QByteArray PinnedSha256 = {};
    };
    // Drops a session left open, then connects. True when connected (OnConnect fired); otherwise Failed is set,
    // and the error routine has run unless the connect was canceled. implicitTls tells whether TLS came first.
    bool OpenSession(const Target& target, bool& implicitTls);
    // Runs the steps after the connection is made: a failure has been reported through Failed and OnError
    // already, so it does not reach the caller of Connect.
    void RunConnectSteps(const std::function<void()>& steps);

    // Writes one command and its CR LF; OnSendTextToSocket shows `shown` instead when given (a password).
    void SendCommand(const QByteArray& command, const QByteArray& shown = {});
    // Writes several commands at once (pipelining) without waiting for the server to take them, then fires
    // OnSendTextToSocket for each.
    void SendCommands(const QByteArrayList& commands);
    // Reads the lines of one response up to the one EndOfResponse accepts, hands that one to TakeReply and fires
    // OnReceiveTextFromSocket with it. The lines, without their line ends, go to `lines` when given.
    void ReadResponse(QByteArrayList* lines = nullptr);
    // One whole line of a multi-line answer with its line end, pieces of a long line joined; a line longer
    // than maxLength ends the session (LimitExceeded).
    void ReadDataLine(QByteArray& line, qsizetype maxLength);
    // The answer to the command just sent must end within this many milliseconds (the time-out when none is
    // given). Every command starts one; so does the connection, for the greeting.
    void StartAnswerDeadline(qint64 milliseconds = -1) { FStream.StartAnswerDeadline(milliseconds); }
    // Bytes of the last line ReadResponse took, line end included.
    qsizetype LastReplySize() const { return FReplySize; }

    // A stream that failed leaves the session unusable: a cancel drops it quietly (ECanceled), anything else
    // runs the error routine and reaches the caller as the socket's exception.
    [[noreturn]] void StreamFailed();
    // The server sent more than a bound allows: the error routine with net::SocketLimitExceeded, then the
    // socket's exception, as for a failed stream.
    [[noreturn]] void LimitExceeded(const QString& text);
    // Failed, the session forgotten and dropped, then OnError.
    void ErrorRoutine(QObject* sender, int code, const QString& msg);
    // Ends a session whose answers are still on the way (after a cancel): Failed, forgotten, dropped, no event.
    void AbandonSession();
    // Closes the connection; OnQuit when it was connected.
    void DropSession();

    // The protocol's part.
    virtual bool EndOfResponse(QByteArrayView text) const = 0;
    virtual void TakeReply(QByteArrayView text) = 0;
    // What the protocol forgets when a session ends by the error routine or a cancel.
    virtual void ForgetSession() {}

    LineStream FStream;
    std::atomic<bool> FCanceled{false};

private:
    QByteArrayView ReadReplyLine();

    qsizetype FReplySize = 0;
    // The kept start of a reply line longer than limits::ReplyLine.
    QByteArray FLongLine;
};

} // namespace net
