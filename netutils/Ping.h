// SPDX-License-Identifier: GPL-3.0-or-later
// ICMP echo: one request at a time with a chosen time-to-live, answered by the target or by a router on the way.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

namespace netutils {

// The status of an answer, in the numbering the trace window's texts go by.
namespace ipstatus {
inline constexpr quint32 Success = 0;
inline constexpr quint32 DestNetUnreachable = 11002;
inline constexpr quint32 DestHostUnreachable = 11003;
inline constexpr quint32 DestProtocolUnreachable = 11004;
inline constexpr quint32 DestPortUnreachable = 11005;
inline constexpr quint32 PacketTooBig = 11009;
inline constexpr quint32 RequestTimedOut = 11010;
inline constexpr quint32 TtlExpiredTransit = 11013;
inline constexpr quint32 TtlExpiredReassembly = 11014;
inline constexpr quint32 ParameterProblem = 11015;
inline constexpr quint32 SourceQuench = 11016;
inline constexpr quint32 GeneralFailure = 11050;
} // namespace ipstatus

// "No error", "Request timed out", ...; "ICMP error #N" for a code without a text.
QString IpStatusText(quint32 code);

// How the echo requests go out. Linux lets a user send them through a ping socket when the user's group is
// in net.ipv4.ping_group_range; otherwise a raw socket needs CAP_NET_RAW.
enum class EchoSocketKind { None, Ping, Raw };

// Runs on the thread it lives on, by its socket's events: a probe never blocks that thread.
class TPing : public QObject {
    Q_OBJECT
public:
    explicit TPing(QObject* parent = nullptr);
    ~TPing() override;

    // Bytes of echo data (8..65000), milliseconds to wait, time-to-live (1..255), the target (dotted IPv4).
    int Size = 56;
    int Timeout = 4000;
    int TTL = 1;
    QString Address;

    struct Reply {
        QHostAddress From;
        quint32 Status = ipstatus::Success;
        int RoundTripMs = 0;
    };

    // Sends one echo request; exactly one OnEchoReply follows, with 1 when something answered (LastReply
    // says who and how) and 0 when nothing did or the request could not go (ErrorString says why).
    void Ping();
    bool Busy() const { return FWaiting; }
    // Drops the request that waits, without an event.
    void Cancel();

    const Reply& LastReply() const { return FReply; }
    QString ErrorString() const;
    EchoSocketKind SocketKind() const { return FKind; }

signals:
    void OnEchoReply(int answers);

private:
    bool OpenSocket();
    void ReadAnswers();
    bool ReadErrorQueue();
    bool TakeAnswer(const QByteArray& icmp, const QHostAddress& from, bool wholePacket);
    void Answered(const QHostAddress& from, quint32 status);
    void Fail(quint32 status, const QString& why);
    QByteArray EchoRequest() const;

    int FSocket = -1;
    EchoSocketKind FKind = EchoSocketKind::None;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FTimer;
    QElapsedTimer FSent;
    quint16 FIdentifier = 0;
    quint16 FSequence = 0;
    quint64 FAttempt = 0; // counts Ping calls, whether or not a request went out
    bool FWaiting = false;
    QHostAddress FTarget;
    Reply FReply;
    QString FError;
};

} // namespace netutils
