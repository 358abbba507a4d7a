// SPDX-License-Identifier: GPL-3.0-or-later
// Tracing the route to a host: one ICMP echo a hop, the time-to-live growing until the host itself answers.
#pragma once

#include "Ping.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

namespace netutils {

// Runs by events on the thread it lives on. One probe is out at a time; the next goes when the last was
// answered. A hop that stays silent for the time-out ends the trace, as does an answer that is neither
// "time exceeded" nor the host's own echo (a router saying the host is unreachable, for instance).
class TTraceRoute : public QObject {
    Q_OBJECT
public:
    enum class Outcome { HostReached, MaxHopsReached, NoAnswer, Unreachable, Cancelled, Failed };
    Q_ENUM(Outcome)

    // The limits of the settings: bytes of echo data, milliseconds to wait for each hop, and hops.
    static constexpr int MaxSize = 65000;
    static constexpr int MaxTimeoutMs = 3600 * 1000;
    static constexpr int MaxHopLimit = 255;

    explicit TTraceRoute(QObject* parent = nullptr);

    int Size = 56;
    int Timeout = 4000;
    int MaxHops = 64;

    // Empty when the settings can be used; otherwise why not.
    QString CheckSettings() const;

    // Starts tracing a dotted IPv4 address. False, with no event, when a trace runs already or the settings
    // are refused (ErrorString says why).
    bool Start(const QString& address);
    // Ends the trace when the probe that is out has been answered or timed out; the answer is not reported.
    void Cancel();
    // Drops the trace at once, without any further event.
    void Stop();

    bool Running() const { return FRunning; }
    // The hop being probed, or the last one probed once the trace ended.
    int Hop() const { return FHop; }
    QString Target() const { return FTarget; }
    // Who answered last, how, and after how long.
    const TPing::Reply& LastReply() const { return FPing.LastReply(); }
    QString ErrorString() const { return FError; }
    EchoSocketKind SocketKind() const { return FPing.SocketKind(); }

signals:
    // A hop answered: the router at that distance, or the host itself.
    void HopAnswered(int hop, const QHostAddress& address, int roundTripMs, quint32 status);
    // The trace is over; status is the line to show the user.
    void Ended(netutils::TTraceRoute::Outcome outcome, const QString& status);

private:
    void EchoReply(int answers);
    void Finish(Outcome outcome, const QString& status);
    QString CannotTrace(const QString& why) const;

    TPing FPing;
    QString FTarget;
    QString FError;
    int FHop = 0;
    bool FRunning = false;
    bool FCancel = false;
};

} // namespace netutils
