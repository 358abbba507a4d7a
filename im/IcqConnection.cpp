// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ connection component: log-in through the authorizer, the BOS redirect and the session around them.
#include "IcqConnection.h"

#include "netutils/HostPort.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace im {

namespace {
// What the client tells the servers about itself: its name and the family versions it speaks.
const QByteArray kClientName = QByteArrayLiteral("Mervo");
constexpr quint16 kToolId = 0x0110;
constexpr quint16 kToolVersion = 0x08E4;
struct FamilyVersion {
    quint16 family, version;
};
// The same list goes out twice: as the version request during login, and with the tool id and
// version in the ready SNAC.
constexpr FamilyVersion kFamilies[] = {{0x0001, 4}, {0x0002, 1}, {0x0003, 1}, {0x0004, 1}, {0x0015, 1}};
// Until the server states its ICBM limits, a message part stays well inside what every server takes.
constexpr int kDefaultPartBytes = 4000;

} // namespace

// Accepts 1 to 4294967295 written in 1 to 10 ASCII digits once trimmed. For example " 12345 "
// gives 12345, while "4294967296", "0", "+5" and "-1" are refused. The length check keeps the
// conversion from overflowing.
bool ContactNumber(const QString& text, quint32& number) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 10)
        return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    const qulonglong value = digits.toULongLong();
    if (value < 1 || value > 0xFFFFFFFFull)
        return false;
    number = quint32(value);
    return true;
}

TICQConnection::TICQConnection(QObject* parent) : QObject(parent), FPartBytes(kDefaultPartBytes) {
    // Single-shot, so each Step restarts the wait for one answer, and expiry fails the session.
    FStepTimer.setSingleShot(true);
    connect(&FStepTimer, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("The server did not answer in time.")); });
    // Each tick sends an empty frame on the keep-alive channel; the timer runs only once online.
    connect(&FKeepAlive, &QTimer::timeout, this, [this] { SendFrame(kKeepAlive, {}); });
}

TICQConnection::~TICQConnection() {
    // Destroying the component logs out, quietly.
    Close();
}

// Turning off always succeeds.
bool TICQConnection::SetActive(bool on) {
    if (!on) {
        Close();
        return true;
    }
    if (FActive) {
        FLastError = QStringLiteral("A session is already running.");
        return false;
    }
    QList<quint32> contacts;
    // Every contact line is checked before anything changes, so one bad line refuses the start and
    // leaves the earlier state alone.
    for (const QString& line : Contact_List) {
        quint32 number = 0;
        if (!ContactNumber(line, number)) {
            FLastError = QStringLiteral("Error convert Contact List");
            return false;
        }
        contacts.append(number);
    }
    if (UIN == 0 || ServerName.trimmed().isEmpty() || ServerPort == 0) {
        FLastError = QStringLiteral("Error Init library");
        return false;
    }
    // The ordered list feeds SendBuddyList; the set is kept alongside it.
    FContacts = contacts;
    FContactSet = QSet<quint32>(contacts.cbegin(), contacts.cend());
    FActive = true;
    FState = State::LoginHello;
    FLastError.clear();
    Connect(ServerName.trimmed(), ServerPort);
    return true;
}

void TICQConnection::Connect(const QString& host, quint16 port) {
    // A fresh decoder per connection, so a partial frame left from the log-in server cannot mix
    // with the next server's bytes.
    FDecoder = FlapDecoder();
    // Outgoing frame sequence numbers start at a random value below 0x8000 on each connection.
    FOutSequence = quint16(QRandomGenerator::global()->bounded(0x8000));
    auto* socket = new QTcpSocket(this);
    FSocket = socket;
    // Qt's own buffer never holds more than a few frames' worth; the decoder bounds each frame.
    socket->setReadBufferSize(4 * kMaxFlapData);
    connect(socket, &QTcpSocket::readyRead, this, &TICQConnection::SocketReadable);
    connect(socket, &QTcpSocket::errorOccurred, this, &TICQConnection::SocketError);
    // The timer starts before the connect, so an unreachable server also times out.
    FStepTimer.start(StepTimeoutMs);
    socket->connectToHost(host, port);
}

void TICQConnection::Step(State next) {
    FState = next;
    FStepTimer.start(StepTimeoutMs);
}

void TICQConnection::SocketError() {
    // Errors from any socket other than the current one are ignored.
    if (!FSocket || sender() != FSocket)
        return;
    // Only a host-not-found at the first step is reported through OnServerNotFound. At the BOS
    // step it goes through Fail like any other error.
    const bool notFound = FSocket->error() == QAbstractSocket::HostNotFoundError && FState == State::LoginHello;
    if (!notFound) {
        Fail(FSocket->error() == QAbstractSocket::RemoteHostClosedError
                 ? QStringLiteral("The server closed the connection.")
                 : FSocket->errorString());
        return;
    }
    FLastError = FSocket->errorString();
    // Read before Close, which clears FActive.
    const bool active = FActive;
    Close();
    if (active)
        emit OnServerNotFound();
}

void TICQConnection::SocketReadable() {
    QTcpSocket* const socket = FSocket;
    if (!socket || sender() != socket)
        return;
    // All waiting bytes go to the decoder, which then yields whole frames one at a time.
    FDecoder.Feed(socket->readAll());
    // A frame may end the session or move it to another server: read on only while this socket is the one.
    while (FSocket == socket && FActive && !FOverflow) {
        Flap frame;
        QString error;
        const FlapDecoder::Result result = FDecoder.Next(frame, error);
        if (result == FlapDecoder::Result::NeedMore)
            return;
        if (result == FlapDecoder::Result::Malformed)
            return Fail(error);
        Frame(frame);
    }
}

void TICQConnection::Frame(const Flap& frame) {
    switch (frame.channel) {
    case kSignOn:
        return SignOnFrame(frame);
    case kSnacData: {
        const std::optional<Snac> snac = DecodeSnac(frame.data);
        if (!snac)
            return Fail(QStringLiteral("The server sent a SNAC cut short."));
        // While the key or the log-in answer is awaited, SNACs go to the log-in handler; at every
        // other state they go to BosSnac.
        if (FState == State::AwaitKey || FState == State::AwaitAuth)
            return LoginSnac(*snac);
        return BosSnac(*snac);
    }
    case kFlapError:
        return Fail(QStringLiteral("The server reported a frame error."));
    case kSignOff: {
        Reader r(frame.data);
        const std::optional<TlvList> tlvs = ReadTlvs(r);
        // A sign-off frame carrying TLV 0x0009 is worded as a log-in from elsewhere.
        const bool elsewhere = tlvs && FindTlv(*tlvs, 0x0009);
        return Fail(elsewhere ? QStringLiteral("The number logged in from another place.")
                              : QStringLiteral("The server ended the session."));
    }
    default:
        // Keep-alives and channels this client does not use.
        return;
    }
}

void TICQConnection::SignOnFrame(const Flap& frame) {
    Reader r(frame.data);
    // Any greeting whose version is not 1, or that is too short, ends the session.
    if (r.U32() != 1 || !r.Ok())
        return Fail(QStringLiteral("The server greeted with an unknown protocol version."));
    Writer hello;
    hello.U32(1);
    // At the log-in server the hello is followed by the key request for the screen name. At the
    // BOS server the hello carries the cookie from the log-in answer. In any other state the
    // greeting is ignored.
    if (FState == State::LoginHello) {
        SendFrame(kSignOn, hello.Data());
        Writer request;
        request.Tlv(0x0001, ScreenName()).Tlv(0x004B, {}).Tlv(0x005A, {});
        SendSnac(0x0017, 0x0006, request.Data());
        Step(State::AwaitKey);
    } else if (FState == State::BosHello) {
        hello.Tlv(0x0006, FCookie);
        SendFrame(kSignOn, hello.Data());
        Step(State::AwaitReady);
    }
}

void TICQConnection::LoginSnac(const Snac& snac) {
    if (snac.family != 0x0017)
        return;
    if (snac.subtype == 0x0001)
        return Fail(QStringLiteral("The log-in server refused the request."));
    // The key comes length-prefixed and is used only to hash the password. It is honoured only
    // while the key is awaited.
    if (snac.subtype == 0x0007 && FState == State::AwaitKey) {
        Reader r(snac.data);
        const QByteArray key = r.Bytes(r.U16());
        if (!r.Ok())
            return Fail(QStringLiteral("The log-in key was cut short."));
        Writer login;
        login.Tlv(0x0001, ScreenName())
            .Tlv(0x0025, PasswordHash(key, Password.toUtf8()))
            .Tlv(0x004C, {})
            .Tlv(0x0003, kClientName)
            .Tlv(0x0016, Writer().U16(0x010A).Data())
            .Tlv(0x0017, Writer().U16(0).Data())
            .Tlv(0x0018, Writer().U16(1).Data())
            .Tlv(0x0019, Writer().U16(0).Data())
            .Tlv(0x001A, Writer().U16(1).Data())
            .Tlv(0x0014, Writer().U32(1).Data())
            .Tlv(0x000F, QByteArrayLiteral("en"))
            .Tlv(0x000E, QByteArrayLiteral("us"));
        SendSnac(0x0017, 0x0002, login.Data());
        Step(State::AwaitAuth);
        return;
    }
    if (snac.subtype == 0x0003 && FState == State::AwaitAuth)
        AuthReply(snac.data);
}

namespace {

// The log-in refusals a user can act on, in words; the others by their number.
QString AuthRefusal(quint16 code) {
    // The code prints in decimal, so 0x0018 reads "error 24".
    switch (code) {
    case 0x0001:
    case 0x0004:
    case 0x0005:
        return QStringLiteral("Wrong ICQ number or password (error %1).").arg(code);
    case 0x0007:
    case 0x0008:
        return QStringLiteral("The server knows no such ICQ number (error %1).").arg(code);
    case 0x0018:
    case 0x001d:
        return QStringLiteral("Too many log-ins in a short time: wait a while (error %1).").arg(code);
    default:
        return QStringLiteral("The server refused the log-in (error %1).").arg(code);
    }
}

} // namespace

void TICQConnection::AuthReply(const QByteArray& data) {
    Reader r(data);
    const std::optional<TlvList> tlvs = ReadTlvs(r);
    if (!tlvs)
        return Fail(QStringLiteral("The log-in answer was cut short."));
    if (const std::optional<QByteArray> error = FindTlv(*tlvs, 0x0008)) {
        Reader code(*error);
        return Fail(AuthRefusal(code.U16()));
    }
    const std::optional<QByteArray> address = FindTlv(*tlvs, 0x0005);
    const std::optional<QByteArray> cookie = FindTlv(*tlvs, 0x0006);
    if (!address || !cookie || address->isEmpty())
        return Fail(QStringLiteral("The log-in answer names no server to go on with."));
    QString host;
    // ServerPort is the starting value handed to SplitHostPort.
    quint16 port = ServerPort;
    if (!netutils::SplitHostPort(QString::fromLatin1(*address), host, port))
        return Fail(QStringLiteral("The log-in answer names a server with a bad port."));
    FCookie = *cookie;
    QTcpSocket* const old = FSocket;
    // The old socket is detached before its sign-off, so its closing and errors no longer reach
    // this object. deleteLater is used because this may run inside that socket's readyRead.
    old->disconnect(this);
    SendFrame(kSignOff, {});
    old->disconnectFromHost();
    old->deleteLater();
    FSocket = nullptr;
    // The state is set before connecting, so the next greeting is answered with the cookie.
    // SocketReadable stops reading the old socket because FSocket has changed.
    FState = State::BosHello;
    Connect(host, port);
}

void TICQConnection::BosSnac(const Snac& snac) {
    // Family and subtype become one key: family 0x0001 with subtype 0x0003 gives 0x00010003.
    const quint32 kind = quint32(snac.family) << 16 | snac.subtype;
    switch (kind) {
    // Each log-in step is taken only in its state, so the order is fixed: ready, versions, rates,
    // then FinishLogin.
    case 0x00010003:
        if (FState == State::AwaitReady) {
            Writer versions;
            for (const FamilyVersion& f : kFamilies)
                versions.U16(f.family).U16(f.version);
            SendSnac(0x0001, 0x0017, versions.Data());
            Step(State::AwaitVersions);
        }
        return;
    case 0x00010018:
        if (FState == State::AwaitVersions) {
            SendSnac(0x0001, 0x0006);
            Step(State::AwaitRates);
        }
        return;
    case 0x00010007:
        if (FState == State::AwaitRates) {
            // Each rate class is its id and 33 bytes of limits; the ids are acknowledged.
            Reader r(snac.data);
            const quint16 count = r.U16();
            FRateClasses.clear();
            // A class cut short is not acknowledged, and reading stops at the first short read.
            for (quint16 i = 0; i < count && r.Ok(); ++i) {
                const quint16 id = r.U16();
                r.Bytes(33);
                if (r.Ok())
                    FRateClasses.append(id);
            }
            FinishLogin();
        }
        return;
    default:
        break;
    }
    // Everything below needs a finished log-in.
    if (FState != State::Online)
        return;
    switch (kind) {
    case 0x0003000B:
        return BuddyArrived(snac.data);
    case 0x0003000C:
        return BuddyDeparted(snac.data);
    case 0x00040005:
        return IcbmParameters(snac.data);
    case 0x00040007:
        return MessageArrived(snac.data);
    case 0x0004000C:
        return MessageAcknowledged(snac.data);
    case 0x00150003:
        return MetaReply(snac);
    default:
        // Families and subtypes this client has no use for (rate changes, notices, typing, ...).
        return;
    }
}

void TICQConnection::FinishLogin() {
    Writer ack;
    for (quint16 id : FRateClasses)
        ack.U16(id);
    // The sending order is rate acknowledgement, location limits and profile, the
    // message-parameter request, buddy list, status, then the ready SNAC.
    SendSnac(0x0001, 0x0008, ack.Data());
    // The location service: its limits, and this client's profile, which claims no capability beyond plain
    // messages.
    SendSnac(0x0002, 0x0002);
    SendSnac(0x0002, 0x0004, Writer().Tlv(0x0005, {}).Data());
    SendSnac(0x0004, 0x0004);
    SendBuddyList();
    SendSnac(0x0001, 0x001E, Writer().Tlv(0x0006, Writer().U32(FStatus).Data()).Data());
    Writer ready;
    for (const FamilyVersion& f : kFamilies)
        ready.U16(f.family).U16(f.version).U16(kToolId).U16(kToolVersion);
    SendSnac(0x0001, 0x0002, ready.Data());
    // Online from here, so the step timer stops and keep-alives begin.
    FState = State::Online;
    FStepTimer.stop();
    FKeepAlive.start(KeepAliveMs);
    // Messages that came while this number was off line.
    SendMeta(0x003C, {});
    emit OnLoginSuccess();
}

void TICQConnection::SendBuddyList() {
    // Every contact is handed over, in SNACs of a size any server takes.
    constexpr int kPerSnac = 100;
    // Each number goes as its decimal text behind a one-byte length (at most 10 digits). For
    // example 250 contacts go out as SNACs of 100, 100 and 50.
    for (qsizetype start = 0; start < FContacts.size(); start += kPerSnac) {
        Writer names;
        for (qsizetype i = start; i < qMin(start + kPerSnac, FContacts.size()); ++i) {
            const QByteArray name = QByteArray::number(FContacts[i]);
            names.U8(quint8(name.size())).Bytes(name);
        }
        SendSnac(0x0003, 0x0004, names.Data());
    }
}

void TICQConnection::Fail(const QString& reason) {
    // Both values are read before Close resets them.
    const bool wasOnline = FState == State::Online;
    const bool active = FActive;
    FLastError = reason;
    Close();
    // A session that was not active raises no signal, so a second failure after Close is silent.
    if (!active)
        return;
    if (wasOnline)
        emit OnSessionEnded(reason);
    else
        emit OnLoginFailed();
}

void TICQConnection::Close() {
    FStepTimer.stop();
    FKeepAlive.stop();
    if (QTcpSocket* const socket = FSocket) {
        // Signals are cut first so the closing socket's errors cannot call back into Fail.
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // Past the output cap too: the sign-off is a few bytes, and the socket goes with it.
            socket->write(EncodeFlap(kSignOff, FOutSequence++, {}));
            socket->disconnectFromHost();
        } else if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->abort();
        }
        // Deleted later because Close may run inside one of this socket's handlers.
        socket->deleteLater();
    }
    FSocket = nullptr;
    FActive = false;
    FOverflow = false;
    FState = State::Idle;
    FDecoder = FlapDecoder();
    FContactSet.clear();
    FOnline.clear();
    FPendingParts.clear();
    FPartsLeft.clear();
    FExtInfo.clear();
    FInfoUin.clear();
    // Back to the default until the next server states its message limits.
    FPartBytes = kDefaultPartBytes;
}

void TICQConnection::SendFrame(quint8 channel, const QByteArray& data) {
    if (!FSocket || FOverflow)
        return;
    // Every answer the server draws out queues bytes here: a server that never reads must not grow this client
    // without bound. The session ends from the event loop, not inside whatever handler is writing.
    if (FSocket->bytesToWrite() + data.size() > MaxQueuedBytes) {
        // From here every frame is dropped until Close clears the flag.
        FOverflow = true;
        QMetaObject::invokeMethod(this, &TICQConnection::Overflowed, Qt::QueuedConnection);
        return;
    }
    FSocket->write(EncodeFlap(channel, FOutSequence++, data));
}

void TICQConnection::Overflowed() {
    // Checked again because a Close between the queueing and this call has already ended the
    // session.
    if (FOverflow)
        Fail(QStringLiteral("The server stopped taking what this client sends (over %1 bytes waiting).")
                 .arg(MaxQueuedBytes));
}

void TICQConnection::SendSnac(quint16 family, quint16 subtype, const QByteArray& data) {
    // Each SNAC takes the next id.
    SendFrame(kSnacData, EncodeSnac(family, subtype, ++FSnacId, data));
}

void TICQConnection::SendStatusChange(quint32 status) {
    // Kept even while logged out, so FinishLogin sends it at the next log-in.
    FStatus = status;
    if (LoggedIn())
        SendSnac(0x0001, 0x001E, Writer().Tlv(0x0006, Writer().U32(status).Data()).Data());
}

} // namespace im
