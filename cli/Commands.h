// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of mervo-cli: each file in cli/ registers its own with one line.
#pragma once

#include <QStringList>

#include <vector>

namespace cli {

// Runs with the arguments after the subcommand's name; returns the process exit code.
using CommandFunction = int (*)(const QStringList& arguments);

struct Command {
    const char* Name;
    const char* Usage; // arguments, shown after the name in the help text
    CommandFunction Run;
};

// Adds a subcommand; meant for a namespace-scope initialiser, so a new file needs no other edit:
//   static const bool registered = cli::Register({"dump", "FILE", RunDump});
bool Register(const Command& command);
const std::vector<Command>& Commands();

// Writes to standard output or error as UTF-8.
void Out(const QString& text);
void Err(const QString& text);

} // namespace cli
