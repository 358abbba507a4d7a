// SPDX-License-Identifier: GPL-3.0-or-later
// Where Mervo keeps its settings and looks up its data folders.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The folder of "Mervo.ini", "Reader/" and the bookmark files, ending with "/": MERVO_HOME when set;
// else the executable's folder when it is writable and not an installed program's folder (portable use,
// the build tree); else $XDG_CONFIG_HOME/mervo/, created when missing.
QString ResolveAppDir();

// The choice ResolveAppDir makes, from what it reads: the executable's folder, MERVO_HOME and the user's
// configuration folder. Does not create anything.
QString ChooseAppDir(const QString& exeDir, const QString& mervoHome, const QString& configHome);

// An installed program lives in a "bin" folder beside "share/mervo"; even when that folder is writable (root,
// a user's own prefix) its settings must not land among the programs.
bool IsInstalledLayout(const QString& exeDir);

// A data folder ("Skins", "Sounds", "MsAgent/Chars") in AppDir first, then in the installed data folder beside
// the program (<prefix>/share/mervo, wherever the prefix is); the AppDir one when neither exists. Ends with "/".
QString DataFolder(const QString& appDir, const QString& name);

// The same lookup with the data folders to try after AppDir given, in order.
QString FindDataFolder(const QString& appDir, const QString& name, const QStringList& dataDirs);

// Every layer of a data folder whose contents are merged ("Skins"), each ending with "/": AppDir's own first,
// named even when missing since the user's own files go there, then the installed ones that exist and are
// other folders. What a layer holds hides the same name in the layers after it.
QStringList DataFolderLayers(const QString& appDir, const QString& name);

// The same with the data folders to look in after AppDir given, in order.
QStringList FindDataFolderLayers(const QString& appDir, const QString& name, const QStringList& dataDirs);

} // namespace platform
