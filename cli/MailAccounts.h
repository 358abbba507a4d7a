// SPDX-License-Identifier: GPL-3.0-or-later
// What the account and mail subcommands of mervo-cli share: the settings file, account lookup, configured sessions.
#pragma once

#include "core/Accounts.h"
#include "core/Settings.h"

#include <QString>
#include <optional>

class TQelPOP;

namespace cli {

// The settings file of AppDir (MERVO_HOME first).
core::Settings OpenSettings();
QStringList AccountRecords(const core::Settings& settings);
std::optional<core::AccountRecord> FindAccount(const core::Settings& settings, const QString& name);

// Connects and logs in; on failure returns false with the reason in error.
bool OpenMailbox(TQelPOP& pop, QString& error);

// Writes "mervo-cli: " + text on standard error and gives the exit code for a failure.
int Fail(const QString& text);

} // namespace cli
