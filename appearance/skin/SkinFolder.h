// A skin's files, found without regard to case, on disk or built into the program; and the choice of skin.
#pragma once

#include "CoordIni.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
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
    // The skin's "coord.ini"; when it is absent every key takes its default.
    CoordIni Coord() const;
    // Where "coord.ini" is written back: the existing file in whatever case, else a new one.
    QString CoordFilePath() const;

private:
    QString FName;
    QString FPath;
    std::shared_ptr<const QMap<QString, QByteArray>> FMemory;
};

// Whether the folder holds a window picture that can be read.
bool IsLoadable(const SkinFolder& folder);

struct OpenedSkin {
    SkinFolder Folder;
    // Why the named skin was not used; empty when it was.
    QString Problem;
};

// The skin called `name` (blanks trimmed, folder name in any case) inside `skinsFolder`. A name that
// is not a single folder name, or a folder that is no loadable skin, gives the "Default" skin of
// `skinsFolder`, and when that fails too, the built-in default skin.
OpenedSkin OpenSkin(const QString& skinsFolder, const QString& name);

} // namespace skin
