// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs the desktop way: the "Run Mails program" choice, desktop entries and their Exec lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// Either a URL for the desktop to open or a program with its arguments, started without a shell.
struct LaunchCommand {
    QUrl Url;
    QString Program;
    QStringList Arguments;
    // Why nothing can be started (an unreadable desktop entry, an empty Exec line); empty when something can.
    QString Problem;
};

// The caption the setup shows for "the desktop's own mail program".
inline constexpr auto DefaultMailClient = "Mail client";

// Blank or "Mail client": the mailto: handler of the desktop. A ".desktop" file: its Exec line. Anything
// else: a command line, split as a desktop entry's Exec value is.
LaunchCommand MailProgramCommand(const QString& customMail);

// An Exec value split into words by the desktop entry rules (double quotes, backslash escapes) with the
// field codes (%f, %U, %i, ...) removed and "%%" read as "%". Empty when the quoting is broken.
QStringList SplitExecLine(const QString& exec);

// The Exec value of the [Desktop Entry] group of a desktop entry file; empty when there is none.
QString DesktopEntryExec(const QString& path);

} // namespace platform
