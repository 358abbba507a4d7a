// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmark file "ZanFTP.bkm" and the port rule of the FTP client window: tables of lines, endings and ports.
#include "TestSupport.h"
#include "utilities/FtpBookmarks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace utilities;
using testsupport::readFile;
using testsupport::writeFile;

// What the owner, the group and others may do with a file (read, write, run).
constexpr QFile::Permissions AnyoneBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                          QFile::ExeOther;

// Checks the pure helpers behind the bookmark file: parsing a line into five fields, writing
// fields back, refusing bars and breaks, loading and saving the file, and the connection port
// rule. No window is opened.
class TestFtpBookmarks : public QObject {
    Q_OBJECT

private slots:
    void linesReadIntoFields_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // Fields come back in the order name, host, user, password, port, matching the list built
        // from the site.
        QTest::newRow("five fields") << "Home|ftp.example.org|ann|secret|2121"
                                     << QStringList{"Home", "ftp.example.org", "ann", "secret", "2121"};
        QTest::newRow("blanks come back as blanks") << "home| | | |21" << QStringList{"home", " ", " ", " ", "21"};
        // With seven fields, the first four are kept and the port is taken from the text after the
        // last bar, so e and f are dropped.
        QTest::newRow("extra fields: the first four and the text after the last bar")
            << "a|b|c|d|e|f|g" << QStringList{"a", "b", "c", "d", "g"};
        // With fewer than five fields the missing ones are empty. A single bar splits the line
        // into the name and the port, not the name and the host.
        QTest::newRow("no bar: a site named by the whole line")
            << "just a name" << QStringList{"just a name", "", "", "", ""};
        QTest::newRow("one bar: name and port") << "x|2121" << QStringList{"x", "", "", "", "2121"};
        QTest::newRow("empty port") << "a|b|c|d|" << QStringList{"a", "b", "c", "d", ""};
    }
    void linesReadIntoFields() {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        const TFtpSite site = ParseSiteLine(line);
        QCOMPARE(QStringList({site.Name, site.Host, site.User, site.Password, site.Port}), fields);
    }

    void fieldsWrittenAsALine_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("line");
        // An empty or blank-only field is written as a single space. An empty or blank port
        // becomes 21, so the line always has five parts.
        QTest::newRow("all empty but the name") << QStringList{"home", "", "", "", ""} << "home| | | |21";
        QTest::newRow("blanks only") << QStringList{"home", "   ", " ", "", "  "} << "home| | | |21";
        // Letters in the port are replaced by 21, but a port of signs only is kept as typed. The
        // connection rule below refuses that same "+-".
        QTest::newRow("letters in the port") << QStringList{"s", "h", "u", "p", "abc"} << "s|h|u|p|21";
        QTest::newRow("as typed, not trimmed")
            << QStringList{" name ", " host", "user ", "pass word", " 2121"} << " name | host|user |pass word| 2121";
        QTest::newRow("signs count as a number") << QStringList{"s", "h", "u", "p", "+-"} << "s|h|u|p|+-";
    }
    void fieldsWrittenAsALine() {
        QFETCH(QStringList, typed);
        // QTEST compares against the "line" column of the current row.
        QTEST(SiteLine({typed[0], typed[1], typed[2], typed[3], typed[4]}), "line");
    }

    void barsAndLineBreaksAreRefused_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("bar in the name") << 0 << "a|b";
        QTest::newRow("CR in the host") << 1 << "host\r";
        QTest::newRow("LF in the password") << 3 << "pa\nss";
        QTest::newRow("bar in the port") << 4 << "21|";
    }
    void barsAndLineBreaksAreRefused() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QStringList typed{"name", "host", "user", "pass", "21"};
        // The untouched fields must pass first, so the refusal below can come only from the one
        // field changed.
        QVERIFY(SiteFieldProblem({typed[0], typed[1], typed[2], typed[3], typed[4]}).isEmpty());
        typed[field] = text;
        // The message is the same whichever field holds the bar or the break.
        QCOMPARE(SiteFieldProblem({typed[0], typed[1], typed[2], typed[3], typed[4]}),
                 QStringLiteral("A site field cannot hold \"|\" or a line break.\nPlease retry..."));
    }

    void anyLineEndIsRead_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("CR LF") << QByteArray("a|h|u|p|21\r\nb|h|u|p|22\r\n");
        QTest::newRow("LF") << QByteArray("a|h|u|p|21\nb|h|u|p|22\n");
        QTest::newRow("CR") << QByteArray("a|h|u|p|21\rb|h|u|p|22\r");
        // A lone CR ends a line, and a last line with no ending is still read.
        QTest::newRow("mixed, no end after the last") << QByteArray("a|h|u|p|21\rb|h|u|p|22");
    }
    void anyLineEndIsRead() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeFile(BookmarkFile(dir.path() + u'/'), content);
        QCOMPARE(LoadBookmarks(BookmarkFile(dir.path() + u'/')).Lines(), QStringList({"a|h|u|p|21", "b|h|u|p|22"}));
    }

    void missingFileHasNoSites() {
        QTemporaryDir dir;
        // A missing file gives an empty record list rather than an error.
        QVERIFY(LoadBookmarks(BookmarkFile(dir.path() + u'/')).IsEmpty());
    }

    void writtenWithCrLfForTheUserAlone() {
        QTemporaryDir dir;
        const QString path = BookmarkFile(dir.path() + u'/');
        QCOMPARE(path, dir.path() + QStringLiteral("/ZanFTP.bkm"));
        writeFile(path, "old|x|y|z|21\n");
        // Other users are given read access before the save, so the check below shows that saving
        // sets owner-only permissions instead of keeping the old ones.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QString error;
        core::TRecordFile file = LoadBookmarks(path);
        file.SetLine(0, QStringLiteral("a| | | |21"));
        file.Append(QStringLiteral("b|h|u|p|2121"));
        QVERIFY(SaveBookmarks(path, file, error));
        // The lines are written with CR LF even though the old file used LF.
        QCOMPARE(readFile(path), QByteArray("a| | | |21\r\nb|h|u|p|2121\r\n"));
        QCOMPARE(QFile::permissions(path) & AnyoneBits, QFile::ReadOwner | QFile::WriteOwner);
        // Hidden files are listed too, so any temporary or backup file left beside the bookmark
        // file would show here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ZanFTP.bkm"});
    }

    void unwritableFolderKeepsTheOldFile() {
        QTemporaryDir dir;
        // The folder "missing" does not exist, so the save must fail and report why.
        const QString path = BookmarkFile(dir.path() + QStringLiteral("/missing/"));
        QString error;
        core::TRecordFile file;
        file.Append(QStringLiteral("a| | | |21"));
        QVERIFY(!SaveBookmarks(path, file, error));
        QVERIFY(!error.isEmpty());
    }

    void connectionPorts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("port");
        // Surrounding blanks are trimmed before the number is read. Letters and blank text are
        // accepted and keep the default of 21.
        QTest::newRow("21") << "21" << true << 21;
        QTest::newRow("2121 with blanks") << " 2121 " << true << 2121;
        QTest::newRow("letters keep 21") << "abc" << true << 21;
        QTest::newRow("blank keeps 21") << "" << true << 21;
        QTest::newRow("blanks keep 21") << "   " << true << 21;
        // Signs only, zero, negatives and anything above 65535 are refused.
        QTest::newRow("signs only") << "+-" << false << 21;
        QTest::newRow("beyond 65535") << "70000" << false << 21;
        QTest::newRow("zero") << "0" << false << 21;
        QTest::newRow("negative") << "-21" << false << 21;
        QTest::newRow("65535") << "65535" << true << 65535;
    }
    void connectionPorts() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        quint16 port = 0;
        QString message;
        QCOMPARE(ConnectionPort(text, port, message), accepted);
        // Even on a refusal the port comes back as 21, not the 0 it held before the call.
        QTEST(int(port), "port");
        if (!accepted)
            QCOMPARE(message, QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(text.trimmed()));
    }
};

// The helpers need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFtpBookmarks)
#include "tst_ftpbookmarks.moc"
