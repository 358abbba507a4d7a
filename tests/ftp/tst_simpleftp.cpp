// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client component against a real FTP server (pyftpdlib on loopback): login, listing, folders, transfers
// byte for byte with their progress, failures, cancel, and FTPS with a trusted and an untrusted certificate.
#include "FtpPeer.h"
#include "TestSupport.h"
#include "ftp/SimpleFtp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace ftp;
using testsupport::readFile;
using testsupport::writeFile;

// One FTP server serves every slot; its Port and TlsPort give the plain and TLS listeners, and its
// Home is written to directly on disk to set up files.
class TestSimpleFtp : public QObject {
    Q_OBJECT
    FtpPeer peer;
    QTemporaryDir local;

    void setUp(TSimpleFTP& ftp, bool tls = false) {
        ftp.HostName = tls ? QStringLiteral("ftps://127.0.0.1") : QStringLiteral("127.0.0.1");
        ftp.Port = tls ? peer.TlsPort : peer.Port;
        ftp.UserName = peer.User;
        ftp.Password = peer.Password;
        ftp.LocalDir = local.path();
        ftp.ConnectTimeoutMs = 5000;
        ftp.ResponseTimeoutMs = 10000;
    }
    static QString failure(const std::function<void()>& step) {
        try {
            step();
        } catch (const EFtpError& error) {
            return error.Message;
        }
        return {};
    }
    // Keeps every entry; the expected lists below show the server's listings hold no "." or "..".
    static QStringList names(TSimpleFTP& ftp) {
        QStringList found;
        ftp.OnFindItem = [&found](const TFtpEntry& entry) {
            found << (entry.IsDirectory ? entry.Name + u'/' : entry.Name);
        };
        ftp.ListDirectory();
        found.sort();
        return found;
    }
    // A folder of the server's home for one test alone.
    QString ownFolder(const char* name) {
        // Created on the server's disk rather than over FTP. Each test passes its own name, so
        // tests sharing the server do not see each other's files.
        const QString path = peer.Home + QStringLiteral("/incoming/") + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY2(peer.Port != 0, "the FTP server fixture did not run");
        QVERIFY(local.isValid());
    }

    void connectListsAndChangesFolders() {
        TSimpleFTP ftp;
        setUp(ftp);
        QStringList states;
        int connected = 0;
        ftp.OnStatus = [&states](const QString& text) {
            states << text;
        };
        ftp.OnConnected = [&connected] {
            ++connected;
        };
        ftp.Connect();
        QVERIFY(ftp.Connected());
        QCOMPARE(connected, 1);
        // A successful connect reports exactly these four statuses in this order.
        QCOMPARE(states, QStringList({"Resolving name 127.0.0.1", "Resolved name 127.0.0.1", "Connecting to 127.0.0.1",
                                      "Connected to 127.0.0.1"}));
        QCOMPARE(ftp.LoginResponse(), QStringLiteral("230 Login successful."));
        QVERIFY(ftp.UsesMlsd());
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/"));
        QVERIFY(names(ftp).contains(QStringLiteral("pub/")));
        ftp.SetRemoteDir(QStringLiteral("/pub"));
        QCOMPARE(names(ftp),
                 QStringList({"Another folder/", "blob.bin", "one-byte.bin", "size-1023.bin", "size-1024.bin", "x/"}));
        ftp.SetRemoteDir(QStringLiteral("Another folder"));
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/pub/Another folder"));
        // ".." from "/pub/Another folder" gives "/pub"; the trailing '/' of "x/" does not appear
        // in RemoteDir.
        ftp.SetRemoteDir(QStringLiteral(".."));
        ftp.SetRemoteDir(QStringLiteral("x/"));
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/pub/x"));
        QCOMPARE(names(ftp), QStringList{"deep.txt"});
        QCOMPARE(failure([&] { ftp.SetRemoteDir(QStringLiteral("missing")); }),
                 QStringLiteral("Couldn't change to directory missing"));
        // A failed change of folder leaves the previous folder current.
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/pub/x"));
        // The session stays open for the next step.
        QCOMPARE(names(ftp), QStringList{"deep.txt"});
        int disconnected = 0;
        ftp.OnDisconnected = [&disconnected] {
            ++disconnected;
        };
        ftp.Disconnect();
        // The second call, with no session open, does not raise OnDisconnected again.
        ftp.Disconnect();
        QCOMPARE(disconnected, 1);
        QCOMPARE(states.mid(states.size() - 2), QStringList({"Disconnecting from 127.0.0.1", "No connection"}));
        // The remote folder outlives the session; listing without a session throws instead.
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/pub/x"));
        QCOMPARE(failure([&] { ftp.ListDirectory(); }), QStringLiteral("Not connected!"));
        // The next connection goes back to the folder remembered.
        ftp.Connect();
        QCOMPARE(ftp.RemoteDir(), QStringLiteral("/pub/x"));
        QCOMPARE(names(ftp), QStringList{"deep.txt"});
    }

    void getAndPutByteForByteWithProgress() {
        const QString folder = ownFolder("roundtrip");
        // 3 MiB plus 17 bytes, i.e. 3145745, so the last block is partial.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (char& c : content)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        writeFile(local.filePath(QStringLiteral("upload.bin")), content);
        TSimpleFTP ftp;
        setUp(ftp);
        QList<int> percents;
        qint64 lastDone = 0;
        // Asserts inside the callback that bytes done never pass the file size and never go down.
        ftp.OnTransferProgress = [&](const TFTPProgressInfo& info) {
            percents << info.Percent;
            QVERIFY(info.BytesDone <= info.FileSize);
            QVERIFY(info.BytesDone >= lastDone);
            lastDone = info.BytesDone;
        };
        ftp.Connect();
        ftp.SetRemoteDir(QStringLiteral("/incoming/roundtrip"));
        ftp.PutFile(QStringLiteral("upload.bin"));
        QCOMPARE(readFile(folder + QStringLiteral("/upload.bin")), content);
        QCOMPARE(percents.first(), 0);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));

        // Renamed on the server's disk, so the download writes a local name different from
        // upload.bin.
        QFile::rename(folder + QStringLiteral("/upload.bin"), folder + QStringLiteral("/download.bin"));
        percents.clear();
        lastDone = 0;
        ftp.GetFile(QStringLiteral("download.bin"));
        QCOMPARE(readFile(local.filePath(QStringLiteral("download.bin"))), content);
        QCOMPARE(percents.last(), 100);
        // More than two reports means progress also came between the 0 and 100 percent ends.
        QVERIFY(percents.size() > 2);
        // Nothing but the file is left in the local folder: the temporary file went with the rename.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList({"download.bin", "upload.bin"}));
    }

    void transferFailures_data() {
        QTest::addColumn<bool>("get");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("remote file gone")
            << true << "vanished.bin"
            << "Error getting /pub/vanished.bin to %1/vanished.bin: remote file not found";
        QTest::newRow("local file gone") << false << "not-here.bin"
                                         << "Error putting %1/not-here.bin to /pub/not-here.bin: local file not found";
        // In refusal rows the %1 sits at the end and is filled with an empty string, so one arg()
        // call serves all rows.
        QTest::newRow("parent name") << true << ".."
                                     << "Refused the remote name '..': it is not a plain file name%1";
        QTest::newRow("name with a slash") << true << "../readme.txt"
                                           << "Refused the remote name '../readme.txt': it is not a plain file name%1";
    }
    void transferFailures() {
        QFETCH(bool, get);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TSimpleFTP ftp;
        setUp(ftp);
        ftp.Connect();
        ftp.SetRemoteDir(QStringLiteral("/pub"));
        // Only the not-found messages name the local folder.
        const QString where = message.contains(u"Refused") ? QString() : local.path();
        QCOMPARE(failure([&] { get ? ftp.GetFile(name) : ftp.PutFile(name); }), message.arg(where));
        // The failed get of a missing remote file leaves no local file behind.
        QVERIFY(!QFile::exists(local.filePath(QStringLiteral("vanished.bin"))));
        // Still connected and usable.
        QVERIFY(names(ftp).contains(QStringLiteral("x/")));
    }

    void notConnected() {
        TSimpleFTP ftp;
        setUp(ftp);
        QCOMPARE(failure([&] { ftp.GetFile(QStringLiteral("a")); }), QStringLiteral("Not connected!"));
        QCOMPARE(failure([&] { ftp.PutFile(QStringLiteral("a")); }), QStringLiteral("Not connected!"));
        // With no reply ever received, this fixed text is returned.
        QCOMPARE(ftp.LastResponseInfo(), QStringLiteral("No error description available"));
    }

    void loginFailures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("badPassword");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "127.0.0.1" << true << "Bad password connecting to 127.0.0.1";
        QTest::newRow("unresolvable host")
            << "no-such-host.invalid" << false << "Unable to resolve host name 'no-such-host.invalid'";
        // The port and the system's reason follow the host.
        QTest::newRow("nobody listening")
            << "closed" << false << "Unable to connect to 127.0.0.1 port %1: connection refused";
    }
    void loginFailures() {
        QFETCH(QString, host);
        QFETCH(bool, badPassword);
        TSimpleFTP ftp;
        setUp(ftp);
        if (host == u"closed") {
            ftp.Port = testsupport::freeLoopbackPort();
        } else {
            ftp.HostName = host;
        }
        if (badPassword)
            ftp.Password = QStringLiteral("wrong");
        QStringList states;
        ftp.OnStatus = [&states](const QString& text) {
            states << text;
        };
        QFETCH(QString, message);
        // Only the "nobody listening" message carries %1, filled with the port actually tried.
        QCOMPARE(failure([&] { ftp.Connect(); }), message.contains(u"%1") ? message.arg(ftp.Port) : message);
        QVERIFY(!ftp.Connected());
        // Every failed connect, whatever the cause, ends on this status.
        QCOMPARE(states.last(), QStringLiteral("No connection"));
        if (badPassword)
            QVERIFY(ftp.LastResponseInfo().startsWith(u"530"));
    }

    void existingFileSurvivesFailedAndCancelledGets() {
        const QString folder = ownFolder("keep");
        // 8 MiB, so cancelling at 10 percent stops well before the end.
        writeFile(folder + QStringLiteral("/big.bin"), QByteArray(8 * 1024 * 1024, 'n'));
        writeFile(local.filePath(QStringLiteral("big.bin")), "precious old content");
        TSimpleFTP ftp;
        setUp(ftp);
        ftp.Connect();
        ftp.SetRemoteDir(QStringLiteral("/incoming/keep"));
        ftp.OnTransferProgress = [&ftp](const TFTPProgressInfo& info) {
            if (info.Percent >= 10)
                ftp.Cancel();
        };
        QCOMPARE(failure([&] { ftp.GetFile(QStringLiteral("big.bin")); }),
                 QStringLiteral("Transfer of /incoming/keep/big.bin cancelled"));
        QCOMPARE(readFile(local.filePath(QStringLiteral("big.bin"))), QByteArray("precious old content"));
        // The pattern with Hidden also matches any hidden temporary file, e.g. a "big.bin"
        // prefixed name; only the old file may remain.
        QCOMPARE(QDir(local.path()).entryList({QStringLiteral("big.bin*")}, QDir::Files | QDir::Hidden).size(), 1);
        // After a cancel the session carries on.
        ftp.ClearCancel();
        ftp.OnTransferProgress = nullptr;
        ftp.GetFile(QStringLiteral("big.bin"));
        QCOMPARE(readFile(local.filePath(QStringLiteral("big.bin"))).size(), 8 * 1024 * 1024);
    }

    void cancelFromAnotherThread() {
        const QString folder = ownFolder("cancel");
        // 64 MiB keeps the upload running long enough for the other thread to cancel it
        // mid-transfer.
        writeFile(local.filePath(QStringLiteral("slow.bin")), QByteArray(64 * 1024 * 1024, 's'));
        TSimpleFTP ftp;
        setUp(ftp);
        ftp.Connect();
        ftp.SetRemoteDir(QStringLiteral("/incoming/cancel"));
        // Atomic because it is written from the transfer callback and read in the canceller
        // thread.
        std::atomic<bool> started{false};
        ftp.OnTransferProgress = [&started](const TFTPProgressInfo& info) {
            if (info.BytesDone > 0)
                started = true;
        };
        // Waits for the first bytes, so the cancel arrives during the transfer and not before it
        // starts.
        std::thread canceller([&] {
            while (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ftp.Cancel();
        });
        const QString message = failure([&] { ftp.PutFile(QStringLiteral("slow.bin")); });
        canceller.join();
        // A cancelled put names the local source path, while a cancelled get names the remote one.
        QCOMPARE(message, QStringLiteral("Transfer of %1/slow.bin cancelled").arg(local.path()));
    }

    void localLinkOutOfTheFolderIsRefused() {
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(QStringLiteral("target")), "outside");
        // A link in the local folder points to a file outside it; the download must refuse to
        // follow it.
        QVERIFY(
            QFile::link(elsewhere.filePath(QStringLiteral("target")), local.filePath(QStringLiteral("readme.txt"))));
        TSimpleFTP ftp;
        setUp(ftp);
        ftp.Connect();
        const QString message = failure([&] { ftp.GetFile(QStringLiteral("readme.txt")); });
        // Removed before the checks, so it is gone even when one of them fails.
        QFile::remove(local.filePath(QStringLiteral("readme.txt")));
        QCOMPARE(message, QStringLiteral("Refused to write %1/readme.txt: it leads outside %1").arg(local.path()));
        // The target outside the folder keeps its content.
        QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("target"))), QByteArray("outside"));
    }

    void explicitTlsWithATrustedCertificate() {
        TSimpleFTP ftp;
        setUp(ftp, true);
        // Trusts the fixture's CA, so the server certificate verifies.
        ftp.CaFile = peer.CaFile;
        ftp.Connect();
        ftp.SetRemoteDir(QStringLiteral("/pub"));
        ftp.GetFile(QStringLiteral("size-1023.bin"));
        // size-1023.bin holds 1023 zero bytes.
        QCOMPARE(readFile(local.filePath(QStringLiteral("size-1023.bin"))), QByteArray(1023, '\0'));
    }

    void explicitTlsRefusesAnUntrustedCertificate() {
        TSimpleFTP ftp;
        setUp(ftp, true);
        // Without CaFile the fixture's certificate is not trusted, and connecting fails.
        const QString message = failure([&] { ftp.Connect(); });
        QVERIFY2(message.startsWith(u"Unable to make a secure connection to 127.0.0.1: "), qPrintable(message));
        QVERIFY(!ftp.Connected());
    }

    void tlsAskedOfAServerWithoutItNeverFallsBackToClearText() {
        // The plain port knows no AUTH TLS: the session ends before the user name or password is sent.
        TSimpleFTP ftp;
        setUp(ftp, true);
        // Asks for TLS on the plain port.
        ftp.Port = peer.Port;
        ftp.CaFile = peer.CaFile;
        const QString message = failure([&] { ftp.Connect(); });
        QVERIFY2(message.startsWith(u"Unable to make a secure connection to 127.0.0.1: "), qPrintable(message));
        QVERIFY(!ftp.Connected());
        // The last reply is the refusal of AUTH, not one to a login.
        QVERIFY2(ftp.LastResponseInfo().startsWith(u"5"), qPrintable(ftp.LastResponseInfo()));
    }

    void plainClientIsRefusedByATlsOnlyServer() {
        // The same server without TLS on our side: the login is refused, and nothing goes in clear text after.
        TSimpleFTP ftp;
        setUp(ftp);
        // Connects without TLS to the port that requires it.
        ftp.Port = peer.TlsPort;
        QVERIFY(!failure([&] { ftp.Connect(); }).isEmpty());
        QVERIFY(!ftp.Connected());
    }
};

// Provides main with a QCoreApplication. Unlike the SFTP test, no root check is done here.
QTEST_GUILESS_MAIN(TestSimpleFtp)
#include "tst_simpleftp.moc"
