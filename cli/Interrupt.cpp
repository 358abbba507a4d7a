// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C during a session: the session is canceled and ends as a cancel does.
#include "cli/Interrupt.h"

#include "net/CommandSession.h"

#include <atomic>
#include <csignal>

namespace cli {

namespace {
std::atomic<net::CommandSession*> gSession{nullptr};
volatile std::sig_atomic_t gInterrupted = 0;

static_assert(std::atomic<net::CommandSession*>::is_always_lock_free);

// Only lock-free atomic stores happen here: SetCanceled sets the session's flags, which its waits poll.
extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    if (net::CommandSession* session = gSession.load())
        session->SetCanceled(true);
}

void Handle(bool on) {
    struct sigaction action = {};
    action.sa_handler = on ? OnInterrupt : SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The second Ctrl-C finds the default again and ends the program, for a user who won't wait.
    action.sa_flags = on ? SA_RESETHAND : 0;
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

InterruptScope::InterruptScope(net::CommandSession& session) {
    gSession.store(&session);
    Handle(true);
}

InterruptScope::~InterruptScope() {
    Handle(false);
    gSession.store(nullptr);
}

bool Interrupted() {
    return gInterrupted != 0;
}

} // namespace cli
