// SPDX-License-Identifier: GPL-3.0-or-later
// The check's POP3 work for one account over TQelPOP: connect, log in, count, fetch the headers, quit.
#pragma once

#include "CheckCycle.h"

namespace core {

// Each request carries its account's session settings, the trusted certificates among them.
std::unique_ptr<MailboxChecker> MakePop3MailboxChecker();

} // namespace core
