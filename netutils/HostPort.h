// SPDX-License-Identifier: GPL-3.0-or-later
// A server typed as "HOST" or "HOST:PORT".
#pragma once

#include <QString>

namespace netutils {

// "HOST" or "HOST:PORT" (an IPv6 address in brackets); the port stays as given when there is none. False for
// a port that is not 1..65535 or an empty host.
bool SplitHostPort(const QString& text, QString& host, quint16& port);

} // namespace netutils
