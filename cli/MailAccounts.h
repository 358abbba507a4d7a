// What the account and mail subcommands of mervo-cli share: the settings file, account lookup, configured sessions.
#pragma once

#include "core/Accounts.h"
#include "core/Settings.h"

#include <QString>
#include <optional>

class TQelPOP;
class TQelSMTP;

namespace cli {

// The settings file of AppDir (MERVO_HOME first).
core::Settings OpenSettings();
QStringList AccountRecords(const core::Settings& settings);
std::optional<core::AccountRecord> FindAccount(const core::Settings& settings, const QString& name);

// Sessions set from the record: the account's POP3 port, login, deciphered password and time-out, and the
// SMTP server given as HOST or HOST:PORT; the CA file of the settings is trusted besides the system store.
// Throws core::EConvertError when the stored password can't be deciphered.
void SetupPop(TQelPOP& pop, const core::AccountRecord& account, const core::Settings& settings);
void SetupSmtp(TQelSMTP& smtp, const core::AccountRecord& account, const core::Settings& settings);

// Connects and logs in; on failure returns false with the reason in error.
bool OpenMailbox(TQelPOP& pop, QString& error);

// Writes "mervo-cli: " + text on standard error and gives the exit code for a failure.
int Fail(const QString& text);

} // namespace cli
