// SPDX-License-Identifier: GPL-3.0-or-later
// One Mervo per settings folder.
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace app {

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "raised\n";
} // namespace

QString ServerName(const QString& appDir) {
    // A hash keeps the path short (a socket path has about 100 bytes) and the same for every spelling of the folder.
    const QString folder = QFileInfo(appDir).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((folder.isEmpty() ? appDir : folder).toUtf8(), QCryptographicHash::Sha256).toHex();
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/mervo-") + QString::fromLatin1(hash.left(16)) + QStringLiteral(".socket");
}

SingleInstance::SingleInstance(const QString& appDir, QObject* parent)
    : QObject(parent), FServerName(ServerName(appDir)), FLock(QDir(appDir).filePath(QStringLiteral("Mervo.lock"))) {
    // Only a lock whose process is gone is stale, however old it is.
    FLock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (FServer)
        FServer->close();
}

SingleInstance::Outcome SingleInstance::Claim() {
    if (FLock.tryLock(0)) {
        // Ours now: a socket file left by a copy that crashed is in the way.
        QLocalServer::removeServer(FServerName);
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer, &QLocalServer::newConnection, this, &SingleInstance::Answer);
        if (!FServer->listen(FServerName))
            qWarning("Mervo: later starts can't reach this one (%s)", qPrintable(FServer->errorString()));
        return Outcome::First;
    }
    if (FLock.error() != QLockFile::LockFailedError)
        return Outcome::First;
    QString host, application;
    FLock.getLockInfo(&FHolderPid, &host, &application);
    return AskHolder() ? Outcome::Raised : Outcome::NoAnswer;
}

bool SingleInstance::AskHolder() {
    // The holder may have just taken the lock and not be listening yet: try again until the time is up.
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(FServerName);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kRaise);
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            while (!socket.canReadLine() && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            return socket.readLine() == kRaised;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::Answer() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kRaise) {
                emit RaiseRequested();
                socket->write(kRaised);
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace app
