// SPDX-License-Identifier: GPL-3.0-or-later
// Echo of a terminal on standard input turned off while a secret is typed.
#pragma once

#include <termios.h>

namespace cli {

// While it lives, a terminal on standard input does not echo what is typed (the final line end still
// shows). The settings come back when it ends, and also when a signal (Ctrl-C, a hang-up, a kill) ends
// the program first. Standard input that is not a terminal is left as it is.
class TerminalEchoOff {
public:
    TerminalEchoOff();
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    // True when standard input is a terminal whose echo was turned off.
    bool Active() const { return FActive; }

private:
    bool FSaved = false;
    bool FActive = false;
};

} // namespace cli
