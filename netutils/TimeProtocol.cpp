// SPDX-License-Identifier: GPL-3.0-or-later
// The Time protocol (RFC 868): the four bytes a server sends and the client that asks for them.
#include "TimeProtocol.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>

namespace netutils {

namespace {
// Seconds from 1900-01-01 to 1970-01-01.
constexpr qint64 kFrom1900To1970 = 2208988800LL;
// The first instant after the 32-bit count wraps is 2036-02-07 06:28:16 UTC.
constexpr qint64 kWrap = 4294967296LL;
// An answer is four bytes; a server that keeps talking is cut off here.
constexpr qsizetype kMaxAnswer = 64;
} // namespace

std::optional<QDateTime> TimeFromRfc868(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 count = qFromBigEndian<quint32>(bytes.constData());
    // Counts below 2^31 would lie before 1968: they are read as the era after the wrap.
    const qint64 since1900 = count >= 0x80000000u ? qint64(count) : qint64(count) + kWrap;
    return QDateTime::fromSecsSinceEpoch(since1900 - kFrom1900To1970, Qt::UTC);
}

TWSTimeClient::TWSTimeClient(QObject* parent) : QObject(parent) {
    FTimeOut.setSingleShot(true);
    connect(&FTimeOut, &QTimer::timeout, this, [this] { Fail(QStringLiteral("The time server did not answer.")); });
}

TWSTimeClient::~TWSTimeClient() {
    Abort();
}

bool TWSTimeClient::Busy() const {
    return FTcp != nullptr || FUdp != nullptr;
}

void TWSTimeClient::Abort() {
    FTimeOut.stop();
    // Sockets go later: this may run inside one of their own signals.
    if (FTcp) {
        FTcp->disconnect(this);
        FTcp->abort();
        FTcp->deleteLater();
        FTcp = nullptr;
    }
    if (FUdp) {
        FUdp->disconnect(this);
        FUdp->deleteLater();
        FUdp = nullptr;
    }
    FReceived.clear();
}

void TWSTimeClient::GetTime() {
    if (Busy()) {
        if (Proto.compare(QStringLiteral("udp"), Qt::CaseInsensitive) != 0)
            return;
        Abort();
    }
    FReceived.clear();
    FTimeOut.start(TimeOutMs > 0 ? TimeOutMs : 10000);
    if (Proto.compare(QStringLiteral("udp"), Qt::CaseInsensitive) == 0)
        StartUdp();
    else
        StartTcp();
}

void TWSTimeClient::StartTcp() {
    FTcp = new QTcpSocket(this);
    connect(FTcp, &QTcpSocket::readyRead, this, &TWSTimeClient::TcpRead);
    connect(FTcp, &QTcpSocket::disconnected, this, &TWSTimeClient::TcpClosed);
    connect(FTcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing after its answer is the normal end of the exchange.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return TcpClosed();
        Fail(FTcp->errorString());
    });
    FTcp->connectToHost(Addr.trimmed(), Port);
}

void TWSTimeClient::TcpRead() {
    FReceived += FTcp->read(kMaxAnswer - FReceived.size());
    if (FReceived.size() >= 4)
        Deliver(FReceived);
}

void TWSTimeClient::TcpClosed() {
    if (!FTcp)
        return;
    FReceived += FTcp->readAll().left(kMaxAnswer);
    if (FReceived.size() >= 4)
        return Deliver(FReceived);
    Fail(QStringLiteral("The time server closed the connection after %1 of the 4 bytes of the time.")
             .arg(FReceived.size()));
}

void TWSTimeClient::StartUdp() {
    const QString host = Addr.trimmed();
    QHostAddress address(host);
    FUdp = new QUdpSocket(this);
    if (address.isNull()) {
        // A name is looked up first: a datagram needs an address. The lookup may not block this thread.
        QHostInfo::lookupHost(host, FUdp, [this](const QHostInfo& info) {
            if (!FUdp)
                return;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                return Fail(info.errorString());
            AskUdp(info.addresses().constFirst());
        });
    } else {
        AskUdp(address);
    }
    connect(FUdp, &QUdpSocket::readyRead, this, &TWSTimeClient::UdpRead);
    connect(FUdp, &QUdpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { Fail(FUdp->errorString()); });
}

void TWSTimeClient::AskUdp(const QHostAddress& address) {
    // Anyone may send a datagram to the port the request went from: the connected socket lets the system drop
    // every one that does not come from the server asked, and the sender is checked once more on reading.
    FServer = address;
    FUdp->connectToHost(address, Port);
    FUdp->writeDatagram(QByteArray(), address, Port);
}

void TWSTimeClient::UdpRead() {
    while (FUdp && FUdp->hasPendingDatagrams()) {
        QByteArray datagram(qMin<qint64>(FUdp->pendingDatagramSize(), kMaxAnswer), Qt::Uninitialized);
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 read = FUdp->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (read < 0 || fromPort != Port || !from.isEqual(FServer, QHostAddress::TolerantConversion))
            continue;
        datagram.truncate(read);
        if (datagram.size() >= 4)
            return Deliver(datagram);
        return Fail(QStringLiteral("The time server sent %1 of the 4 bytes of the time.").arg(datagram.size()));
    }
}

void TWSTimeClient::Deliver(const QByteArray& bytes) {
    const std::optional<QDateTime> time = TimeFromRfc868(bytes);
    Abort();
    if (time)
        emit OnTime(*time);
}

void TWSTimeClient::Fail(const QString& text) {
    Abort();
    emit OnError(text);
}

} // namespace netutils
