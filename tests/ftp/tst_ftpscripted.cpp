// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client component against scripted servers, for what a real one will not do: a refused user name, a
// download cut short, a listing of odd lines and of names that point out of the folder.
#include "ScriptedFtpServer.h"
#include "TestSupport.h"
#include "ftp/SimpleFtp.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ftp;
using testsupport::readFile;
using testsupport::writeFile;

// Each slot starts its own scripted server, drives a TSimpleFTP against it and checks the error
// text, the server's logged commands and the local files; local is one temporary folder shared by
// all slots, so slots that write a file there remove it at the end, keeping it empty for the
// checks of later slots.
class TestFtpScripted : public QObject {
    Q_OBJECT
    QTemporaryDir local;

    // Points the client at the scripted server's port; the 5 s timeouts are shorter than the
    // server's 10 s StepMs waits.
    void setUp(TSimpleFTP& ftp, const ScriptedFtpServer& server) {
        ftp.HostName = QStringLiteral("127.0.0.1");
        ftp.Port = server.Port();
        ftp.UserName = QStringLiteral("mervo");
        ftp.Password = QStringLiteral("secret");
        ftp.LocalDir = local.path();
        ftp.ConnectTimeoutMs = 5000;
        ftp.ResponseTimeoutMs = 5000;
        // The scripted server takes data connections in passive mode only.
        ftp.Passive = true;
    }
    // Runs the step and gives the EFtpError message, or an empty string when nothing is thrown;
    // other exception types pass through.
    static QString failure(const std::function<void()>& step) {
        try {
            step();
        } catch (const EFtpError& error) {
            return error.Message;
        }
        return {};
    }

private slots:
    // USER gets 530 here; the server logs PASS as "PASS ****", so the absence of that entry shows
    // no password was sent after the refusal.
    void refusedUserName() {
        ScriptedFtpServer::Script script;
        script.UserReply = "530 No such user";
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        QCOMPARE(failure([&] { ftp.Connect(); }), QStringLiteral("Bad user name: 'mervo' connecting to 127.0.0.1"));
        QVERIFY(!ftp.Connected());
        QCOMPARE(ftp.LastResponseInfo(), QStringLiteral("530 No such user"));
        QVERIFY(!server.Commands().contains("PASS ****"));
    }

    // The password did go to the server, and nothing the component shows carries it: the error, the server's
    // last reply (which is the refusal itself, not a line the client sent) and the state texts.
    void refusedPasswordIsNeverShown() {
        ScriptedFtpServer::Script script;
        script.PassReply = "530 Login incorrect";
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        QStringList statuses;
        // Gathers every status text so that each can be checked for "secret", the password set in
        // setUp.
        ftp.OnStatus = [&statuses](const QString& text) {
            statuses.append(text);
        };
        QCOMPARE(failure([&] { ftp.Connect(); }), QStringLiteral("Bad password connecting to 127.0.0.1"));
        QVERIFY(server.Commands().contains("PASS ****"));
        QCOMPARE(ftp.LastResponseInfo(), QStringLiteral("530 Login incorrect"));
        QVERIFY(ftp.LoginResponse().isEmpty());
        QVERIFY(!statuses.isEmpty());
        for (const QString& shown : statuses)
            QVERIFY2(!shown.contains(u"secret"), qPrintable(shown));
    }

    // Of the nine lines, the total line, the line that is not a listing line, the bad month and
    // the garbage bytes are dropped; "." and the names that leave the folder are still reported,
    // giving 5, because refusing such names is left to GetFile.
    void oddListingLinesAreSkipped() {
        ScriptedFtpServer::Script script;
        script.Listing = "total 7\r\n"
                         "drwxr-xr-x   2 ftp ftp 4096 Jan 01  2024 .\r\n"
                         "-rw-r--r--   1 ftp ftp   12 Jan 01  2024 good file.txt\r\n"
                         "this is not a listing line\r\n"
                         "-rw-r--r--   1 ftp ftp    5 Xyz 01  2024 bad-month\r\n"
                         "\x01\x02\xff\xfe garbage\r\n"
                         "-rw-r--r--   1 ftp ftp    9 Jan 01  2024 ../../escape.txt\r\n"
                         "-rw-r--r--   1 ftp ftp    9 Jan 01  2024 /etc/passwd\r\n"
                         "lrwxrwxrwx   1 ftp ftp    4 Feb 02 10:00 link -> ../x\r\n";
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.Connect();
        // The server answers FEAT with 502, so the client is expected to use LIST and the Unix
        // line form.
        QVERIFY(!ftp.UsesMlsd());
        QStringList names;
        ftp.OnFindItem = [&names](const TFtpEntry& entry) {
            names << entry.Name;
        };
        int count = 0;
        QCOMPARE(failure([&] { count = ftp.ListDirectory(); }), QString());
        QCOMPARE(count, 5);
        QCOMPARE(names, QStringList({".", "good file.txt", "../../escape.txt", "/etc/passwd", "link"}));
    }

    void namesOutOfTheFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent path") << "../../escape.txt";
        QTest::newRow("absolute path") << "/etc/passwd";
        QTest::newRow("backslashes") << "..\\..\\escape.txt";
        QTest::newRow("parent") << "..";
    }
    // LocalDir moves to a fresh folder after Connect; both folders must stay empty and no RETR of
    // the name may reach the server, so the refusal comes before any request.
    void namesOutOfTheFolderAreRefused() {
        QFETCH(QString, name);
        ScriptedFtpServer::Script script;
        script.File = "written where it must not be";
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.Connect();
        QTemporaryDir inner;
        ftp.LocalDir = inner.path();
        QCOMPARE(failure([&] { ftp.GetFile(name); }),
                 QStringLiteral("Refused the remote name '%1': it is not a plain file name").arg(name));
        QVERIFY(!server.Commands().contains("RETR " + name.toUtf8()));
        QCOMPARE(QDir(inner.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir(local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // The server sends 100 * 1024 = 102400 of the 524288 bytes and then aborts both connections.
    void downloadCutShortKeepsTheOldFile() {
        ScriptedFtpServer::Script script;
        script.File = QByteArray(512 * 1024, 'n');
        script.CutAfter = 100 * 1024;
        ScriptedFtpServer server(script);
        writeFile(local.filePath(QStringLiteral("cut.bin")), "the old content");
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.Connect();
        QCOMPARE(failure([&] { ftp.GetFile(QStringLiteral("cut.bin")); }),
                 QStringLiteral("Error getting /cut.bin to %1/cut.bin: the connection was cut after 102400 bytes")
                     .arg(local.path()));
        // The old content must survive and, with hidden entries included, cut.bin must be the only
        // file, so no partial download is left behind.
        QCOMPARE(readFile(local.filePath(QStringLiteral("cut.bin"))), QByteArray("the old content"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.bin"});
        // Removed so that later slots find the shared folder empty.
        QFile::remove(local.filePath(QStringLiteral("cut.bin")));
    }

    // A folder of many short names (1.6 million, within the listing's byte bound): the listing stops at the entry
    // cap and says so, and the session goes on.
    void listingIsCutAtItsEntryCap() {
        // Each line is 33 bytes, so the listing is 52,800,000 bytes; the 60 s response timeout
        // gives time to send it.
        ScriptedFtpServer::Script script;
        const QByteArray line = "-rw-r--r-- 1 a b 1 Jan 1 2024 x\r\n";
        script.Listing = line.repeated(1600000);
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.ResponseTimeoutMs = 60000;
        ftp.Connect();
        qsizetype found = 0;
        ftp.OnFindItem = [&found](const TFtpEntry&) {
            ++found;
        };
        int count = 0;
        QCOMPARE(failure([&] { count = ftp.ListDirectory(); }), QString());
        // The client reports 200000 entries and the callback sees the same number, so listing
        // stops at that cap.
        QCOMPARE(count, 200000);
        QCOMPARE(found, 200000);
        QVERIFY(ftp.ListingCut());
        // The session goes on after a cut listing.
        ftp.MaxListingEntries = 3;
        QCOMPARE(ftp.ListDirectory(), 3);
        QVERIFY(ftp.ListingCut());
    }

    // 40 bytes at one every 250 ms is 4 bytes a second, below the 50 required over 2 seconds; the
    // whole drip would take 10 s, so the client must end the transfer first and leave the old
    // file.
    void slowDownloadIsEnded() {
        ScriptedFtpServer::Script script;
        script.File = QByteArray(40, 's');
        script.DripMs = 250;
        ScriptedFtpServer server(script);
        writeFile(local.filePath(QStringLiteral("slow.bin")), "the old content");
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.MinSpeedBytes = 50;
        ftp.MinSpeedSeconds = 2;
        ftp.Connect();
        QCOMPARE(failure([&] { ftp.GetFile(QStringLiteral("slow.bin")); }),
                 QStringLiteral("Error getting /slow.bin to %1/slow.bin: the transfer stayed below 50 bytes a second "
                                "for 2 seconds")
                     .arg(local.path()));
        QCOMPARE(readFile(local.filePath(QStringLiteral("slow.bin"))), QByteArray("the old content"));
        QFile::remove(local.filePath(QStringLiteral("slow.bin")));
    }

    // Each row is bytes sent and bytes announced by SIZE; an announced 0 with 10 bytes sent must
    // fail too.
    void sizeOtherThanAnnouncedKeepsTheOldFile_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("announced");
        QTest::newRow("more than announced") << 3000 << 1000;
        QTest::newRow("less than announced") << 1000 << 3000;
        QTest::newRow("some where none was announced") << 10 << 0;
    }
    void sizeOtherThanAnnouncedKeepsTheOldFile() {
        QFETCH(int, sent);
        QFETCH(int, announced);
        ScriptedFtpServer::Script script;
        script.File = QByteArray(sent, 'm');
        script.AnnouncedSize = announced;
        ScriptedFtpServer server(script);
        writeFile(local.filePath(QStringLiteral("f.bin")), "the old content");
        TSimpleFTP ftp;
        setUp(ftp, server);
        ftp.Connect();
        QCOMPARE(failure([&] { ftp.GetFile(QStringLiteral("f.bin")); }),
                 QStringLiteral("Error getting /f.bin to %1/f.bin: the server sent %2 bytes where it announced %3")
                     .arg(local.path())
                     .arg(sent)
                     .arg(announced));
        QCOMPARE(readFile(local.filePath(QStringLiteral("f.bin"))), QByteArray("the old content"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.bin"});
        QFile::remove(local.filePath(QStringLiteral("f.bin")));
    }

    // One greeting is a single 1 MiB line and the other is 8 MiB of "220-" continuation lines;
    // both are expected to fail with the same message.
    void repliesNoFtpServerSends_data() {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<qint64>("more");
        QTest::newRow("a line of a megabyte") << "220 " + QByteArray(1024 * 1024, 'x') << qint64(0);
        QTest::newRow("a reply that never ends") << QByteArray("220 Hello") << qint64(8 * 1024 * 1024);
    }
    void repliesNoFtpServerSends() {
        QFETCH(QByteArray, greeting);
        QFETCH(qint64, more);
        ScriptedFtpServer::Script script;
        script.Greeting = greeting;
        script.GreetingMoreBytes = more;
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        QCOMPARE(failure([&] { ftp.Connect(); }),
                 QStringLiteral("The server 127.0.0.1 does not talk FTP: the server sent a reply longer than any FTP "
                                "reply"));
        QVERIFY(!ftp.Connected());
    }

    // Active mode behind a NAT: the server never connects back. The listing fails in words that say so, and the
    // session is dropped at once, so that no goodbye waits on a connection in that state.
    void activeModeServerNeverConnectsBack() {
        ScriptedFtpServer::Script script;
        script.TakeActive = true;
        ScriptedFtpServer server(script);
        TSimpleFTP ftp;
        setUp(ftp, server);
        // With passive off the client asks for active mode, which the script accepts with 200 and
        // then never serves, and the 2 s response timeout bounds how long the client waits.
        ftp.Passive = false;
        ftp.ResponseTimeoutMs = 2000;
        int disconnected = 0;
        ftp.OnDisconnected = [&disconnected] {
            ++disconnected;
        };
        ftp.Connect();
        QCOMPARE(failure([&] { ftp.ListDirectory(); }),
                 QStringLiteral("Error listing /: the server did not connect back to this computer for the data "
                                "(active mode); passive mode may work"));
        QVERIFY(!ftp.Connected());
        // The session is already dropped by the failure, so the later Disconnect raises no second
        // event and no QUIT reaches the server.
        QCOMPARE(disconnected, 1);
        ftp.Disconnect();
        QCOMPARE(disconnected, 1);
        QVERIFY(!server.Commands().contains("QUIT"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFtpScripted)
#include "tst_ftpscripted.moc"
