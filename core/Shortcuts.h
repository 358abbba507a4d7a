// SPDX-License-Identifier: GPL-3.0-or-later
// Links to Mervo as desktop entries: in the desktop, documents, applications menu or autostart folder.
#pragma once

#include <QString>

namespace core {

// The folders "Install link" offers, in the order of its list.
enum class TLinkFolder { Desktop, MyDocuments, SystemMenu, ProgramsMenu, Startup };

// Where a link of that choice goes (no trailing "/"): the XDG desktop and documents folders, the
// user's applications menu ($XDG_DATA_HOME/applications) for both menus, $XDG_CONFIG_HOME/autostart.
QString LinkFolderPath(TLinkFolder folder);
QString UserAutostartFolder();

// One argument of an Exec line: quoted, with the characters the desktop-entry rules reserve escaped,
// so that a path with blanks, quotes, "$" or "%" runs exactly that program and nothing else.
QString ExecArgument(const QString& path);

// The text of a desktop entry that starts `program` in `workingDir`; `extraLines` are added as they are.
QString DesktopEntryText(const QString& name, const QString& program, const QString& workingDir,
                         const QString& extraLines = {});

// Writes `name`.desktop into the folder of the choice, creating missing folders; the file is made
// executable, as desktops ask of launchers they trust. False with a reason when it could not be written.
bool CreateLink(TLinkFolder folder, const QString& name, const QString& program, const QString& workingDir,
                QString* error = nullptr, QString* createdPath = nullptr);

} // namespace core
