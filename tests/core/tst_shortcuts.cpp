// SPDX-License-Identifier: GPL-3.0-or-later
// "Install link": desktop entries written into the folder of each choice, with a safely quoted program path.
#include "core/Shortcuts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace core;

// The temporary folder becomes HOME and the base of both XDG config and data folders, so every
// link is written under it and removed with it when the test object is destroyed.
class TestShortcuts : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs once before any row; the expected paths in linkPerFolder_data are relative to this
    // folder, so they hold only while these variables point into it.
    void initTestCase() {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    }

    // Each row pairs a folder choice with the path, relative to the temporary folder, where the
    // entry is expected; both menu choices share one applications folder, so their rows write the
    // same file.
    void linkPerFolder_data() {
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Desktop") << int(TLinkFolder::Desktop) << "Desktop/Mervo.desktop";
        QTest::newRow("My Documents") << int(TLinkFolder::MyDocuments) << "Documents/Mervo.desktop";
        QTest::newRow("System Menu") << int(TLinkFolder::SystemMenu) << "data/applications/Mervo.desktop";
        QTest::newRow("Programs Menu") << int(TLinkFolder::ProgramsMenu) << "data/applications/Mervo.desktop";
        QTest::newRow("Startup") << int(TLinkFolder::Startup) << "config/autostart/Mervo.desktop";
    }
    void linkPerFolder() {
        QFETCH(int, folder);
        QFETCH(QString, expected);
        const QString path = dir.filePath(expected);
        // Removing the file first means the content checks read this row's write, not one left by
        // an earlier row with the same path.
        QFile::remove(path);
        QString created;
        QString error;
        // The last argument receives the full path written; the error text is not checked when the
        // call succeeds.
        QVERIFY(CreateLink(static_cast<TLinkFolder>(folder), QStringLiteral("Mervo"), QStringLiteral("/opt/m/mervo"),
                           QStringLiteral("/opt/m/"), &error, &created));
        QCOMPARE(created, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
        QVERIFY(text.contains(QStringLiteral("\nName=Mervo\n")));
        // In Exec the program path is wrapped in double quotes, while Path carries the working
        // folder unquoted.
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/opt/m/mervo\"\n")));
        QVERIFY(text.contains(QStringLiteral("\nPath=/opt/m/\n")));
        // Only the owner's execute bit is required; no other permission bit is checked.
        QVERIFY(QFile::permissions(path) & QFile::ExeOwner);
    }

    void unwritableFolderIsReported() {
        // A plain file is put where the config base is expected, so the autostart folder under it
        // can't be made; CreateLink must then return false and fill in the error text.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
        QString error;
        QVERIFY(!CreateLink(TLinkFolder::Startup, QStringLiteral("Mervo"), QStringLiteral("/x"), QString(), &error));
        QVERIFY(!error.isEmpty());
        // The config base is set back because later tests run in the same process and rely on the
        // value from initTestCase.
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    }

    // What the launcher's unquoting gives back must be the path itself; a shell run proves that no
    // character of the path is taken as a command, a variable or a field code.
    void execArgumentRoundTrip_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/usr/bin/mervo";
        QTest::newRow("blank") << "/home/a b/mervo";
        QTest::newRow("quote and dollar") << "/tmp/x\"$(touch pwned)`id`/mervo";
        QTest::newRow("backslash and percent") << "/tmp/a\\b%f/mervo";
    }
    void execArgumentRoundTrip() {
        QFETCH(QString, path);
        // ExecArgument must give a double-quoted value with no lone percent sign that /bin/sh,
        // once "%%" is collapsed, reads back as exactly the path.
        QString value = ExecArgument(path);
        QVERIFY(value.startsWith(u'"') && value.endsWith(u'"'));
        // Field codes: "%%" stands for "%"; what remains is a double-quoted argument with \" \` \$ \\.
        QVERIFY(!value.contains(QRegularExpression(QStringLiteral("(^|[^%])%[^%]"))));
        value.replace(QStringLiteral("%%"), QStringLiteral("%"));
        QProcess sh;
        // The value is appended to the command line with no extra quoting, so any character left
        // outside the quotes would change printf's output or run as a command.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + value});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), path);
        // The file is looked for in the current working folder, where the command in the "quote
        // and dollar" row would have created it.
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    }

    // DesktopEntryText escapes the Exec value once more: the path's one backslash is two inside
    // the quoted argument and four in the file, so "/a\b" appears as "/a\\\\b".
    void valueEscapesBackslashesOnceMore() {
        const QString text = DesktopEntryText(QStringLiteral("Mervo"), QStringLiteral("/a\\b"), QString());
        QVERIFY(text.contains(QStringLiteral("\nExec=\"/a\\\\\\\\b\"\n")));
    }
};

QTEST_GUILESS_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
