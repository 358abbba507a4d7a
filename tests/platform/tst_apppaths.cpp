// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings folder and the data folders are found: portable folders, the build tree, an installed
// program under a prefix it can write to (root, a user's own prefix); data folders in their order.
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {
// Each path is created relative to root and mkpath also makes any missing parent folders. A failed
// QVERIFY inside this helper returns only from the helper, but the failure is still recorded
// against the running test.
void makeDirs(const QString& root, const QStringList& dirs) {
    for (const QString& dir : dirs)
        QVERIFY(QDir(root).mkpath(dir));
}
} // namespace

class TestAppPaths : public QObject {
    Q_OBJECT

private slots:
    // Each row lays out folders under a temporary root whose real path is known only when the test
    // runs. "<root>" and "<config>" are therefore placeholders that settingsFolder substitutes
    // before calling and comparing.
    void settingsFolder_data() {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<QString>("mervoHome");
        QTest::addColumn<QString>("expected");
        // The folder list is written as one space-separated string and split here, so "usr/bin
        // usr/share/mervo" becomes two folders to create.
        const auto row = [](const char* name, const QString& dirs, const QString& exeDir, const QString& home,
                            const QString& expected) {
            QTest::newRow(name) << dirs.split(u' ') << exeDir << home << expected;
        };
        // A bin folder with share/mervo beside it under the same prefix: the layout
        // installedLayout shows IsInstalledLayout accepts.
        const QString installed = QStringLiteral("usr/bin usr/share/mervo");
        // The home folder is chosen even though the layout is installed, and the result gains a
        // trailing slash that the input lacks.
        row("MERVO_HOME wins", installed, QStringLiteral("usr/bin"), QStringLiteral("<root>/home"),
            QStringLiteral("<root>/home/"));
        // share/mervo sits beside build/app here, but build/app is not a bin folder, so the
        // program's own folder is expected.
        row("build tree is portable", QStringLiteral("build/app build/share/mervo"), QStringLiteral("build/app"), {},
            QStringLiteral("<root>/build/app/"));
        row("portable folder without data", QStringLiteral("portable"), QStringLiteral("portable"), {},
            QStringLiteral("<root>/portable/"));
        // The config folder is never created by makeDirs, so the expected "<config>/mervo/" is
        // only a path and does not need to exist.
        row("installed, writable prefix", installed, QStringLiteral("usr/bin"), {}, QStringLiteral("<config>/mervo/"));
        // Being named bin is not enough: with no share/mervo beside it, the folder counts as
        // portable.
        row("a bin folder with no data beside it is portable", QStringLiteral("tools/bin"), QStringLiteral("tools/bin"),
            {}, QStringLiteral("<root>/tools/bin/"));
    }
    // ChooseAppDir receives the program folder, the home override (a null string for rows without
    // one) and the config folder, and its answer must match exactly, trailing slash included.
    void settingsFolder() {
        QFETCH(QStringList, dirs);
        QFETCH(QString, exeDir);
        QFETCH(QString, mervoHome);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        makeDirs(root.path(), dirs);
        const QString exe = root.filePath(exeDir);
        const QString config = root.filePath(QStringLiteral("config"));
        // An empty column stays a null QString rather than becoming the root path.
        const QString home =
            mervoHome.isEmpty() ? QString() : QString(mervoHome).replace(QStringLiteral("<root>"), root.path());
        const QString chosen = ChooseAppDir(exe, home, config);
        QCOMPARE(chosen, QString(expected)
                             .replace(QStringLiteral("<root>"), root.path())
                             .replace(QStringLiteral("<config>"), config));
    }

    // The first existing candidate wins, in this order: the settings folder, then each data folder
    // in list order. When none exists, the settings folder's own subfolder is returned anyway.
    void dataFolders_data() {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("settings folder first")
            << QStringList{QStringLiteral("home/Skins"), QStringLiteral("prefix/share/mervo/Skins")}
            << QStringLiteral("home/Skins/");
        QTest::newRow("beside the program")
            << QStringList{QStringLiteral("home"), QStringLiteral("prefix/share/mervo/Skins"),
                           QStringLiteral("system/mervo/Skins")}
            << QStringLiteral("prefix/share/mervo/Skins/");
        QTest::newRow("a later data folder")
            << QStringList{QStringLiteral("home"), QStringLiteral("system/mervo/Skins")}
            << QStringLiteral("system/mervo/Skins/");
        QTest::newRow("nowhere: the settings folder's")
            << QStringList{QStringLiteral("home")} << QStringLiteral("home/Skins/");
    }
    void dataFolders() {
        QFETCH(QStringList, dirs);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        makeDirs(root.path(), dirs);
        // The program's own folder: the installed data folder is reached through it.
        makeDirs(root.path(), {QStringLiteral("prefix/bin")});
        // The first data folder is reached through prefix/bin/.., yet the expected results contain
        // no "..". FindDataFolder must therefore return the path in resolved form for the
        // comparison to hold.
        const QStringList dataDirs{root.filePath(QStringLiteral("prefix/bin/../share/mervo")),
                                   root.filePath(QStringLiteral("system/mervo"))};
        // The settings folder is passed with a trailing slash, and every expected answer also ends
        // in one.
        QCOMPARE(FindDataFolder(root.filePath(QStringLiteral("home/")), QStringLiteral("Skins"), dataDirs),
                 root.filePath(expected));
    }

    // Merged layers: the user's folder always first, then every installed one that exists, each once.
    void dataFolderLayers_data() {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("user's over the installed one")
            << QStringList{QStringLiteral("home/Skins"), QStringLiteral("prefix/share/mervo/Skins")}
            << QStringList{QStringLiteral("home/Skins/"), QStringLiteral("prefix/share/mervo/Skins/")};
        // The user's folder is listed first even though home/Skins was never created, followed by
        // both installed folders that do exist.
        QTest::newRow("user's named while missing")
            << QStringList{QStringLiteral("home"), QStringLiteral("prefix/share/mervo/Skins"),
                           QStringLiteral("system/mervo/Skins")}
            << QStringList{QStringLiteral("home/Skins/"), QStringLiteral("prefix/share/mervo/Skins/"),
                           QStringLiteral("system/mervo/Skins/")};
        QTest::newRow("nothing installed")
            << QStringList{QStringLiteral("home/Skins")} << QStringList{QStringLiteral("home/Skins/")};
        // Here the settings folder is prefix/share/mervo/ itself, so its Skins and the installed
        // Skins are one folder, and it must appear only once.
        QTest::newRow("portable: the program's folder is the settings folder")
            << QStringList{QStringLiteral("prefix/share/mervo/Skins")}
            << QStringList{QStringLiteral("prefix/share/mervo/Skins/")};
    }
    void dataFolderLayers() {
        QFETCH(QStringList, dirs);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        makeDirs(root.path(), dirs);
        makeDirs(root.path(), {QStringLiteral("prefix/bin")});
        // Only the last row has no "home" folder, and that absence is what marks it as portable.
        const bool portable = !dirs.first().startsWith(u"home");
        const QString appDir =
            root.filePath(portable ? QStringLiteral("prefix/share/mervo/") : QStringLiteral("home/"));
        const QStringList dataDirs{root.filePath(QStringLiteral("prefix/bin/../share/mervo")),
                                   root.filePath(QStringLiteral("system/mervo"))};
        QStringList wanted;
        // The expected layers are relative in the table and are made absolute here so they match
        // the function's output.
        for (const QString& layer : expected)
            wanted.append(root.filePath(layer));
        QCOMPARE(FindDataFolderLayers(appDir, QStringLiteral("Skins"), dataDirs), wanted);
    }

    // usr/bin has share/mervo under its parent and is accepted. opt/bin has none and is refused.
    // usr/share is refused even though its parent holds share/mervo, so the folder's own place
    // matters as well as what lies beside it.
    void installedLayout() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        makeDirs(root.path(),
                 {QStringLiteral("usr/bin"), QStringLiteral("usr/share/mervo"), QStringLiteral("opt/bin")});
        QVERIFY(IsInstalledLayout(root.filePath(QStringLiteral("usr/bin"))));
        QVERIFY(!IsInstalledLayout(root.filePath(QStringLiteral("opt/bin"))));
        QVERIFY(!IsInstalledLayout(root.filePath(QStringLiteral("usr/share"))));
    }
};

// A QCoreApplication is enough here because these path checks need no widgets.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
