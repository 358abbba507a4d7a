// SPDX-License-Identifier: GPL-3.0-or-later
// Test.h for the test programs that link Qt Widgets.
#include "Widgets.h"

#include <QtCore/QTemporaryDir>
