// SPDX-License-Identifier: GPL-3.0-or-later
// Where Mervo keeps its settings and looks up its data folders.
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
// Adds the slash only when it is missing, so callers can append a name straight to the result.
QString withSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// This path is relative to the executable's folder, so an installed <prefix>/bin finds
// <prefix>/share/mervo beside it.
QString besideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/mervo");
}
} // namespace

// Both tests must hold: the folder is named exactly "bin", and ../share/mervo exists as a folder.
// A writable build tree without that sibling is therefore not taken as installed.
bool IsInstalledLayout(const QString& exeDir) {
    const QDir dir(exeDir);
    return dir.dirName() == QStringLiteral("bin") && QFileInfo(dir.filePath(QStringLiteral("../share/mervo"))).isDir();
}

// MERVO_HOME wins whenever it is non-empty, whether or not it is writable. It is made absolute
// against the current directory.
QString ChooseAppDir(const QString& exeDir, const QString& mervoHome, const QString& configHome) {
    if (!mervoHome.isEmpty())
        return withSlash(QDir(mervoHome).absolutePath());
    // For example, /usr/bin with /usr/share/mervo present falls through to the configuration
    // folder even when it is writable.
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable() && !IsInstalledLayout(exeDir))
        return withSlash(exeDir);
    return withSlash(configHome + QStringLiteral("/mervo"));
}

QString ResolveAppDir() {
    const QString dir = ChooseAppDir(QCoreApplication::applicationDirPath(), qEnvironmentVariable("MERVO_HOME"),
                                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // ChooseAppDir creates nothing, so the chosen folder is created only here.
    QDir().mkpath(dir);
    return dir;
}

// The AppDir candidate is returned as given, while an installed one is made absolute. When none
// exists, the AppDir path is still returned, for the caller to create or to find empty.
QString FindDataFolder(const QString& appDir, const QString& name, const QStringList& dataDirs) {
    const QString local = appDir + name;
    if (QFileInfo(local).isDir())
        return withSlash(local);
    for (const QString& dataDir : dataDirs) {
        const QString candidate = withSlash(dataDir) + name;
        if (QFileInfo(candidate).isDir())
            return withSlash(QDir(candidate).absolutePath());
    }
    return withSlash(local);
}

QString DataFolder(const QString& appDir, const QString& name) {
    return FindDataFolder(appDir, name, {besideProgram()});
}

QStringList FindDataFolderLayers(const QString& appDir, const QString& name, const QStringList& dataDirs) {
    const QString local = withSlash(appDir + name);
    QStringList layers{local};
    // A portable copy runs with its data in AppDir itself: that folder is one layer, however it is reached.
    QStringList seen{QFileInfo(local).canonicalFilePath()};
    for (const QString& dataDir : dataDirs) {
        const QFileInfo candidate(withSlash(dataDir) + name);
        const QString canonical = candidate.canonicalFilePath();
        // A missing candidate is skipped, and so is one whose canonical path matches a layer
        // already listed, as when AppDir's folder is itself the installed one.
        if (!candidate.isDir() || seen.contains(canonical))
            continue;
        seen.append(canonical);
        layers.append(withSlash(QDir(candidate.filePath()).absolutePath()));
    }
    return layers;
}

QStringList DataFolderLayers(const QString& appDir, const QString& name) {
    return FindDataFolderLayers(appDir, name, {besideProgram()});
}

} // namespace platform
