// Where Mervo keeps its settings and looks up its data folders.
#pragma once

#include <QString>

namespace platform {

// The folder of "Mervo.ini", "Reader/" and the bookmark files, ending with "/": MERVO_HOME when set;
// else the executable's folder when it is writable (portable use, the build tree); else
// $XDG_CONFIG_HOME/mervo/, created when missing.
QString ResolveAppDir();

// A data folder ("Skins", "Sounds", "MsAgent/Chars") in AppDir first, then in the installed data
// folder; the AppDir one when neither exists. Ends with "/".
QString DataFolder(const QString& appDir, const QString& name);

} // namespace platform
