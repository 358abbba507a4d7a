// SPDX-License-Identifier: GPL-3.0-or-later
// A blocking, line-buffered TCP or TLS stream for protocol clients that run on a worker thread.
#include "LineStream.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace net {

namespace {

// Short enough that a cancel from another thread is seen at once, long enough not to spin.
constexpr int WaitSlice = 25;
// Large writes go out in pieces so that the socket never holds a second copy of a big message.
constexpr qsizetype WriteChunk = 256 * 1024;
constexpr qint64 ReadBufferSize = 512 * 1024;

QString Seconds(qint64 milliseconds) {
    return QString::number((milliseconds + 999) / 1000);
}

} // namespace

ESocketError::ESocketError(int code, const QString& text)
    : std::runtime_error(QStringLiteral("Socket error: %1 (%2)").arg(text).arg(code).toStdString()), FCode(code) {}

bool HasLineBreak(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0') {
            return true;
        }
    }
    return false;
}

bool HasLineBreak(const QByteArray& bytes) {
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

LineStream::LineStream() = default;

LineStream::~LineStream() {
    Close();
}

void LineStream::SetTimeOut(int milliseconds) {
    FTimeOut = milliseconds > 0 ? milliseconds : DefaultTimeOutMs;
}

void LineStream::StartAnswerDeadline(qint64 milliseconds) {
    FAnswerTime = milliseconds < 0 ? FTimeOut : milliseconds;
    FAnswerDeadline.setRemainingTime(FAnswerTime);
}

bool LineStream::AddCaFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(SocketTlsFailed, QStringLiteral("Can't read the CA file %1: %2").arg(path, file.errorString()));
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty()) {
        return Fail(SocketTlsFailed, QStringLiteral("The CA file %1 holds no PEM certificate.").arg(path));
    }
    FExtraCa += certificates;
    return true;
}

bool LineStream::Open(const QString& host, quint16 port, bool implicitTls) {
    Close();
    FErrorCode = 0;
    FErrorText.clear();
    FTlsErrors.clear();
    FRefused = QSslCertificate();
    FAnswerDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    FHost = host;
    FSocket = std::make_unique<QSslSocket>();
    // Mail servers are reached directly: an application-wide proxy must not see the password.
    FSocket->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!FExtraCa.isEmpty()) {
        configuration.addCaCertificates(FExtraCa);
    }
    FSocket->setSslConfiguration(configuration);
    // Without a bound the socket takes in (and decrypts) all the kernel holds while a reader is busy, a
    // few more megabytes of a large message in memory at once for no gain in speed.
    FSocket->setReadBufferSize(ReadBufferSize);
    QObject::connect(FSocket.get(), &QSslSocket::sslErrors, FSocket.get(), [this](const QList<QSslError>& errors) {
        // CAs named to the socket replace Qt's lookup in the system store instead of adding to it, and naming
        // the whole store costs a quarter of a second: a chain the extra CAs don't vouch for is checked against
        // the store here, host name included, so that a private CA for one account leaves the others trusted.
        if (!FExtraCa.isEmpty() && QSslCertificate::verify(FSocket->peerCertificateChain(), FHost).isEmpty()) {
            FSocket->ignoreSslErrors(errors);
            return;
        }
        // A certificate the user trusted by its fingerprint is that very certificate or nothing: a new one,
        // even from the same host, is refused until the user has looked at it.
        const QSslCertificate shown = FSocket->peerCertificate();
        const QByteArray fingerprint = shown.digest(QCryptographicHash::Sha256);
        if (!FPinned.isEmpty() && !shown.isNull() && fingerprint == FPinned) {
            FSocket->ignoreSslErrors(errors);
            return;
        }
        FRefused = shown;
        if (!FPinned.isEmpty()) {
            FTlsErrors << QStringLiteral("the server's certificate is not the one trusted for this account "
                                         "(trusted SHA-256 %1, now %2)")
                              .arg(QString::fromLatin1(FPinned.toHex(':').toUpper()),
                                   QString::fromLatin1(fingerprint.toHex(':').toUpper()));
        }
        for (const QSslError& e : errors) {
            FTlsErrors << e.errorString();
        }
    });
    if (implicitTls) {
        FSocket->connectToHostEncrypted(host, port);
        return Await([this] { return FSocket->isEncrypted(); },
                     QStringLiteral("the TLS connection to %1:%2").arg(host).arg(port));
    }
    FSocket->connectToHost(host, port);
    return Await([this] { return FSocket->state() == QAbstractSocket::ConnectedState; },
                 QStringLiteral("the connection to %1:%2").arg(host).arg(port));
}

bool LineStream::StartTls() {
    if (!IsOpen()) {
        return Fail(SocketClosed, QStringLiteral("The connection is closed."));
    }
    // Bytes the server sent before the handshake are not trustworthy after it.
    FBuffer.clear();
    FBufferPos = 0;
    FScanPos = 0;
    FTlsErrors.clear();
    FSocket->startClientEncryption();
    return Await([this] { return FSocket->isEncrypted(); }, QStringLiteral("the TLS handshake with %1").arg(FHost));
}

bool LineStream::IsOpen() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

QHostAddress LineStream::LocalAddress() const {
    return IsOpen() ? FSocket->localAddress() : QHostAddress();
}

bool LineStream::IsEncrypted() const {
    return FSocket && FSocket->isEncrypted();
}

void LineStream::Close() {
    if (FSocket) {
        FSocket->abort();
        FSocket.reset();
    }
    FBuffer.clear();
    FBufferPos = 0;
    FScanPos = 0;
}

bool LineStream::Write(const QByteArray& bytes) {
    if (!IsOpen()) {
        return Fail(SocketClosed, QStringLiteral("The connection is closed."));
    }
    for (qsizetype offset = 0; offset < bytes.size(); offset += WriteChunk) {
        const QByteArray piece = bytes.mid(offset, WriteChunk);
        if (FSocket->write(piece) != piece.size()) {
            return FailFromSocket();
        }
        QDeadlineTimer deadline(FTimeOut);
        // Encrypted bytes wait in the TLS socket's own buffer: waiting for them too keeps a large message
        // from piling up there a second time.
        while (FSocket->bytesToWrite() > 0 || FSocket->encryptedBytesToWrite() > 0) {
            if (FCancel.load()) {
                return Fail(SocketCanceled, QStringLiteral("Canceled."));
            }
            if (deadline.hasExpired()) {
                return Fail(SocketTimedOut, QStringLiteral("The server took no data for %1 s.").arg(Seconds(FTimeOut)));
            }
            if (!FSocket->waitForBytesWritten(WaitSlice) && FSocket->state() != QAbstractSocket::ConnectedState) {
                return FailFromSocket();
            }
        }
    }
    return true;
}

bool LineStream::Queue(const QByteArray& bytes) {
    if (!IsOpen()) {
        return Fail(SocketClosed, QStringLiteral("The connection is closed."));
    }
    if (FSocket->write(bytes) != bytes.size()) {
        return FailFromSocket();
    }
    // Encrypts what is waiting and writes what the connection takes now; the socket's wait for data writes the
    // rest as room comes.
    FSocket->flush();
    return true;
}

bool LineStream::ReadLine(QByteArray& line, qsizetype maxLength) {
    QByteArrayView view;
    if (!ReadLineView(view, maxLength)) {
        return false;
    }
    line = view.toByteArray();
    return true;
}

void LineStream::DropRead() {
    // Drop what has been read once it is most of the buffer, so a long message is not copied over and over.
    // Done before the next piece is handed out, so that the view handed out last time stayed valid until now.
    if (FBufferPos > 65536 && FBufferPos * 2 > FBuffer.size()) {
        FBuffer.remove(0, FBufferPos);
        FScanPos -= FBufferPos;
        FBufferPos = 0;
    }
}

bool LineStream::ReadSome(QByteArrayView& piece, qsizetype maxLength) {
    DropRead();
    if (!HasBufferedData() && !FillBuffer())
        return false;
    const qsizetype end = std::min(FBuffer.size(), FBufferPos + std::max<qsizetype>(1, maxLength));
    piece = QByteArrayView(FBuffer.constData() + FBufferPos, end - FBufferPos);
    FBufferPos = end;
    FScanPos = std::max(FScanPos, end);
    return true;
}

bool LineStream::ReadLineView(QByteArrayView& line, qsizetype maxLength) {
    DropRead();
    for (;;) {
        const qsizetype newline = FBuffer.indexOf('\n', std::max(FScanPos, FBufferPos));
        const qsizetype limit = FBufferPos + maxLength;
        qsizetype end = 0;
        if (newline >= 0 && newline < limit) {
            end = newline + 1;
        } else if (FBuffer.size() >= limit) {
            end = limit;
        } else {
            FScanPos = FBuffer.size();
            if (!FillBuffer()) {
                return false;
            }
            continue;
        }
        line = QByteArrayView(FBuffer.constData() + FBufferPos, end - FBufferPos);
        FBufferPos = end;
        FScanPos = end;
        return true;
    }
}

bool LineStream::FillBuffer() {
    if (!FSocket) {
        return Fail(SocketClosed, QStringLiteral("The connection is closed."));
    }
    QDeadlineTimer deadline(FTimeOut);
    for (;;) {
        // Checked before the bytes waiting are taken, so that a server that never pauses is held to it too.
        if (FAnswerDeadline.hasExpired()) {
            return Fail(SocketTimedOut,
                        QStringLiteral("The server's answer did not end within %1 s.").arg(Seconds(FAnswerTime)));
        }
        if (const qint64 available = FSocket->bytesAvailable(); available > 0) {
            // Read straight into the line buffer: a temporary block per read would be a second copy of
            // every byte, and a fresh mapping (page faults) whenever the block is large.
            const qsizetype old = FBuffer.size();
            FBuffer.resize(old + qsizetype(available));
            const qint64 got = FSocket->read(FBuffer.data() + old, available);
            FBuffer.resize(old + qsizetype(std::max<qint64>(got, 0)));
            if (got > 0) {
                return true;
            }
            if (got < 0) {
                return FailFromSocket();
            }
        }
        if (FCancel.load()) {
            return Fail(SocketCanceled, QStringLiteral("Canceled."));
        }
        if (FSocket->state() != QAbstractSocket::ConnectedState) {
            return Fail(SocketClosed, QStringLiteral("The server closed the connection."));
        }
        if (deadline.hasExpired()) {
            return Fail(SocketTimedOut, QStringLiteral("No answer from the server in %1 s.").arg(Seconds(FTimeOut)));
        }

        if (!FSocket->waitForReadyRead(WaitSlice) && FSocket->bytesAvailable() == 0 &&
            FSocket->error() != QAbstractSocket::SocketTimeoutError &&
            FSocket->state() != QAbstractSocket::ConnectedState) {
            return FSocket->error() == QAbstractSocket::RemoteHostClosedError
                       ? Fail(SocketClosed, QStringLiteral("The server closed the connection."))
                       : FailFromSocket();
        }
    }
}

bool LineStream::Await(const std::function<bool()>& done, const QString& what) {
    QDeadlineTimer deadline(FTimeOut);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(FSocket.get(), &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(FSocket.get(), &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(FSocket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    tick.start(WaitSlice);
    for (;;) {
        if (done()) {
            return true;
        }
        if (FCancel.load()) {
            Fail(SocketCanceled, QStringLiteral("Canceled."));
            Close();
            return false;
        }
        if (FSocket->state() == QAbstractSocket::UnconnectedState) {
            FailFromSocket();
            Close();
            return false;
        }
        if (deadline.hasExpired()) {
            Fail(SocketTimedOut,
                 QStringLiteral("No answer in %1 s while waiting for %2.").arg(Seconds(FTimeOut), what));
            Close();
            return false;
        }
        loop.exec();
    }
}

QString LineStream::TlsErrorText() const {
    return FTlsErrors.join(QStringLiteral("; "));
}

bool LineStream::Fail(int code, const QString& text) {
    FErrorCode = code;
    FErrorText = text;
    return false;
}

bool LineStream::FailFromSocket() {
    if (!FSocket) {
        return Fail(SocketClosed, QStringLiteral("The connection is closed."));
    }
    const QString where = QStringLiteral("%1:%2").arg(FHost).arg(FSocket->peerPort());
    switch (FSocket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return Fail(SocketRefused, QStringLiteral("Connection refused by %1.").arg(FHost));
    case QAbstractSocket::RemoteHostClosedError:
        return Fail(SocketClosed, QStringLiteral("The server closed the connection."));
    case QAbstractSocket::HostNotFoundError:
        return Fail(SocketHostNotFound, QStringLiteral("Host %1 not found.").arg(FHost));
    case QAbstractSocket::SocketTimeoutError:
        return Fail(SocketTimedOut, QStringLiteral("No answer from %1.").arg(FHost));
    case QAbstractSocket::NetworkError:
        return Fail(SocketUnreachable, QStringLiteral("%1 can't be reached: %2").arg(FHost, FSocket->errorString()));
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: {
        const QString details = FTlsErrors.isEmpty() ? FSocket->errorString() : TlsErrorText();
        return Fail(SocketTlsFailed, QStringLiteral("The TLS connection with %1 failed: %2").arg(FHost, details));
    }
    default:
        return Fail(SocketOtherError, QStringLiteral("%1: %2").arg(where, FSocket->errorString()));
    }
}

} // namespace net
