// SPDX-License-Identifier: GPL-3.0-or-later
// Dial-up auto-connect: dialling the chosen entry when a check is due offline, retries, status texts and hang-up.
#pragma once

#include "MainState.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {
class Dialer;
}

namespace core {

// Works on the main window's state; the texts for the labels IPDate and TextDNS come out as signals.
class DialUp : public QObject {
    Q_OBJECT
public:
    DialUp(MainState& state, platform::Dialer& dialer, QObject* parent = nullptr);

    // One-shot, 1000 ms: an attempt starts one tick after it was asked for.
    QTimer* Timer2;
    // One-shot: a dial that has reported neither success nor failure a little after the dialer's TimeOut
    // counts as failed, so that the cycle never stays dialling.
    QTimer* DialGuard;
    // The machine's address for TextDNS after a failed or ended line; by default the last one probed.
    std::function<QString()> LocalAddress;

    // Asks for an attempt when there are phonebook entries and an entry is chosen.
    void ConnectMe();
    // The tick's dial-up step: while a dial runs the tick ends here (true), asking for the pending retry.
    bool TickWhileDialling();
    // A check is due and the machine is offline with automatic dial-up on: dial, and hang up after the check.
    void StartAutomaticDial();
    // "Connect to Internet with RAS": dial unless a dial runs; this line is not hung up by the program.
    void ConnectFromMenu();
    // After a check, and at shutdown: hang up the line the program dialled itself when POPRasDis asks so.
    void AfterCheck();
    void AtShutdown();

    platform::Dialer& Dialer() { return FDialer; }

signals:
    void IPDateChanged(const QString& text);
    void TextDNSChanged(const QString& text);

public slots:
    void Timer2Timer();
    void msRas1StatusChange(const QString& RASStatusStr);
    void msRas1RasError(const QString& RASStatusStr);
    void msRas1Disconnected(const QString& RASStatusStr);
    // The line is up: the dial is over even when the line brings no address for the probe to see.
    void msRas1Connected();

private:
    void ShowDateAndAddress();
    void DialGuardTimer();

    MainState& FState;
    platform::Dialer& FDialer;
};

} // namespace core
