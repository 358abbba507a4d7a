// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the skins shipped with Mervo into the folder named on the command line.
#include "appearance/skin/SkinArt.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: mervo-skingen SKINS-FOLDER\n");
        return 2;
    }
    for (const QString& name : skin::BuiltInSkinNames()) {
        const QString folder = QDir(args.at(1)).filePath(name);
        if (!skin::WriteSkin(name, folder)) {
            std::fprintf(stderr, "mervo-skingen: could not write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
