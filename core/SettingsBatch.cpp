// SPDX-License-Identifier: GPL-3.0-or-later
// Writes to the settings file kept back and saved together: the file is replaced once, whole, or not at all.
#include "SettingsBatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace core {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

SettingsBatch::SettingsBatch(const Settings& target) : FTarget(target.Ini().FileName()) {
    // The copy lives in a private folder (mode 0700) of the temporary area: it holds enciphered passwords.
    // Without it the writes go to a folder that does not exist, so that they fail rather than land elsewhere.
    FStaged =
        std::make_unique<Settings>(FDir.isValid() ? FDir.path() + u'/' : FTarget + QStringLiteral(".no-batch-folder/"));
    if (!FDir.isValid())
        return;
    const QString staged = FStaged->Ini().FileName();
    FCopied = !QFileInfo::exists(FTarget) || QFile::copy(FTarget, staged);
    if (FCopied && QFileInfo::exists(staged))
        QFile::setPermissions(staged, kOwnerOnly);
}

bool SettingsBatch::Commit() {
    if (!FCopied)
        return false;
    QFile staged(FStaged->Ini().FileName());
    if (!staged.exists())
        return true; // nothing was written
    if (!staged.open(QIODevice::ReadOnly))
        return false;
    QSaveFile file(FTarget);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    file.write(staged.readAll());
    return file.commit() && QFile::setPermissions(FTarget, kOwnerOnly);
}

} // namespace core
