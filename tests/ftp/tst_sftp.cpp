// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP client component over SFTP against a real OpenSSH server on loopback (tests/servers/sftp-peer-up.sh):
// login with a key and with a password, listing and folders, transfers byte for byte, and host keys the known
// hosts do not hold refused, never added.
#include "TestSupport.h"
#include "ftp/SimpleFtp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace ftp;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The server as its fixture wrote it down; Port stays 0 when the fixture did not run.
struct SftpPeer {
    // Stays 0 when the file cannot be opened, when SFTP_PORT is absent, or when its value is not a
    // number (toUShort gives 0 then), so initTestCase's check on it catches all three.
    quint16 Port = 0;
    // Each field stays empty unless its key appears. HostKey and OtherHostKey are key text that
    // goes after a host pattern on a known_hosts line. ClientKey and StrangerKey are key file
    // paths. Log is the server log that Accepted reads.
    QString User, Password, Home, HostKey, OtherHostKey, ClientKey, StrangerKey, Log;

    // Reads KEY=VALUE lines from the file named by MERVO_SFTP_PEER_ENV. If it cannot be opened,
    // every member keeps its default.
    SftpPeer() {
        QFile env(qEnvironmentVariable("MERVO_SFTP_PEER_ENV"));
        if (!env.open(QIODevice::ReadOnly))
            return;
        // Pairs each text key with the member it fills, so one loop handles them all; SFTP_PORT is
        // kept apart because it needs converting to a number.
        const std::pair<const char*, QString*> fields[] = {{"SFTP_USER", &User},
                                                           {"SFTP_PASS", &Password},
                                                           {"SFTP_HOME", &Home},
                                                           {"SFTP_HOST_KEY", &HostKey},
                                                           {"SFTP_OTHER_HOST_KEY", &OtherHostKey},
                                                           {"SFTP_CLIENT_KEY", &ClientKey},
                                                           {"SFTP_STRANGER_KEY", &StrangerKey},
                                                           {"SFTP_LOG", &Log}};
        for (const QByteArray& line : env.readAll().split('\n')) {
            // Splits only at the first '=', so a value may hold '=' itself. The empty piece after
            // the trailing newline matches no key.
            const qsizetype equals = line.indexOf('=');
            const QByteArray key = line.left(equals);
            const QString value = QString::fromUtf8(line.mid(equals + 1));
            if (key == "SFTP_PORT")
                Port = value.toUShort();
            for (const auto& [name, field] : fields)
                if (key == name)
                    *field = value;
        }
    }
    // How OpenSSH names this server in a known_hosts file.
    QString HostPattern() const { return QStringLiteral("[127.0.0.1]:%1").arg(Port); }
    // The logins the server accepted so far by the given method ("publickey", "password").
    int Accepted(const QString& method) const {
        // Counts each "Accepted <method> for <user> " line of the server log, with the trailing
        // space making the user name end there. The log grows over the whole run, so callers
        // compare a count taken before a step with one taken after.
        return static_cast<int>(readFile(Log).count(QStringLiteral("Accepted %1 for %2 ").arg(method, User).toUtf8()));
    }
};

// Returns the EFtpError message a step throws, or an empty string when it throws nothing. Tests
// compare with QString() to assert success. Exceptions of any other type pass through.
QString failure(const std::function<void()>& step) {
    try {
        step();
    } catch (const EFtpError& error) {
        return error.Message;
    }
    return {};
}

// bounded(256) yields 0 to 255, so any byte value can appear. Random content makes any transfer
// that changes, drops or adds bytes fail the comparison.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

// Slots run in declared order against one server. initTestCase writes the known_hosts file that
// setUp hands to every session, and the server log accumulates across all slots.
class TestSftp : public QObject {
    Q_OBJECT
    SftpPeer peer;
    // LocalDir of every session: downloads land here and uploads are read from here.
    QTemporaryDir local;
    // Holds the trusted known_hosts file, and also serves as a folder for a key path that is never
    // created.
    QTemporaryDir trust;
    QString knownHosts;

    // An empty key or password is passed on as is. Each case chooses which credentials are valid,
    // so the server log shows the way in that was taken.
    void setUp(TSimpleFTP& ftp, const QString& key, const QString& password) {
        ftp.HostName = QStringLiteral("sftp://127.0.0.1");
        ftp.Port = peer.Port;
        ftp.UserName = peer.User;
        ftp.Password = password;
        ftp.PrivateKeyFile = key;
        ftp.KnownHostsFile = knownHosts;
        ftp.LocalDir = local.path();
        ftp.ConnectTimeoutMs = 5000;
        ftp.ResponseTimeoutMs = 10000;
    }
    // Directories get a trailing '/', so a file and a folder of one name stay distinct. Sorting
    // makes the result independent of the server's listing order. Each call replaces OnFindItem.
    static QStringList names(TSimpleFTP& ftp) {
        QStringList found;
        // The component passes "." and ".." on as the server lists them; the window leaves them out.
        ftp.OnFindItem = [&found](const TFtpEntry& entry) {
            if (entry.Name != u"." && entry.Name != u"..")
                found << (entry.IsDirectory ? entry.Name + u'/' : entry.Name);
        };
        ftp.ListDirectory();
        found.sort();
        return found;
    }
    // Built from QDir::homePath, which initTestCase checks is the test's own home before anything
    // under it is deleted.
    QString homeSsh() const { return QDir::homePath() + QStringLiteral("/.ssh"); }

private slots:
    void initTestCase() {
        QVERIFY2(peer.Port != 0, "the SFTP server fixture did not run");
        QVERIFY(local.isValid() && trust.isValid());
        knownHosts = trust.filePath(QStringLiteral("known_hosts"));
        writeFile(knownHosts, (peer.HostPattern() + u' ' + peer.HostKey + u'\n').toUtf8());
        // The test's own home, never the user's: it must hold no keys of its own here.
        QVERIFY(QDir::homePath().contains(QStringLiteral("test-home")));
        QVERIFY(QDir(homeSsh()).removeRecursively());
    }

    // An empty method means the login must fail, and neither count in the server log may grow.
    void logsInWithKeyOrPassword_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("method");
        QTest::newRow("key") << peer.ClientKey << false << "publickey";
        QTest::newRow("password") << QString() << true << "password";
        // The server refuses the stranger key; the expected password login shows the component
        // goes on to the password afterwards.
        QTest::newRow("refused key, then password") << peer.StrangerKey << true << "password";
        // A key path that does not exist still leaves the password way open.
        QTest::newRow("missing key file, then password")
            << trust.filePath(QStringLiteral("no-such-key")) << true << "password";
        QTest::newRow("wrong password") << QString() << false << "";
        QTest::newRow("refused key, wrong password") << peer.StrangerKey << false << "";
    }

    void logsInWithKeyOrPassword() {
        QFETCH(QString, key);
        QFETCH(bool, rightPassword);
        QFETCH(QString, method);
        // Snapshots taken now, because earlier rows and slots already added lines to the shared
        // log.
        const int keyLogins = peer.Accepted(QStringLiteral("publickey"));
        const int passwordLogins = peer.Accepted(QStringLiteral("password"));
        TSimpleFTP ftp;
        setUp(ftp, key, rightPassword ? peer.Password : QStringLiteral("not-the-password"));
        const QString error = failure([&] { ftp.Connect(); });
        if (method.isEmpty()) {
            QCOMPARE(error, QStringLiteral("Bad password connecting to 127.0.0.1"));
            QVERIFY(!ftp.Connected());
        } else {
            QCOMPARE(error, QString());
            QVERIFY(ftp.Connected());
            // After login the remote folder is the user's home as the fixture reported it.
            QCOMPARE(ftp.RemoteDir(), peer.Home);
            QCOMPARE(names(ftp), QStringList({"blob.bin", "incoming/", "readme.txt", "sub/"}));
        }
        // The server's own log says which way the user got in, if at all.
        QCOMPARE(peer.Accepted(QStringLiteral("publickey")) - keyLogins, method == u"publickey" ? 1 : 0);
        // Only accepted logins are logged. In "refused key, then password" the publickey count
        // therefore stays the same and the password count grows by exactly 1.
        QCOMPARE(peer.Accepted(QStringLiteral("password")) - passwordLogins, method == u"password" ? 1 : 0);
    }

    void getsAndPutsByteForByte() {
        TSimpleFTP ftp;
        setUp(ftp, peer.ClientKey, QString());
        ftp.Connect();
        ftp.GetFile(QStringLiteral("blob.bin"));
        const QByteArray served = readFile(peer.Home + QStringLiteral("/blob.bin"));
        // 1048583 is 1 MiB plus 7 bytes, so the file ends partway through any power-of-two block
        // size.
        QCOMPARE(served.size(), 1048583);
        QCOMPARE(readFile(local.filePath(QStringLiteral("blob.bin"))), served);

        // A relative name is resolved against the current remote folder, here the home.
        ftp.SetRemoteDir(QStringLiteral("sub"));
        QCOMPARE(names(ftp), QStringList{"deep.txt"});
        ftp.GetFile(QStringLiteral("deep.txt"));
        QCOMPARE(readFile(local.filePath(QStringLiteral("deep.txt"))), QByteArray("inside sub\n"));

        ftp.SetRemoteDir(QStringLiteral("../incoming"));
        // From home/sub, "../incoming" gives home/incoming: RemoteDir reports the resolved path,
        // with no "..".
        QCOMPARE(ftp.RemoteDir(), peer.Home + QStringLiteral("/incoming"));
        // 2 MiB plus 13 bytes, i.e. 2097165, again not a whole number of power-of-two blocks.
        const QByteArray content = randomBytes(2 * 1024 * 1024 + 13);
        writeFile(local.filePath(QStringLiteral("upload.bin")), content);
        ftp.PutFile(QStringLiteral("upload.bin"));
        QCOMPARE(readFile(peer.Home + QStringLiteral("/incoming/upload.bin")), content);
        QCOMPARE(names(ftp), QStringList{"upload.bin"});
        // A failed change of folder throws with the name as given, not a resolved path.
        QCOMPARE(failure([&] { ftp.SetRemoteDir(QStringLiteral("missing")); }),
                 QStringLiteral("Couldn't change to directory missing"));
    }

    // Each row says whether a known_hosts file exists, what it holds, and the refusal template
    // expected; an empty refusal means the login must succeed.
    void checksHostKeys_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("refusal");
        const QString notIn = QStringLiteral("The SSH host key of %1 is not in %2: connection refused (check the key's "
                                             "fingerprint with the server's owner, then add the host there, e.g. "
                                             "with ssh)");
        const QString changed = QStringLiteral("The SSH host key of %1 is not the one in %2: connection refused (the "
                                               "key changed, or another machine answers)");
        const QString hostKey = peer.HostKey + u'\n';
        const QString otherKey = peer.OtherHostKey + u'\n';
        const QString hostAndPort = peer.HostPattern() + u' ';
        QTest::newRow("the host and port") << true << hostAndPort + hostKey << QString();
        // A line for another port with another key comes first, so the matching line must still be
        // found after one that does not match.
        QTest::newRow("among others") << true << QStringLiteral("[127.0.0.1]:1 ") + otherKey + hostAndPort + hostKey
                                      << QString();
        // libssh2 lets an entry without a port stand for every port of the host; the key still has to match.
        QTest::newRow("the host alone") << true << QStringLiteral("127.0.0.1 ") + hostKey << QString();
        // A missing file and an empty one give the same "not in" refusal.
        QTest::newRow("no file") << false << QString() << notIn;
        QTest::newRow("empty file") << true << QString() << notIn;
        // An entry for the same host on port+1 counts as no entry at all, not as a changed key.
        QTest::newRow("the host on another port")
            << true << QStringLiteral("[127.0.0.1]:%1 ").arg(peer.Port + 1) + hostKey << notIn;
        QTest::newRow("another host") << true << QStringLiteral("[127.0.0.2]:%1 ").arg(peer.Port) + hostKey << notIn;
        // The host and port are present but with another key, so the "changed" refusal is expected
        // rather than "not in".
        QTest::newRow("another key") << true << hostAndPort + otherKey << changed;
        QTest::newRow("the host alone, another key") << true << QStringLiteral("127.0.0.1 ") + otherKey << changed;
    }

    // Only a key the known hosts hold lets the session in; a refusal says why, and no file is ever written.
    void checksHostKeys() {
        QFETCH(bool, exists);
        QFETCH(QString, content);
        QFETCH(QString, refusal);
        // Every row gets a fresh folder, so no row sees a file left by another.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("known_hosts"));
        if (exists)
            writeFile(file, content.toUtf8());
        // Both methods are summed: a refused host key must stop the session before any login is
        // accepted.
        const int logins = peer.Accepted(QStringLiteral("publickey")) + peer.Accepted(QStringLiteral("password"));
        TSimpleFTP ftp;
        // Both ways in would work: only the host key can stop the session.
        setUp(ftp, peer.ClientKey, peer.Password);
        ftp.KnownHostsFile = file;
        const QString error = failure([&] { ftp.Connect(); });
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
            QVERIFY(ftp.Connected());
            QCOMPARE(peer.Accepted(QStringLiteral("publickey")) + peer.Accepted(QStringLiteral("password")),
                     logins + 1);
        } else {
            QCOMPARE(error, refusal.arg(peer.HostPattern(), file));
            QVERIFY(!ftp.Connected());
            QCOMPARE(peer.Accepted(QStringLiteral("publickey")) + peer.Accepted(QStringLiteral("password")), logins);
        }
        // The file is neither created when missing nor changed when present.
        QCOMPARE(QFile::exists(file), exists);
        QCOMPARE(QString::fromUtf8(readFile(file)), content);
        // Nor does the component create the home .ssh folder on its own.
        QVERIFY(!QFile::exists(homeSsh()));
    }

    // With nothing set, the known hosts and the key are those of the home's .ssh folder.
    void usesTheHomesSshFilesByDefault() {
        TSimpleFTP ftp;
        setUp(ftp, QString(), QString());
        // Empty after setUp, so the component falls back to the home .ssh files.
        ftp.KnownHostsFile.clear();
        const QString homeKnownHosts = homeSsh() + QStringLiteral("/known_hosts");
        // The home .ssh folder is gone at this point, so the refusal names the home known_hosts
        // path.
        QCOMPARE(failure([&] { ftp.Connect(); }),
                 QStringLiteral("The SSH host key of %1 is not in %2: connection refused (check the key's fingerprint "
                                "with the server's owner, then add the host there, e.g. with ssh)")
                     .arg(peer.HostPattern(), homeKnownHosts));
        QVERIFY(!QFile::exists(homeSsh()));

        QVERIFY(QDir().mkpath(homeSsh()));
        writeFile(homeKnownHosts, (peer.HostPattern() + u' ' + peer.HostKey + u'\n').toUtf8());
        // Copied under the name id_ed25519; PrivateKeyFile is empty, so a successful public key
        // login shows this default file was used.
        QVERIFY(QFile::copy(peer.ClientKey, homeSsh() + QStringLiteral("/id_ed25519")));
        const int keyLogins = peer.Accepted(QStringLiteral("publickey"));
        // The same object connects again after its refused attempt.
        ftp.Connect();
        QVERIFY(ftp.Connected());
        QCOMPARE(peer.Accepted(QStringLiteral("publickey")) - keyLogins, 1);
        ftp.Disconnect();
        // Cleared here so the slots' end state is the same as initTestCase left it.
        QVERIFY(QDir(homeSsh()).removeRecursively());
    }

    // Removes the folder again in case a failed check ended usesTheHomesSshFilesByDefault before
    // its own removal.
    void cleanupTestCase() { QDir(homeSsh()).removeRecursively(); }
};

int main(int argc, char** argv) {
    // Like its fixture, which needs root for sshd to log the test user in, the test is skipped without root.
    if (::geteuid() != 0) {
        std::fputs("tst_sftp: skipped, the SFTP server needs root\n", stderr);
        // 77 is the conventional "skipped" exit status of Automake-style test drivers, distinct
        // from pass (0) and failure.
        return 77;
    }
    // The application object must exist before qExec runs the slots.
    QCoreApplication app(argc, argv);
    TestSftp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sftp.moc"
