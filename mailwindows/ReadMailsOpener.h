// How the main window's "Read - Send mails " item opens the read-mails window.
#pragma once

#include "core/MainForm.h"

namespace mailwindows {

// Opens the one read-mails window over the main window's state; closing it gives back the four menu
// items that the main window disabled. caFile: certificates trusted besides the system store.
core::WindowOpener ReadMailsOpener(core::TMainForm& mainForm, const QString& caFile = {});

} // namespace mailwindows
