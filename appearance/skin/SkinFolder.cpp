// SPDX-License-Identifier: GPL-3.0-or-later
// A skin's files, found without regard to case, on disk or built into the program; and the choice of skin.
#include "SkinFolder.h"

#include "SkinArt.h"
#include "core/SettingsKeys.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>

namespace skin {

namespace {

// The parts of a name inside the skin, or nothing when the name would leave it.
std::optional<QStringList> safeParts(const QString& fileName) {
    // Turning "\" into "/" lets a name like "Sounds\Click.wav" split the same way as
    // "Sounds/Click.wav"; blanks around the name are dropped first.
    QString name = fileName.trimmed();
    name.replace(u'\\', u'/');
    // A leading slash or a drive prefix ("C:...", a colon as second character) marks an absolute
    // name, which would not stay inside the skin.
    if (name.isEmpty() || name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return std::nullopt;
    // Empty parts are skipped, so "a//b" and "a/" give ["a","b"] and ["a"].
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    // Only whole "." or ".." parts are refused: "..x" passes, but "a/../a.bmp" is refused although
    // it would stay inside.
    for (const QString& part : parts) {
        if (part == u"." || part == u"..")
            return std::nullopt;
    }
    return parts;
}

// Returns the full path of the entry named `entry` among entries of `kind` (hidden and system ones
// included), or an empty string; a folder that does not exist lists nothing, so the lookup finds
// nothing.
QString findInFolder(const QString& folder, const QString& entry, QDir::Filters kind) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An exact match is preferred over another spelling, should a folder hold both.
    if (names.contains(entry))
        return dir.filePath(entry);
    // Among several spellings that differ only in case, the first in listing order wins.
    for (const QString& candidate : names) {
        if (candidate.compare(entry, Qt::CaseInsensitive) == 0)
            return dir.filePath(candidate);
    }
    return {};
}

// Canonical paths resolve links, so a file reached through a link pointing out of the skin fails.
// A missing folder gives an empty canonical path and false. The added "/" keeps "/skins/Ember2/x"
// from counting as inside "/skins/Ember".
bool isInside(const QString& path, const QString& folder) {
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonical.startsWith(canonicalFolder + u'/');
}

// The user's copy of an installed skin's "coord.ini": in a folder of the skin's name (any case) in the
// user's layer, whether or not it exists yet.
QString userCoordPath(const QString& userLayer, const QString& skinName) {
    // With no such folder yet, the path uses `skinName` as spelled; otherwise the folder's own
    // spelling, and an existing "coord.ini" in any case, are reused.
    QString folder = findInFolder(userLayer, skinName, QDir::Dirs);
    if (folder.isEmpty())
        return QDir(userLayer).filePath(skinName + u'/' + coord::FileName);
    const QString existing = findInFolder(folder, coord::FileName, QDir::Files);
    return existing.isEmpty() ? QDir(folder).filePath(coord::FileName) : existing;
}

// Only a single folder name is accepted ("sub/Ember" and ".." are refused); the folder is found in
// any case and must hold a readable window picture.
std::optional<SkinFolder> openLoadable(const QString& skinsFolder, const QString& name) {
    const auto parts = safeParts(name);
    if (!parts || parts->size() != 1)
        return std::nullopt;
    const QString path = findInFolder(skinsFolder, parts->constFirst(), QDir::Dirs);
    if (path.isEmpty())
        return std::nullopt;
    SkinFolder folder = SkinFolder::FromDirectory(path);
    if (!IsLoadable(folder))
        return std::nullopt;
    return folder;
}

// Layers are tried in order, and the first loadable folder wins.
std::optional<SkinFolder> openInLayers(const QStringList& layers, const QString& name) {
    for (qsizetype i = 0; i < layers.size(); ++i) {
        std::optional<SkinFolder> folder = openLoadable(layers.at(i), name);
        if (!folder)
            continue;
        // Only a skin found past the user's layer gets a user copy path. Name() is the folder's
        // spelling on disk, so asking for "ember" found as "Ember" gives "<user
        // layer>/Ember/coord.ini", unless the user layer already has a folder of that name in some
        // case.
        if (i > 0)
            folder->SetUserCoordPath(userCoordPath(layers.first(), folder->Name()));
        return folder;
    }
    return std::nullopt;
}

} // namespace

SkinFolder SkinFolder::FromDirectory(const QString& path) {
    SkinFolder folder;
    // cleanPath drops a trailing "/", so "/s/Ember/" gives FPath "/s/Ember" and FName "Ember".
    folder.FPath = QDir::cleanPath(path);
    folder.FName = QFileInfo(folder.FPath).fileName();
    return folder;
}

SkinFolder SkinFolder::FromMemory(const QString& name, const QMap<QString, QByteArray>& files) {
    auto lowered = std::make_shared<QMap<QString, QByteArray>>();
    // Keys are stored lower-cased so lookups in any case match. Two names differing only in case
    // collide, and the one later in the map's order overwrites the other.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lowered->insert(it.key().toLower(), it.value());
    SkinFolder folder;
    folder.FName = name;
    // The map is shared and const, so copies of the folder share one set of files.
    folder.FMemory = std::move(lowered);
    return folder;
}

// Each part but the last is resolved as a folder and the last as a file, each in any case.
// "Sounds\CLICK.wav" can give "<FPath>/sounds/Click.wav". A skin in memory has no FPath and gets
// an empty string.
QString SkinFolder::FilePath(const QString& fileName) const {
    const auto parts = safeParts(fileName);
    if (!parts || FPath.isEmpty())
        return {};
    QString current = FPath;
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const bool last = i == parts->size() - 1;
        current = findInFolder(current, parts->at(i), last ? QDir::Files : QDir::Dirs);
        if (current.isEmpty())
            return {};
    }
    // The lookup walks real entries, but a link among them could still lead outside, which the
    // canonical check refuses.
    return isInside(current, FPath) ? current : QString();
}

bool SkinFolder::Exists(const QString& fileName) const {
    if (FMemory) {
        const auto parts = safeParts(fileName);
        // The parts are joined with "/" and lower-cased like the stored keys, so "A\b.BMP" and
        // "a/b.bmp" find the same file.
        return parts && FMemory->contains(parts->join(u'/').toLower());
    }
    return !FilePath(fileName).isEmpty();
}

QByteArray SkinFolder::Bytes(const QString& fileName) const {
    if (FMemory) {
        const auto parts = safeParts(fileName);
        // An absent file and an empty file both give an empty array.
        return parts ? FMemory->value(parts->join(u'/').toLower()) : QByteArray();
    }
    const QString path = FilePath(fileName);
    if (path.isEmpty())
        return {};
    QFile file(path);
    // A file that cannot be opened reads as empty, like an absent one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage SkinFolder::Picture(const QString& fileName) const {
    const QByteArray bytes = Bytes(fileName);
    // fromData tells the format from the bytes; undecodable data gives a null image.
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
}

QByteArray SkinFolder::CoordText() const {
    // The user's copy is read only once it exists and opens; until then the skin's own file is
    // read.
    if (!FUserCoord.isEmpty()) {
        QFile copy(FUserCoord);
        if (copy.open(QIODevice::ReadOnly))
            return copy.readAll();
    }
    return Bytes(coord::FileName);
}

CoordIni SkinFolder::Coord() const {
    return CoordIni::FromText(CoordText());
}

QString SkinFolder::CoordFilePath() const {
    if (!FUserCoord.isEmpty())
        return FUserCoord;
    // A skin in memory with no user copy path has nowhere to write, which StoreCoordKeys reports.
    if (FPath.isEmpty())
        return {};
    const QString existing = FilePath(coord::FileName);
    // When the skin has no "coord.ini", the path of a new one with the standard spelling is given.
    return existing.isEmpty() ? QDir(FPath).filePath(coord::FileName) : existing;
}

bool IsLoadable(const SkinFolder& folder) {
    return !folder.Picture(kWindowPicture).isNull();
}

QStringList SkinLayers(const QString& appDir) {
    return platform::DataFolderLayers(appDir, QStringLiteral("Skins"));
}

OpenedSkin OpenSkin(const QString& skinsFolder, const QString& name) {
    return OpenSkin(QStringList{skinsFolder}, name);
}

OpenedSkin OpenSkin(const QStringList& layers, const QString& name) {
    const QString trimmed = name.trimmed();
    // The requested name is tried in every layer before any fallback.
    if (auto folder = openInLayers(layers, trimmed))
        return {*folder, {}};
    // The first default of the settings' skin key is the value stored before any skin is chosen.
    const std::string_view unchosenName = core::keys::Skin.defaults[0];
    const QLatin1String unchosen(unchosenName.data(), qsizetype(unchosenName.size()));
    // The default skin is built in: asking for it by name is no fault even when its folder is missing, and
    // neither is the settings' own default (no skin chosen yet), which every new user has.
    const bool askedForDefault =
        trimmed.compare(kDefaultSkinName, Qt::CaseInsensitive) == 0 || trimmed.isEmpty() || trimmed == unchosen;
    const QString problem =
        QStringLiteral("The skin \"%1\" could not be loaded (no readable \"%2\"); the default skin is used instead.")
            .arg(trimmed, kWindowPicture);
    // The fallback reports `problem` unless the default was what was asked for.
    if (auto folder = openInLayers(layers, kDefaultSkinName))
        return {*folder, askedForDefault ? QString() : problem};
    // No layer holds a loadable "Default" folder, so the skin built into the program is used.
    return {BuiltInSkin(kDefaultSkinName), askedForDefault ? QString() : problem};
}

SkinFolder ListedSkin(const QStringList& layers, const QString& name) {
    SkinFolder first;
    for (const QString& layer : layers) {
        // The name is joined as given, with no search in other cases.
        const QString path = QDir(layer).filePath(name);
        if (!QFileInfo(path).isDir())
            continue;
        SkinFolder folder = SkinFolder::FromDirectory(path);
        // A loadable folder in any layer wins at once. Otherwise the first folder of that name is
        // kept, loadable or not, and a default SkinFolder with an empty path means no layer had
        // one.
        if (IsLoadable(folder))
            return folder;
        if (first.Path().isEmpty())
            first = folder;
    }
    return first;
}

bool StoreCoordKeys(const SkinFolder& folder, const QString& section, const CoordKeys& keys, QString* error) {
    const QString path = folder.CoordFilePath();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("the skin is built into Mervo");
        return false;
    }
    // Without a user copy path, or once the copy exists, the file at `path` is edited in place.
    if (folder.UserCoordPath().isEmpty() || QFileInfo::exists(path))
        return WriteCoordKeys(path, section, keys, error);
    // The first change to an installed skin: the copy keeps everything else its file says.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("the folder %1 could not be made").arg(QFileInfo(path).path());
        return false;
    }
    // The new copy starts from the installed skin's own text, read through Bytes, with `keys` set
    // in it.
    return WriteCoordText(path, SetCoordKeys(folder.Bytes(coord::FileName), section, keys), error);
}

} // namespace skin
