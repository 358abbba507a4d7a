// Where Mervo keeps its settings and looks up its data folders.
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
QString withSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}
} // namespace

QString ResolveAppDir() {
    const QString home = qEnvironmentVariable("MERVO_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return withSlash(QDir(home).absolutePath());
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return withSlash(exeDir);
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mervo");
    QDir().mkpath(config);
    return withSlash(config);
}

QString DataFolder(const QString& appDir, const QString& name) {
    const QString local = appDir + name;
    if (QFileInfo(local).isDir())
        return withSlash(local);
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/mervo/") + name;
    if (QFileInfo(installed).isDir())
        return withSlash(QDir(installed).absolutePath());
    return withSlash(local);
}

} // namespace platform
