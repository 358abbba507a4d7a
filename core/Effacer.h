// SPDX-License-Identifier: GPL-3.0-or-later
// Emptying a folder of the files the program left in it.
#pragma once

#include <QString>

namespace core {

// Deletes every regular file matching a path pattern such as "/home/u/Reader/*.*" ("*.*" matches
// every name, as "*" does). Folders, links and their targets are left alone; errors are ignored.
void Effacer(const QString& pattern);

} // namespace core
