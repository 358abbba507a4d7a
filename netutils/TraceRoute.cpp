// SPDX-License-Identifier: GPL-3.0-or-later
// Tracing the route to a host: one ICMP echo a hop, the time-to-live growing until the host itself answers.
#include "TraceRoute.h"

namespace netutils {

// Each answer of the single ping object drives the next step, so the trace only moves forward
// inside EchoReply.
TTraceRoute::TTraceRoute(QObject* parent) : QObject(parent) {
    connect(&FPing, &TPing::OnEchoReply, this, &TTraceRoute::EchoReply);
}

// The checks run in order and only the first broken limit is reported, so a bad size hides a bad
// time-out. The bounds are inclusive: MaxHops 255 passes and 256 fails.
QString TTraceRoute::CheckSettings() const {
    if (Size < 0 || Size > MaxSize)
        return QStringLiteral("The size must be 0 to %1 bytes, not %2").arg(MaxSize).arg(Size);
    if (Timeout < 1 || Timeout > MaxTimeoutMs)
        return QStringLiteral("The time-out must be 1 to %1 ms, not %2").arg(MaxTimeoutMs).arg(Timeout);
    if (MaxHops < 1 || MaxHops > MaxHopLimit)
        return QStringLiteral("The number of hops must be 1 to %1, not %2").arg(MaxHopLimit).arg(MaxHops);
    return {};
}

bool TTraceRoute::Start(const QString& address) {
    if (FRunning) {
        FError = QStringLiteral("A trace is running already");
        return false;
    }
    // When the settings pass, this also clears an error left by the last trace.
    FError = CheckSettings();
    // Only IPv4 literals pass. A host name parses to a null address that is not IPv4, and an IPv6
    // literal is refused too.
    if (FError.isEmpty() && QHostAddress(address.trimmed()).protocol() != QAbstractSocket::IPv4Protocol)
        FError = QStringLiteral("Invalid host address");
    if (!FError.isEmpty())
        return false;
    // The target is kept in QHostAddress's own text form, so the later text comparison with the
    // replying address matches even when the input had spaces around it.
    FTarget = QHostAddress(address.trimmed()).toString();
    FCancel = false;
    FRunning = true;
    // The first probe goes out with a time-to-live of one, so the first router on the path answers
    // it.
    FHop = 1;
    FPing.Address = FTarget;
    FPing.Size = Size;
    FPing.Timeout = Timeout;
    FPing.TTL = FHop;
    FPing.Ping();
    return true;
}

// This only sets a flag. The probe that is out keeps running, and EchoReply ends the trace when it
// comes back.
void TTraceRoute::Cancel() {
    if (FRunning)
        FCancel = true;
}

// Unlike Cancel, this cancels the probe that is out and emits no Ended. A late report from the
// ping returns at once because FRunning is false.
void TTraceRoute::Stop() {
    FPing.Cancel();
    FRunning = false;
    FCancel = false;
}

QString TTraceRoute::CannotTrace(const QString& why) const {
    return QStringLiteral("Cannot Trace host (") + FTarget + QStringLiteral(") : ") + why;
}

// answers counts the replies the last probe got. Zero ends the trace: NoAnswer when the probe
// timed out, Failed for any other ping error.
void TTraceRoute::EchoReply(int answers) {
    if (!FRunning)
        return;
    if (FCancel)
        return Finish(Outcome::Cancelled, QStringLiteral("Trace Cancelled"));
    const TPing::Reply reply = FPing.LastReply();
    if (answers == 0) {
        const bool silent = reply.Status == ipstatus::RequestTimedOut;
        FError = FPing.ErrorString();
        return Finish(silent ? Outcome::NoAnswer : Outcome::Failed, CannotTrace(FError));
    }
    emit HopAnswered(FHop, reply.From, reply.RoundTripMs, reply.Status);
    if (!FRunning) // a listener stopped the trace
        return;
    // Only "time exceeded" means a router passed the probe on; any other error is a router that gave up.
    if (reply.Status != ipstatus::Success && reply.Status != ipstatus::TtlExpiredTransit) {
        FError = IpStatusText(reply.Status);
        return Finish(Outcome::Unreachable, CannotTrace(FError));
    }
    // The host counts as reached only when the replying address, as text, equals the normalized
    // target.
    const bool reached = reply.From.toString() == FTarget;
    if (reached)
        return Finish(Outcome::HostReached, QStringLiteral("Host reached..."));
    // With MaxHops 3, hops 1, 2 and 3 are probed, and a third answer that still comes from a
    // router ends the trace here.
    if (FHop >= MaxHops)
        return Finish(Outcome::MaxHopsReached, QStringLiteral("Maximum number of hops reached (%1)").arg(MaxHops));
    // The hop and the time-to-live grow together, so FHop stays equal to the TTL of the probe that
    // is out.
    FPing.TTL = ++FHop;
    FPing.Ping();
}

// FRunning is cleared before Ended is emitted, so a listener may call Start again from inside its
// slot.
void TTraceRoute::Finish(Outcome outcome, const QString& status) {
    FRunning = false;
    FCancel = false;
    emit Ended(outcome, status);
}

} // namespace netutils
