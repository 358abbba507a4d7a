// The check's POP3 work for one account over TQelPOP: connect, log in, count, fetch the headers, quit.
#pragma once

#include "CheckCycle.h"

namespace core {

// `caFile`: certificates trusted besides the system's for the TLS upgrade (empty: the system's alone).
std::unique_ptr<MailboxChecker> MakePop3MailboxChecker(const QString& caFile = {});

} // namespace core
