// SPDX-License-Identifier: GPL-3.0-or-later
// A blocking, line-buffered TCP or TLS stream for protocol clients that run on a worker thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class QSslSocket;

namespace net {

// Failure codes given to a component's error routine for the socket itself. They keep the numbers
// of the socket library the mail components were first written for, so a code means the same thing
// to every caller; TLS failures, which that library never had, get a number of their own.
enum SocketErrorCode : int {
    SocketCanceled = 10004,
    SocketClosed = 10054,
    SocketTimedOut = 10060,
    SocketRefused = 10061,
    SocketUnreachable = 10065,
    SocketTlsFailed = 10800,
    // The server sent more than a bound of net/SessionLimits.h allows.
    SocketLimitExceeded = 10801,
    SocketHostNotFound = 11001,
    SocketOtherError = 10000,
};

// The time-out of a session whose owner gives none (0 or less).
inline constexpr int DefaultTimeOutMs = 60000;

// Raised into a protocol operation after the socket failed and the component's error routine ran.
class ESocketError : public std::runtime_error {
public:
    ESocketError(int code, const QString& text);
    int Code() const { return FCode; }

private:
    int FCode;
};

// Raised by operations called in a state that does not allow them ("Not connected.").
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the text holds a CR, LF or NUL: such a value would end a protocol line or header early.
bool HasLineBreak(const QString& text);
bool HasLineBreak(const QByteArray& bytes);

// Use it from one thread that Qt runs (the GUI thread, a QThread or a QtConcurrent worker): the connect and
// the TLS handshake wait on that thread's event dispatcher, which a bare std::thread does not get.
class LineStream : public QObject {
public:
    LineStream();
    ~LineStream() override;
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // Milliseconds for the connect, the TLS handshake and each wait for data; 0 or less means 60 s.
    void SetTimeOut(int milliseconds);
    int TimeOut() const { return FTimeOut; }
    // Reads fail once this many milliseconds (TimeOut() when none is given) have passed from now, however
    // steadily the bytes come: a server that drips its answer can't hold the session longer. Until the first
    // call, and after Open, only the wait for each byte is timed.
    void StartAnswerDeadline(qint64 milliseconds = -1);
    // Certificates trusted besides the system store (a private CA, for instance), which stays trusted.
    void SetExtraCaCertificates(const QList<QSslCertificate>& certificates) { FExtraCa = certificates; }
    // Reads a PEM file of CA certificates; false with ErrorText() set when it holds none.
    bool AddCaFile(const QString& path);
    // The SHA-256 digest of a server certificate the user chose to trust although no CA vouches for it; the
    // caller gives it only for the host and port it was trusted for. Empty for none.
    void SetPinnedFingerprint(const QByteArray& sha256) { FPinned = sha256; }
    // The certificate the server showed when the last TLS handshake refused it; null when none was refused.
    QSslCertificate RefusedCertificate() const { return FRefused; }

    // Connects (and, with implicitTls, completes the TLS handshake at once). False on failure, with
    // ErrorCode()/ErrorText() set and the stream closed.
    bool Open(const QString& host, quint16 port, bool implicitTls);
    // Upgrades an open clear connection to TLS, verifying the certificate against the host name.
    bool StartTls();
    bool IsOpen() const;
    bool IsEncrypted() const;
    // This end's address of the open connection; null when closed.
    QHostAddress LocalAddress() const;
    void Close();

    // Writes every byte or fails.
    bool Write(const QByteArray& bytes);
    // Hands the bytes to the connection without waiting for the server to take them: what it does not take at
    // once goes out while the stream waits for data. A client that sends many commands and then reads their
    // answers can so never be stuck writing while the server is stuck writing answers nobody reads.
    bool Queue(const QByteArray& bytes);
    // Reads one line with its line end (LF or CR LF). A line longer than maxLength comes back in
    // pieces without a line end. False on time-out, cancel or end of connection.
    bool ReadLine(QByteArray& line, qsizetype maxLength = 1 << 20);
    // The same without a copy: the view stays valid until the next read.
    bool ReadLineView(QByteArrayView& line, qsizetype maxLength = 1 << 20);

    // Whatever has come, up to maxLength bytes, waiting only when nothing has; for protocols without lines.
    // False on time-out, cancel or end of connection. The view stays valid until the next read.
    bool ReadSome(QByteArrayView& piece, qsizetype maxLength);
    // True while bytes already received wait to be read, so that reading them needs no wait.
    bool HasBufferedData() const { return FBufferPos < FBuffer.size(); }

    // May be called from any thread: every wait of the stream ends within a few milliseconds.
    void Cancel() { FCancel.store(true); }
    void ClearCancel() { FCancel.store(false); }
    bool CancelRequested() const { return FCancel.load(); }

    int ErrorCode() const { return FErrorCode; }
    QString ErrorText() const { return FErrorText; }

private:
    bool Fail(int code, const QString& text);
    bool FailFromSocket();
    // Runs this thread's events until done() holds, the time-out passes, the socket fails or a
    // cancel arrives: QAbstractSocket's own blocking connect gives up the connection on every
    // time-out, so it can't be sliced for cancelling.
    bool Await(const std::function<bool()>& done, const QString& what);
    bool FillBuffer();
    void DropRead();
    QString TlsErrorText() const;

    std::unique_ptr<QSslSocket> FSocket;
    QString FHost;
    int FTimeOut = DefaultTimeOutMs;
    QDeadlineTimer FAnswerDeadline{QDeadlineTimer::Forever};
    qint64 FAnswerTime = 0;
    QList<QSslCertificate> FExtraCa;
    QByteArray FPinned;
    QSslCertificate FRefused;
    QStringList FTlsErrors;
    QByteArray FBuffer;
    qsizetype FBufferPos = 0;
    qsizetype FScanPos = 0;
    std::atomic<bool> FCancel{false};
    int FErrorCode = 0;
    QString FErrorText;
};

} // namespace net
