// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the display Qt is about to open can be opened, asked before Qt tries (Qt aborts when it can't).
#pragma once

#include <QString>

namespace app {

// Empty when the program may start; otherwise the one-line reason (no display, or one that can't be opened).
// Only the X11 case is probed; other platforms chosen by QT_QPA_PLATFORM are left to Qt.
QString DisplayProblem();

} // namespace app
