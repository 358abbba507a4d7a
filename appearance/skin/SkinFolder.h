// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's files, found without regard to case, on disk or built into the program; and the choice of skin.
#pragma once

#include "CoordIni.h"
#include "CoordWriter.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

namespace skin {

// The name of the skin that stands in for any skin that cannot be loaded.
inline constexpr QLatin1String kDefaultSkinName{"Default"};
// The window picture, the one file without which a folder is no skin.
inline constexpr QLatin1String kWindowPicture{"mask_MainForm.bmp"};

// Names inside a skin may use "\" or "/" and any case; a name that leaves the skin folder ("..", an
// absolute path, a link pointing outside) finds nothing.
class SkinFolder {
public:
    // An empty folder: every lookup finds nothing.
    SkinFolder() = default;
    static SkinFolder FromDirectory(const QString& path);
    // Files held in memory under their names; the built-in skins are made this way.
    static SkinFolder FromMemory(const QString& name, const QMap<QString, QByteArray>& files);

    const QString& Name() const { return FName; }
    // The folder on disk; empty for a skin in memory.
    const QString& Path() const { return FPath; }
    bool IsInMemory() const { return FMemory != nullptr; }

    bool Exists(const QString& fileName) const;
    // The real path of a file on disk; empty when absent or when the skin is in memory.
    QString FilePath(const QString& fileName) const;
    QByteArray Bytes(const QString& fileName) const;
    // Null when absent or not a readable picture.
    QImage Picture(const QString& fileName) const;
    // The skin's "coord.ini" (the user's copy of it when there is one); when it is absent every key takes
    // its default.
    CoordIni Coord() const;
    QByteArray CoordText() const;
    // Where "coord.ini" is written back: the user's copy for an installed skin, else the skin's own file in
    // whatever case, else a new one.
    QString CoordFilePath() const;

    // An installed skin is not the user's to change: its "coord.ini" is read from, and written to, a copy at
    // `path` in the user's own skins folder once that copy exists.
    void SetUserCoordPath(const QString& path) { FUserCoord = path; }
    const QString& UserCoordPath() const { return FUserCoord; }

private:
    QString FName;
    QString FPath;
    std::shared_ptr<const QMap<QString, QByteArray>> FMemory;
    QString FUserCoord;
};

// Whether the folder holds a window picture that can be read.
bool IsLoadable(const SkinFolder& folder);

struct OpenedSkin {
    SkinFolder Folder;
    // Why the named skin was not used; empty when it was.
    QString Problem;
};

// The layers skins are found in: the user's own "Skins" folder in `appDir`, then the installed one.
QStringList SkinLayers(const QString& appDir);

// The skin called `name` (blanks trimmed, folder name in any case) inside `skinsFolder`. A name that
// is not a single folder name, or a folder that is no loadable skin, gives the "Default" skin of
// `skinsFolder`, and when that fails too, the built-in default skin.
OpenedSkin OpenSkin(const QString& skinsFolder, const QString& name);
// The same over layers, the first (the user's) winning: a loadable skin of that name in an earlier layer
// hides a later one. A skin found past the first layer keeps its colours in a copy of its "coord.ini" in
// the first layer's folder of the same name.
OpenedSkin OpenSkin(const QStringList& layers, const QString& name);

// The folder the chooser shows for a listed name: the first layer's loadable folder of exactly that name,
// else the first folder of that name at all; an empty path when no layer has it.
SkinFolder ListedSkin(const QStringList& layers, const QString& name);

// Sets `keys` in the skin's "coord.ini" where CoordFilePath says; the user's copy of an installed skin's
// file starts as that file. False, with `error` set, for a skin built into the program or a failed write.
bool StoreCoordKeys(const SkinFolder& folder, const QString& section, const CoordKeys& keys, QString* error = nullptr);

} // namespace skin
