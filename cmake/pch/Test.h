// SPDX-License-Identifier: GPL-3.0-or-later
// Gui.h built with the test folders' own macros. QtTest stays out: Qt defines its test macros per program
// (each program's own folders), and a header built with one program's values is refused by the next.
#include "Gui.h"

#include <QtCore/QTemporaryDir>
