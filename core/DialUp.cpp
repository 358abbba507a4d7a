// SPDX-License-Identifier: GPL-3.0-or-later
// Dial-up auto-connect: dialling the chosen entry when a check is due offline, retries, status texts and hang-up.
#include "DialUp.h"

#include "platform/Dialer.h"

#include <QDate>
#include <QLocale>

namespace core {

namespace {
// Left to the dialer to report its own time-out first.
constexpr int kGuardMarginMs = 1000;
} // namespace

DialUp::DialUp(MainState& state, platform::Dialer& dialer, QObject* parent)
    : QObject(parent), Timer2(new QTimer(this)), DialGuard(new QTimer(this)), FState(state), FDialer(dialer) {
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    LocalAddress = [this] {
        return FState.LocalAddress;
    };
    connect(Timer2, &QTimer::timeout, this, &DialUp::Timer2Timer);
    DialGuard->setObjectName(QStringLiteral("DialGuard"));
    DialGuard->setSingleShot(true);
    connect(DialGuard, &QTimer::timeout, this, &DialUp::DialGuardTimer);
    connect(&FDialer, &platform::Dialer::Connected, this, &DialUp::msRas1Connected);
    connect(&FDialer, &platform::Dialer::StatusChange, this, &DialUp::msRas1StatusChange);
    connect(&FDialer, &platform::Dialer::RasError, this, &DialUp::msRas1RasError);
    connect(&FDialer, &platform::Dialer::Disconnected, this, &DialUp::msRas1Disconnected);
}

void DialUp::ConnectMe() {
    if (FDialer.PhonebookEntries().isEmpty() || FState.POPRasEntry.trimmed().isEmpty())
        return;
    // A request while one is waiting must not push the attempt back: ticks come as often as Timer2 fires.
    if (!Timer2->isActive())
        Timer2->start();
}

bool DialUp::TickWhileDialling() {
    if (!FState.InAsyncNow)
        return false;
    if (FState.RetryPending)
        ConnectMe();
    return true;
}

void DialUp::StartAutomaticDial() {
    FState.CheckSoon();
    // The line dialled before is still up, only without an address yet: dialling it again would
    // take it down and up every few ticks.
    if (FDialer.LineUp())
        return;
    FState.ZanSelfConnect = true;
    FState.DialAttempts = 1;
    ConnectMe();
}

void DialUp::ConnectFromMenu() {
    if (FState.InAsyncNow)
        return;
    FState.DialAttempts = 1;
    ConnectMe();
}

void DialUp::Timer2Timer() {
    Timer2->stop();
    FState.RetryPending = false;
    FState.InAsyncNow = true;
    emit IPDateChanged(FState.POPRasEntry + QStringLiteral(":Try ") + QString::number(FState.DialAttempts));
    FDialer.SetService(FState.POPRasEntry);
    // An entry that left the phonebook (or a dial still running) would leave the cycle dialling for
    // ever: it counts as a failed attempt.
    if (FDialer.Service().isEmpty()) {
        msRas1RasError(QStringLiteral("The dial-up entry \"%1\" can't be dialled").arg(FState.POPRasEntry));
        return;
    }
    DialGuard->start(FDialer.TimeOut * 1000 + kGuardMarginMs);
    FDialer.Dial();
}

void DialUp::DialGuardTimer() {
    if (!FState.InAsyncNow)
        return;
    // Given up: the line must not come up later with nobody to hang it up.
    if (FDialer.Dialling())
        FDialer.HangUp();
    msRas1RasError(QStringLiteral("The dial did not end within %1 seconds").arg(FDialer.TimeOut));
}

void DialUp::msRas1Connected() {
    DialGuard->stop();
    FState.InAsyncNow = false;
}

void DialUp::msRas1StatusChange(const QString& RASStatusStr) {
    emit TextDNSChanged(RASStatusStr.contains(QStringLiteral("password")) ? QStringLiteral("Authenticating..")
                                                                          : RASStatusStr);
}

void DialUp::ShowDateAndAddress() {
    emit IPDateChanged(QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd, MMM d, yyyy")));
    emit TextDNSChanged(LocalAddress());
}

void DialUp::msRas1RasError(const QString& RASStatusStr) {
    Q_UNUSED(RASStatusStr);
    DialGuard->stop();
    FState.ZanSelfConnect = false;
    ++FState.DialAttempts;
    ShowDateAndAddress();
    if (FState.DialAttempts < FState.POPRasRetry + 1) {
        FState.RetryPending = true;
    } else {
        FState.Countdown = 0;
        FState.InAsyncNow = false;
    }
}

void DialUp::msRas1Disconnected(const QString& RASStatusStr) {
    Q_UNUSED(RASStatusStr);
    FState.ZanSelfConnect = false;
    ShowDateAndAddress();
}

void DialUp::AfterCheck() {
    if (!FState.ZanSelfConnect)
        return;
    FState.ZanSelfConnect = false;
    if (FState.POPRasDis)
        FDialer.HangUp();
}

void DialUp::AtShutdown() {
    if (FState.POPRasDis && FState.ZanSelfConnect)
        FDialer.HangUp();
}

} // namespace core
