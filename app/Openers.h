// SPDX-License-Identifier: GPL-3.0-or-later
// The windows the main window opens from its menu, given to it here so that it includes none of their headers.
#pragma once

#include "mainwindow/MainForm.h"

namespace app {

// Every opener the program has.
void GiveOpeners(mainwindow::TMainForm& mainForm);

// Opens the one read-mails window over the main window's state; closing it gives back the four menu
// items that the main window disabled.
mainwindow::WindowOpener ReadMailsOpener(mainwindow::TMainForm& mainForm);
mainwindow::WindowOpener MainSetupOpener(mainwindow::TMainForm& mainForm);
mainwindow::WindowOpener AccountsSetupOpener(mainwindow::TMainForm& mainForm);
// At most one calendar: the opener is asked only while none is open.
mainwindow::WindowOpener YearCalendarOpener(mainwindow::TMainForm& mainForm);
// The chat, trace route, clock and whois windows, one of each at most.
mainwindow::WindowOpener ChatOpener(mainwindow::TMainForm& mainForm);
mainwindow::WindowOpener TraceRouteOpener(mainwindow::TMainForm& mainForm);
mainwindow::WindowOpener ClockSyncOpener(mainwindow::TMainForm& mainForm);
mainwindow::WindowOpener WhoisOpener(mainwindow::TMainForm& mainForm);
// At most one FTP client window.
mainwindow::WindowOpener ZanFTPOpener(mainwindow::TMainForm& mainForm);

// At most one ICQ messages window.
mainwindow::WindowOpener IcqOpener(mainwindow::TMainForm& mainForm);
// At most one hue window, working on the skin in force.
mainwindow::WindowOpener ChangeColorOpener(mainwindow::TMainForm& mainForm);
// At most one skin chooser; a skin it applies is placed on the main window at once.
mainwindow::WindowOpener ChangeSkinOpener(mainwindow::TMainForm& mainForm);
// At most one About window; it asks for the news only when the main window is connected as it opens.
mainwindow::WindowOpener AboutOpener(mainwindow::TMainForm& mainForm);

} // namespace app
