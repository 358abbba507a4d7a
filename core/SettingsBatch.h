// SPDX-License-Identifier: GPL-3.0-or-later
// Writes to the settings file kept back and saved together: the file is replaced once, whole, or not at all.
#pragma once

#include "Settings.h"

#include <QTemporaryDir>
#include <memory>

namespace core {

// The writes go to a private copy of the file through the usual key-by-key writer; Commit puts the copy in
// place of the file in one atomic step. Meant for one window's "Accept" on the GUI thread: a write made to
// the file by someone else between the copy and the commit would be overwritten.
class SettingsBatch {
public:
    explicit SettingsBatch(const Settings& target);

    // Where the batch's writes go; a write that returns false there must not be committed.
    Settings& Staged() { return *FStaged; }

    // False when the copy could not be made or the file could not be replaced; the file is then as it was.
    bool Commit();

private:
    QString FTarget;
    QTemporaryDir FDir;
    std::unique_ptr<Settings> FStaged;
    bool FCopied = false;
};

} // namespace core
