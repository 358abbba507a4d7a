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

class TestFtpScripted : public QObject {
    Q_OBJECT
    QTemporaryDir local;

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
    static QString failure(const std::function<void()>& step) {
        try {
            step();
        } catch (const EFtpError& error) {
            return error.Message;
        }
        return {};
    }

private slots:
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
                 QStringLiteral("Error getting /cut.bin from %1/cut.bin").arg(local.path()));
        QCOMPARE(readFile(local.filePath(QStringLiteral("cut.bin"))), QByteArray("the old content"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.bin"});
        QFile::remove(local.filePath(QStringLiteral("cut.bin")));
    }
};

QTEST_GUILESS_MAIN(TestFtpScripted)
#include "tst_ftpscripted.moc"
