// SPDX-License-Identifier: GPL-3.0-or-later
// Echo of a terminal on standard input turned off while a secret is typed.
#include "cli/TerminalEcho.h"

#include <csignal>
#include <iterator>
#include <unistd.h>

namespace cli {

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler puts back; written before the handlers are installed, read only by them.
termios SavedSettings;
struct sigaction PreviousActions[std::size(EndingSignals)];

extern "C" void RestoreAndEnd(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    // The handler was installed to run once: the signal now ends the program as it would have.
    raise(signal);
}

} // namespace

TerminalEchoOff::TerminalEchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedSettings) != 0)
        return;
    FSaved = true;
    struct sigaction action = {};
    action.sa_handler = RestoreAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
        sigaction(EndingSignals[i], &action, &PreviousActions[i]);
    termios quiet = SavedSettings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    // Flushing drops what was typed before the echo went off, which may already have been shown.
    FActive = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

TerminalEchoOff::~TerminalEchoOff() {
    if (!FSaved)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
        sigaction(EndingSignals[i], &PreviousActions[i], nullptr);
}

} // namespace cli
