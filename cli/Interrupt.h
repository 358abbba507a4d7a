// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C during a session: the session is canceled and ends as a cancel does, rather than the program being
// killed in the middle of a conversation with the server.
#pragma once

namespace net {
class CommandSession;
}

namespace cli {

// While it lives, the first SIGINT cancels the session; a second one ends the program at once.
class InterruptScope {
public:
    explicit InterruptScope(net::CommandSession& session);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// Whether a SIGINT canceled a session of this run.
bool Interrupted();

// The exit code of a run ended by SIGINT, as shells report one.
inline constexpr int InterruptedExitCode = 130;

} // namespace cli
