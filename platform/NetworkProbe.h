// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's own network address, as the tick's connectivity probe sees it.
#pragma once

#include <QString>

namespace platform {

// The dotted text of the last IPv4 address of an interface that is up, running and not loopback; empty
// when there is none. (The host name resolves to 127.0.1.1 on Debian, so it is not asked.)
QString GetLocalAddress();

} // namespace platform
