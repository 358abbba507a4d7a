// SPDX-License-Identifier: GPL-3.0-or-later
// "Run Mails program": the desktop's default mail program, a desktop entry's Exec line, or a command line.
#include "platform/DesktopLaunch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestDesktopLaunch : public QObject {
    Q_OBJECT
private slots:
    // The rows follow desktop-entry Exec rules: field codes are removed, "%%" becomes "%", double
    // quotes group words, and backslash escapes work inside quotes. No shell expansion is done.
    void splitExecLine_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "thunderbird -compose" << QStringList{"thunderbird", "-compose"};
        QTest::newRow("field codes dropped") << "evolution %U" << QStringList{"evolution"};
        QTest::newRow("every field code") << "mail %f %F %u %U %i %c %k" << QStringList{"mail"};
        // Only the field code is removed from the word; the "--file=" before it survives as an
        // argument.
        QTest::newRow("code inside a word") << "mail --file=%f" << QStringList{"mail", "--file="};
        QTest::newRow("percent kept") << "mail 100%%" << QStringList{"mail", "100%"};
        QTest::newRow("quoted blanks") << "\"/opt/My Mail/mail\" --new" << QStringList{"/opt/My Mail/mail", "--new"};
        // Backslash-quote inside a quoted word yields a literal quote, so the second word is say
        // "hi".
        QTest::newRow("escaped quote") << "sh \"say \\\"hi\\\"\"" << QStringList{"sh", "say \"hi\""};
        // No shell: what a shell would expand stays literal.
        QTest::newRow("no shell") << "mail $HOME;rm -rf ~ `x`" << QStringList{"mail", "$HOME;rm", "-rf", "~", "`x`"};
        // The value-level "\s" escape is decoded to a blank before splitting, so it separates two
        // words.
        QTest::newRow("value escape") << "mail\\s--new" << QStringList{"mail", "--new"};
        QTest::newRow("extra blanks") << "  mail   -x  " << QStringList{"mail", "-x"};
        // An unclosed quote rejects the whole line and yields an empty list, not the words read so
        // far.
        QTest::newRow("open quote") << "mail \"broken" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitExecLine() {
        QFETCH(QString, exec);
        QFETCH(QStringList, words);
        QCOMPARE(SplitExecLine(exec), words);
    }

    // Both a blank setting and the literal default text mean "use the desktop's mail program".
    // That choice is signalled by a mailto: URL, with no program and no problem.
    void defaultMailClient_data() {
        QTest::addColumn<QString>("custom");
        QTest::newRow("blank") << "  ";
        QTest::newRow("the setup's default") << "Mail client";
    }
    void defaultMailClient() {
        QFETCH(QString, custom);
        const LaunchCommand command = MailProgramCommand(custom);
        QCOMPARE(command.Url, QUrl(QStringLiteral("mailto:")));
        QVERIFY(command.Program.isEmpty());
        QVERIFY(command.Problem.isEmpty());
    }

    // Only Exec in the [Desktop Entry] group counts. An action group's Exec and a key that merely
    // begins with "Exec" are both ignored, and blanks around "=" are allowed.
    void desktopEntry_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("problem");
        QTest::newRow("exec line") << QByteArray("[Desktop Entry]\nName=Mail\nExec=mailer --compose %U\n") << "mailer"
                                   << QStringList{"--compose"} << false;
        QTest::newRow("exec of an action is not the entry's")
            << QByteArray("[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nExecutable=x\nExec = right -n\n")
            << "right" << QStringList{"-n"} << false;
        // With no Exec line the program stays empty and Problem carries a message instead.
        QTest::newRow("no exec line") << QByteArray("[Desktop Entry]\nName=Mail\n") << "" << QStringList{} << true;
    }
    void desktopEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, problem);
        // The entry is written to a real .desktop file, and its path is passed as the custom
        // setting, just as a user would enter it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mailer.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry);
        file.close();
        const LaunchCommand command = MailProgramCommand(path);
        QCOMPARE(command.Program, program);
        QCOMPARE(command.Arguments, arguments);
        QCOMPARE(!command.Problem.isEmpty(), problem);
        // A desktop entry produces a program to run, never a URL.
        QVERIFY(command.Url.isEmpty());
    }

    // Blanks around the command are trimmed, and "~" reaches the program literally, because no
    // shell is involved.
    void commandLine() {
        const LaunchCommand command = MailProgramCommand(QStringLiteral(" /usr/bin/mutt -F ~/.muttrc "));
        QCOMPARE(command.Program, QStringLiteral("/usr/bin/mutt"));
        QCOMPARE(command.Arguments, (QStringList{"-F", "~/.muttrc"}));
        QVERIFY(command.Url.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDesktopLaunch)
#include "tst_desktoplaunch.moc"
