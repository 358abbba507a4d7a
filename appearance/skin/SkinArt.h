// SPDX-License-Identifier: GPL-3.0-or-later
// The skins drawn by Mervo itself: "Default" and "Ember", as files in memory or written to a folder.
#pragma once

#include "SkinFolder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace skin {

// The names of the skins Mervo draws, "Default" first.
QStringList BuiltInSkinNames();

// Every file of a drawn skin (pictures, click sounds, "coord.ini") under its file name; empty for a
// name that is not one of BuiltInSkinNames(), matched without regard to case.
QMap<QString, QByteArray> DrawSkinFiles(const QString& name);

// A drawn skin as a skin folder in memory; the "Default" skin for an unknown name.
SkinFolder BuiltInSkin(const QString& name);

// Writes a drawn skin into `folder` (created when missing); false when a file could not be written.
bool WriteSkin(const QString& name, const QString& folder);

} // namespace skin
