// SPDX-License-Identifier: GPL-3.0-or-later
// ICMP echo: one request at a time with a chosen time-to-live, answered by the target or by a router on the way.
#include "Ping.h"

#include <QMap>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netutils {

namespace {

// ICMP message types as the ICMP standard numbers them; only echo requests are sent, and the
// others are read from answers.
constexpr quint8 kEchoReply = 0;
constexpr quint8 kUnreachable = 3;
constexpr quint8 kSourceQuench = 4;
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kTimeExceeded = 11;
constexpr quint8 kParameterProblem = 12;
// 65,000 data bytes, plus the 8-byte ICMP header and a 20-byte IP header, stay below the 65,535
// bytes of an IPv4 packet.
constexpr int kMaxSize = 65000;
// Written at the start of the echo data; a Size shorter than it keeps only its first Size bytes.
const QByteArray kSignature = "Mervo trace route";

// The Internet checksum: big-endian 16-bit words are summed, an odd last byte is a word's high
// byte, carries are folded back in and the result is inverted; 0x1A345 folds to 0xA346, whose
// inverse is 0x5CB9.
quint16 Checksum(const QByteArray& bytes) {
    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += (quint8(bytes[i]) << 8) | quint8(bytes[i + 1]);
    if (bytes.size() % 2)
        sum += quint8(bytes.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

// Reads a big-endian 16-bit field at byte at; the caller must have checked that at + 1 is in
// range.
quint16 Word(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint16>((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// Maps an ICMP error's type and code to the status numbering; an unreachable code not listed, such
// as 1, counts as host unreachable, and an unknown type counts as a general failure.
quint32 StatusOf(quint8 type, quint8 code) {
    switch (type) {
    case kTimeExceeded:
        return code == 1 ? ipstatus::TtlExpiredReassembly : ipstatus::TtlExpiredTransit;
    case kUnreachable:
        switch (code) {
        case 0:
        case 6:
            return ipstatus::DestNetUnreachable;
        case 2:
            return ipstatus::DestProtocolUnreachable;
        case 3:
            return ipstatus::DestPortUnreachable;
        case 4:
            return ipstatus::PacketTooBig;
        default:
            return ipstatus::DestHostUnreachable;
        }
    case kParameterProblem:
        return ipstatus::ParameterProblem;
    case kSourceQuench:
        return ipstatus::SourceQuench;
    default:
        return ipstatus::GeneralFailure;
    }
}

} // namespace

// A code missing from the table, such as 42, comes back as "ICMP error #42".
QString IpStatusText(quint32 code) {
    static const QMap<quint32, QLatin1String> texts{{0, QLatin1String("No error")},
                                                    {11001, QLatin1String("Buffer too small")},
                                                    {11002, QLatin1String("Destination network unreachable")},
                                                    {11003, QLatin1String("Destination host unreachable")},
                                                    {11004, QLatin1String("Destination protocol unreachable")},
                                                    {11005, QLatin1String("Destination port unreachable")},
                                                    {11006, QLatin1String("No resources")},
                                                    {11007, QLatin1String("Bad option")},
                                                    {11008, QLatin1String("Hardware error")},
                                                    {11009, QLatin1String("Packet too big")},
                                                    {11010, QLatin1String("Request timed out")},
                                                    {11011, QLatin1String("Bad request")},
                                                    {11012, QLatin1String("Bad route")},
                                                    {11013, QLatin1String("TTL expired in transit")},
                                                    {11014, QLatin1String("TTL expired in reassembly")},
                                                    {11015, QLatin1String("Parameter problem")},
                                                    {11016, QLatin1String("Source quench")},
                                                    {11017, QLatin1String("Option too big")},
                                                    {11018, QLatin1String("Bad Destination")},
                                                    {11019, QLatin1String("Address deleted")},
                                                    {11020, QLatin1String("Specified MTU change")},
                                                    {11021, QLatin1String("MTU change")},
                                                    {11050, QLatin1String("General failure")},
                                                    {11255, QLatin1String("Pending")}};
    const auto found = texts.constFind(code);
    return found != texts.constEnd() ? QString(*found) : QStringLiteral("ICMP error #") + QString::number(code);
}

// The identifier is the process id cut to its low 16 bits. A time-out fails with no text of its
// own, so ErrorString falls back to "Request timed out".
TPing::TPing(QObject* parent) : QObject(parent), FIdentifier(static_cast<quint16>(::getpid())) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Fail(ipstatus::RequestTimedOut, QString()); });
}

// The notifier goes before the descriptor it watches is closed.
TPing::~TPing() {
    FNotifier.reset();
    if (FSocket >= 0)
        ::close(FSocket);
}

// Opens the socket once and keeps it for every later probe. A raw socket is tried only when the
// ping socket is refused, and FKind decides how ReadAnswers and TakeAnswer parse what arrives.
bool TPing::OpenSocket() {
    if (FSocket >= 0)
        return true;
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    FKind = EchoSocketKind::Ping;
    if (FSocket < 0) {
        FSocket = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        FKind = EchoSocketKind::Raw;
    }
    if (FSocket < 0) {
        FKind = EchoSocketKind::None;
        FError = QStringLiteral("This system lets no one in this user's groups send ICMP echo requests: allow one of "
                                "them in net.ipv4.ping_group_range (sysctl), or give the program CAP_NET_RAW.");
        return false;
    }
    // Time-exceeded and unreachable answers to our requests come back on the socket's error queue.
    const int on = 1;
    ::setsockopt(FSocket, SOL_IP, IP_RECVERR, &on, sizeof on);
    FNotifier = std::make_unique<QSocketNotifier>(FSocket, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TPing::ReadAnswers);
    return true;
}

// Builds the 8-byte header (type, code 0, checksum, then identifier and sequence, big-endian) and
// appends the data; the checksum bytes are still zero while the sum is taken, then receive it.
QByteArray TPing::EchoRequest() const {
    QByteArray data(qBound(0, Size, kMaxSize), ' ');
    data.replace(0, qMin(data.size(), kSignature.size()), kSignature.left(data.size()));
    QByteArray packet(8, '\0');
    packet[0] = char(kEchoRequest);
    packet[4] = char(FIdentifier >> 8);
    packet[5] = char(FIdentifier & 0xff);
    packet[6] = char(FSequence >> 8);
    packet[7] = char(FSequence & 0xff);
    packet += data;
    const quint16 sum = Checksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xff);
    return packet;
}

// Cancel and the new attempt number make answers or queued failures of earlier requests fall away.
// FWaiting is set before the checks, so each failure below still ends in its one queued
// OnEchoReply(0).
void TPing::Ping() {
    Cancel();
    ++FAttempt;
    FReply = Reply();
    FError.clear();
    FWaiting = true;
    FTarget = QHostAddress(Address.trimmed());
    if (FTarget.protocol() != QAbstractSocket::IPv4Protocol)
        return Fail(ipstatus::GeneralFailure, QStringLiteral("Invalid host address"));
    if (Size < 0 || Size > kMaxSize || TTL < 1 || TTL > 255 || Timeout < 1)
        return Fail(ipstatus::GeneralFailure, QStringLiteral("Bad request: a size of 0 to %1 bytes, a time-out above 0 "
                                                             "and a time-to-live of 1 to 255 are needed")
                                                  .arg(kMaxSize));
    if (!OpenSocket())
        return Fail(ipstatus::GeneralFailure, FError);
    // The sequence moves on only when a socket exists, wrapping from 65535 to 0; answers are
    // matched against it.
    ++FSequence;
    // Set for each request, since TTL may change between probes that share the socket.
    const int ttl = TTL;
    ::setsockopt(FSocket, SOL_IP, IP_TTL, &ttl, sizeof ttl);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(FTarget.toIPv4Address());
    const QByteArray packet = EchoRequest();
    FSent.start();
    if (::sendto(FSocket, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&target),
                 sizeof target) < 0) {
        const int error = errno;
        return Fail(error == EMSGSIZE ? ipstatus::PacketTooBig : ipstatus::GeneralFailure,
                    QString::fromLocal8Bit(std::strerror(error)));
    }
    // The time-out starts only after a successful send; a failed send has already queued its
    // failure.
    FTimer.start(Timeout);
}

// With FWaiting false, late answers are ignored and a failure still in the queue emits nothing.
void TPing::Cancel() {
    FTimer.stop();
    FWaiting = false;
}

// Drains the error queue first, then reads datagrams until recvfrom fails, which on this
// non-blocking socket happens once none is left; 65,536 bytes hold any datagram.
void TPing::ReadAnswers() {
    while (ReadErrorQueue()) {
    }
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(FSocket, buffer.data(), size_t(buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            return;
        const QHostAddress sender(ntohl(from.sin_addr.s_addr));
        const QByteArray packet = buffer.left(got);
        if (FKind == EchoSocketKind::Raw) {
            // A raw socket hands over the IP header too, and every ICMP message the machine receives.
            if (packet.size() < 20)
                continue;
            // The header length is the first byte's low four bits in 32-bit words: 0x45 gives 20
            // bytes.
            const int headerLength = (quint8(packet[0]) & 0x0f) * 4;
            TakeAnswer(packet.mid(headerLength), sender, true);
        } else {
            // A ping socket hands over the ICMP message alone.
            TakeAnswer(packet, sender, false);
        }
    }
}

// Accepts an echo reply to the current sequence or, on a raw socket only, an ICMP error quoting
// the current request; anything else, or anything while nothing waits, gives false.
bool TPing::TakeAnswer(const QByteArray& icmp, const QHostAddress& from, bool wholePacket) {
    if (!FWaiting || icmp.size() < 8)
        return false;
    const auto type = quint8(icmp[0]);
    if (type == kEchoReply) {
        // A ping socket's identifier is the kernel's, and only its own replies reach it.
        if (Word(icmp, 6) != FSequence || (wholePacket && Word(icmp, 4) != FIdentifier))
            return false;
        Answered(from, ipstatus::Success);
        return true;
    }
    // A ping socket's errors come through the error queue instead. The minimum is the error's own
    // 8 bytes, a 20-byte quoted IP header and the 8 quoted request bytes.
    if (!wholePacket || icmp.size() < 8 + 20 + 8)
        return false;
    // An error quotes the IP header and the first eight bytes of the request it is about.
    const QByteArray quoted = icmp.mid(8);
    // The quoted header may carry options, so its length is read from the quote.
    const int quotedHeader = (quint8(quoted[0]) & 0x0f) * 4;
    const QByteArray request = quoted.mid(quotedHeader, 8);
    if (request.size() < 8 || quint8(request[0]) != kEchoRequest || Word(request, 4) != FIdentifier ||
        Word(request, 6) != FSequence)
        return false;
    Answered(from, StatusOf(type, quint8(icmp[1])));
    return true;
}

// Takes one entry from the error queue and gives true when there was one, so ReadAnswers calls it
// until the queue is empty.
bool TPing::ReadErrorQueue() {
    char data[512];
    char control[512];
    sockaddr_in original{};
    iovec part{data, sizeof data};
    msghdr message{};
    message.msg_name = &original;
    message.msg_namelen = sizeof original;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(FSocket, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < 0)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        // The queued bytes are the request as sent: its sequence number says whether it is the one waiting.
        const QByteArray request(data, int(got));
        if (!FWaiting || request.size() < 8 || Word(request, 6) != FSequence)
            continue;
        // An ICMP error names the router or host that sent it as offender, which becomes the
        // answer's sender; any other origin is a local error that fails the request, EMSGSIZE as
        // packet too big.
        if (error->ee_origin == SO_EE_ORIGIN_ICMP) {
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
            Answered(QHostAddress(ntohl(offender->sin_addr.s_addr)), StatusOf(error->ee_type, error->ee_code));
        } else {
            Fail(error->ee_errno == EMSGSIZE ? ipstatus::PacketTooBig : ipstatus::GeneralFailure,
                 QString::fromLocal8Bit(std::strerror(int(error->ee_errno))));
        }
    }
    return true;
}

// Records the sender, the status and the milliseconds since the send, then emits OnEchoReply(1) at
// once.
void TPing::Answered(const QHostAddress& from, quint32 status) {
    FTimer.stop();
    FWaiting = false;
    FReply.From = from;
    FReply.Status = status;
    FReply.RoundTripMs = static_cast<int>(FSent.elapsed());
    emit OnEchoReply(1);
}

// Status and text are stored at once; the event comes only if the request still waits and no newer
// Ping was made by then.
void TPing::Fail(quint32 status, const QString& why) {
    FTimer.stop();
    FReply.Status = status;
    FError = why;
    // Queued, so that a caller that sends the next probe from this event never nests inside Ping; a request
    // sent meanwhile is not the one that failed.
    QMetaObject::invokeMethod(
        this,
        [this, attempt = FAttempt] {
            if (!FWaiting || attempt != FAttempt)
                return;
            FWaiting = false;
            emit OnEchoReply(0);
        },
        Qt::QueuedConnection);
}

// A failure's own text wins; otherwise the status gives the text, so a time-exceeded answer reads
// "TTL expired in transit".
QString TPing::ErrorString() const {
    return FError.isEmpty() ? IpStatusText(FReply.Status) : FError;
}

} // namespace netutils
