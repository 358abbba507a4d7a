// SPDX-License-Identifier: GPL-3.0-or-later
// Start with the desktop session against temporary XDG folders: the start sequence, renaming, machine-wide moves.
#include "core/Shortcuts.h"
#include "core/ZanSmartStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

// Every test gets a fresh temporary folder from init, with the user's autostart folder under
// config and the machine's under xdg, so no entry from one row reaches the next.
class TestZanSmartStart : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString user() const { return dir->path() + QStringLiteral("/config/autostart/"); }
    QString machine() const { return dir->path() + QStringLiteral("/xdg/autostart/"); }
    // A folder that can't be made, as for a user without the right to write the machine's settings.
    void denyMachine() {
        // A plain file named blocker sits where the first machine config folder's parent would be,
        // so no folder can be made under it; that path is listed first in XDG_CONFIG_DIRS.
        QFile blocker(dir->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("XDG_CONFIG_DIRS", (dir->path() + QStringLiteral("/blocker/xdg:/etc/xdg")).toUtf8());
    }
    // Every file gets the same content; the tests tell entries apart only by file name and folder.
    static void put(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DesktopEntryText(QStringLiteral("Mervo"), QStringLiteral("/opt/mervo/mervo"), QString()).toUtf8());
    }
    // Lists the files of both autostart folders with a "user/" or "machine/" prefix, sorted so
    // comparisons don't depend on directory order.
    QStringList present() const {
        QStringList found;
        for (const QString& folder : {user(), machine()}) {
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                found << (folder == user() ? QStringLiteral("user/") : QStringLiteral("machine/")) + name;
        }
        found.sort();
        return found;
    }

private slots:
    // Runs before each test: the variables point both autostart folders into the new temporary
    // folder, and ArmFirstWrite resets what is tied to a run's first write, as at a program start.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", (dir->path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir->path() + QStringLiteral("/xdg")).toUtf8());
        TZanSmartStart::ArmFirstWrite();
    }

    // A freshly constructed object carries the name with "#Autostart" appended and is neither
    // global nor autostarting before stored entries are applied.
    void createdName() {
        TZanSmartStart start(QStringLiteral("Mervo"));
        QCOMPARE(start.appName(), QStringLiteral("Mervo#Autostart"));
        QVERIFY(!start.Global());
        QVERIFY(!start.autostart());
    }

    // Columns: files present before, whether the machine folder may be written, files expected
    // after ApplyStoredAutoStart, and the autostart state that results.
    void startSequence_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("machineAllowed");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("autostart");
        QTest::newRow("nothing, no machine right") << QStringList{} << false << QStringList{} << false;
        QTest::newRow("user entry survives")
            << QStringList{"user/Mervo.desktop"} << false << QStringList{"user/Mervo.desktop"} << true;
        // As root: the machine's folder is writable, but nobody chose "Global".
        QTest::newRow("user entry stays the user's")
            << QStringList{"user/Mervo.desktop"} << true << QStringList{"user/Mervo.desktop"} << true;
        QTest::newRow("machine entry survives")
            << QStringList{"machine/Mervo.desktop"} << true << QStringList{"machine/Mervo.desktop"} << true;
        // An entry under the suffixed name is renamed to the plain name and still counts as
        // autostart.
        QTest::newRow("created name is renamed")
            << QStringList{"user/Mervo#Autostart.desktop"} << false << QStringList{"user/Mervo.desktop"} << true;
        // Entries with "-next-logon" are removed from both folders at start and don't make
        // autostart true.
        QTest::newRow("next logon removed")
            << QStringList{"user/Mervo-next-logon.desktop", "machine/Mervo-next-logon.desktop"} << true << QStringList{}
            << false;
        QTest::newRow("next logon removed, no machine right")
            << QStringList{"user/Mervo-next-logon.desktop"} << false << QStringList{} << false;
    }
    void startSequence() {
        QFETCH(QStringList, before);
        QFETCH(bool, machineAllowed);
        QFETCH(QStringList, after);
        QFETCH(bool, autostart);
        for (const QString& entry : before)
            put((entry.startsWith(u"user/") ? user() : machine()) + entry.section(u'/', 1));
        if (!machineAllowed)
            denyMachine();
        TZanSmartStart start(QStringLiteral("Mervo"));
        ApplyStoredAutoStart(start);
        // After applying, the name is the plain one, whatever the constructor gave.
        QCOMPARE(start.appName(), QStringLiteral("Mervo"));
        // Machine-wide only where a machine-wide entry says that it was chosen.
        QCOMPARE(start.Global(), after.contains(QStringLiteral("machine/Mervo.desktop")));
        QCOMPARE(present(), after);
        QCOMPARE(start.autostart(), autostart);
    }

    // Without the machine right, ticking writes the user entry, whose Exec holds the running
    // program's path in quotes; unticking removes it, and a new object then sees no autostart.
    void tickingWithoutMachineRightWritesTheUserEntry() {
        denyMachine();
        TZanSmartStart start(QStringLiteral("Mervo"));
        ApplyStoredAutoStart(start);
        start.SetAutostart(true);
        QVERIFY(start.autostart());
        QFile file(user() + QStringLiteral("Mervo.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() +
                               QStringLiteral("\"\n")),
                 qPrintable(text));
        start.SetAutostart(false);
        QVERIFY(!QFile::exists(user() + QStringLiteral("Mervo.desktop")));
        QVERIFY(!TZanSmartStart(QStringLiteral("Mervo")).autostart());
    }

    // The temporary machine folder can be written, so MachineWritable is true, yet SetAutostart
    // still writes to the user folder; only SetGlobal moves the entry.
    void tickingAsRootWritesTheUserEntryUntilGlobalIsChosen() {
        TZanSmartStart start(QStringLiteral("Mervo"));
        ApplyStoredAutoStart(start);
        QVERIFY(TZanSmartStart::MachineWritable());
        start.SetAutostart(true);
        QCOMPARE(present(), QStringList{"user/Mervo.desktop"});
        start.SetGlobal(true);
        QCOMPARE(present(), QStringList{"machine/Mervo.desktop"});
        // The choice holds at the next start.
        TZanSmartStart::ArmFirstWrite();
        TZanSmartStart next(QStringLiteral("Mervo"));
        ApplyStoredAutoStart(next);
        QVERIFY(next.Global());
        QVERIFY(next.autostart());
        QCOMPARE(present(), QStringList{"machine/Mervo.desktop"});
    }

    // Without ApplyStoredAutoStart, SetAppName gives the plain name; the autostart and next-logon
    // entries move together on each SetGlobal call and stay set.
    void entriesFollowGlobalBothWays() {
        TZanSmartStart start(QStringLiteral("Mervo"));
        start.SetAppName(QStringLiteral("Mervo"));
        start.SetAutostart(false); // the run's first write
        start.SetAutostart(true);
        start.SetStartNextLogon(true);
        QCOMPARE(present(), (QStringList{"user/Mervo-next-logon.desktop", "user/Mervo.desktop"}));
        start.SetGlobal(true);
        QCOMPARE(present(), (QStringList{"machine/Mervo-next-logon.desktop", "machine/Mervo.desktop"}));
        QVERIFY(start.autostart() && start.StartNextLogon());
        start.SetGlobal(false);
        QCOMPARE(present(), (QStringList{"user/Mervo-next-logon.desktop", "user/Mervo.desktop"}));
    }

    // A name that differs only in case is not taken, and an empty name removes the existing entry
    // and keeps later ticks from writing anything.
    void renameIgnoresCaseAndEmptyNameDoesNothing() {
        put(user() + QStringLiteral("Mervo.desktop"));
        TZanSmartStart start(QStringLiteral("Mervo"));
        start.SetAppName(QStringLiteral("Mervo"));
        start.SetAppName(QStringLiteral("MERVO"));
        QCOMPARE(start.appName(), QStringLiteral("Mervo"));
        start.SetAppName(QString());
        QCOMPARE(present(), QStringList{});
        QVERIFY(!start.autostart());
        start.SetAutostart(true);
        QCOMPARE(present(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestZanSmartStart)
#include "tst_zansmartstart.moc"
