// SPDX-License-Identifier: GPL-3.0-or-later
// An account record and the settings turned into a configured POP3 or SMTP session, as every caller does it.
#include "core/Accounts.h"
#include "core/MailSession.h"
#include "core/Settings.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace core;

namespace {
// Builds an account whose server has blanks around it and whose password is ciphered with CryptMe,
// so a correct setup must trim and decipher to "s3cret". Passing an empty QString as password
// gives an account without one.
AccountRecord record(const QString& port, const QString& timeOut, const QString& smtp,
                     const QString& password = CryptMe(QStringLiteral("E"), QStringLiteral("s3cret"), 7)) {
    AccountRecord r;
    r.AccountName = QStringLiteral("home");
    r.PopServer = QStringLiteral(" pop.example ");
    r.LoginName = QStringLiteral("alice");
    r.CipheredPassword = password;
    r.PortText = port;
    r.CheckIt = QStringLiteral("1");
    r.TimeOutSec = timeOut;
    r.SmtpServer = smtp;
    return r;
}
// The largest 32-bit value, which the time-out in milliseconds is clamped to.
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
// Mervo.ini in dir holds ini.
bool WriteIni(const QTemporaryDir& dir, const QByteArray& ini) {
    // True only when the whole buffer was written. An empty ini writes zero bytes and still
    // creates an empty file.
    QFile file(dir.filePath(QStringLiteral("Mervo.ini")));
    return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
}

} // namespace

class TestMailSession : public QObject {
    Q_OBJECT
private slots:
    void popPortAndTimeOut_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("timeOut");
        QTest::addColumn<QString>("wantPort");
        QTest::addColumn<int>("wantTimeOut");
        QTest::newRow("plain") << "110"
                               << "30"
                               << "110" << 30000;
        QTest::newRow("TLS port, blanks") << " 995 "
                                          << " 5 "
                                          << "995" << 5000;
        // A port outside 1 to 65535, or not a number, falls back to 110. A time-out that is blank,
        // zero, negative or not a number gives 0. Valid values are trimmed and turned from seconds
        // into milliseconds, e.g. " 5 " gives 5000.
        QTest::newRow("blank fields") << ""
                                      << ""
                                      << "110" << 0;
        QTest::newRow("port 0, time-out 0") << "0"
                                            << "0"
                                            << "110" << 0;
        QTest::newRow("port too high") << "65536"
                                       << "-1"
                                       << "110" << 0;
        QTest::newRow("highest port") << "65535"
                                      << "1"
                                      << "65535" << 1000;
        QTest::newRow("not numbers") << "pop3"
                                     << "ten"
                                     << "110" << 0;
        // The time-out in milliseconds must not overflow 32 bits: it is clamped, never wrapped.
        QTest::newRow("first second past 32 bits") << "110"
                                                   << "2147484"
                                                   << "110" << kMost;
        // As with 2147484 s, which is 2147484000 ms and just past kMost (2147483647), an
        // eleven-digit value is clamped to kMost rather than falling back to 0.
        QTest::newRow("huge time-out") << "110"
                                       << "99999999999"
                                       << "110" << kMost;
    }
    void popPortAndTimeOut() {
        QFETCH(QString, port);
        QFETCH(QString, timeOut);
        QFETCH(QString, wantPort);
        QFETCH(int, wantTimeOut);
        // This overload takes the CA file path directly; the settings-based one is used further
        // down.
        const MailAccount account = MailAccountOf(record(port, timeOut, {}), QStringLiteral("/etc/ca.pem"));
        TQelPOP pop;
        SetupPop(pop, account);
        // The blanks around the account's server are trimmed off.
        QCOMPARE(pop.Host, QStringLiteral("pop.example"));
        QCOMPARE(pop.Port, wantPort);
        QCOMPARE(pop.TimeOut, wantTimeOut);
        QCOMPARE(pop.UserId, QStringLiteral("alice"));
        QCOMPARE(pop.UserPasswd, QStringLiteral("s3cret"));
        QCOMPARE(pop.CaFile, QStringLiteral("/etc/ca.pem"));
        // Implicit TLS comes from the port (995) inside the client; the setup never forces it on another port.
        QCOMPARE(pop.TlsMode, TTlsMode::Auto);
    }

    void smtpServerAndPort_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("wantHost");
        QTest::addColumn<QString>("wantPort");
        QTest::newRow("host alone") << "smtp.example"
                                    << "smtp.example"
                                    << "25";
        // The text is trimmed and split at the last colon into host and port. A bracketed IPv6
        // address keeps its colons and loses the brackets. A bare IPv6 address is taken whole,
        // with port 25. A port that is not a number or is above 65535 falls back to 25, while the
        // host is kept.
        QTest::newRow("host and port") << " smtp.example:587 "
                                       << "smtp.example"
                                       << "587";
        QTest::newRow("implicit TLS port") << "smtp.example:465"
                                           << "smtp.example"
                                           << "465";
        QTest::newRow("IPv6 in brackets") << "[::1]:2525"
                                          << "::1"
                                          << "2525";
        QTest::newRow("bare IPv6") << "::1"
                                   << "::1"
                                   << "25";
        QTest::newRow("port no number") << "smtp.example:smtp"
                                        << "smtp.example"
                                        << "25";
        QTest::newRow("port out of range") << "smtp.example:70000"
                                           << "smtp.example"
                                           << "25";
    }
    void smtpServerAndPort() {
        QFETCH(QString, server);
        QFETCH(QString, wantHost);
        QFETCH(QString, wantPort);
        TQelSMTP smtp;
        // The POP port 110 in the record plays no part; the SMTP port comes only from the server
        // text.
        SetupSmtp(smtp, MailAccountOf(record(QStringLiteral("110"), QStringLiteral("20"), server), QString()));
        QCOMPARE(smtp.Host, wantHost);
        QCOMPARE(smtp.Port, wantPort);
        // The send uses the account's time-out like every other session, not a fixed one.
        QCOMPARE(smtp.TimeOut, 20000);
        QCOMPARE(smtp.UserId, QStringLiteral("alice"));
        QCOMPARE(smtp.UserPasswd, QStringLiteral("s3cret"));
        QCOMPARE(smtp.TlsMode, TTlsMode::Auto);
    }

    void smtpWithoutPasswordAsksNoLogin() {
        TQelSMTP smtp;
        SetupSmtp(smtp, MailAccountOf(record({}, {}, QStringLiteral("smtp.example"), QString()), QString()));
        // With no password, the login name is not passed on either, so both stay empty.
        QVERIFY(smtp.UserId.isEmpty());
        QVERIFY(smtp.UserPasswd.isEmpty());
    }

    void damagedPasswordThrows() {
        const MailAccount account = MailAccountOf(record({}, {}, {}, QStringLiteral("zz")), QString());
        TQelPOP pop;
        // Building the account from the undecipherable "zz" does not throw; only the setups do,
        // each with EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, SetupPop(pop, account));
        TQelSMTP smtp;
        QVERIFY_THROWS_EXCEPTION(EConvertError, SetupSmtp(smtp, account));
    }

    void certificateFileFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("want");
        // The CAFile value is trimmed. A missing key or a missing file both give an empty path.
        QTest::newRow("set") << QByteArray("[IPPop]\nCAFile= /srv/test-ca.pem \n") << "/srv/test-ca.pem";
        QTest::newRow("key missing") << QByteArray("[IPPop]\n") << "";
        QTest::newRow("no file") << QByteArray() << "";
    }
    void certificateFileFromTheSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, want);
        QTemporaryDir dir;
        // The "no file" row writes nothing, so the folder has no Mervo.ini at all, which WriteIni
        // would not give.
        if (!ini.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("Mervo.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        // Settings takes the folder with a trailing slash.
        const Settings settings(dir.path() + u'/');
        QCOMPARE(CaFileOf(settings), want);
        TQelPOP pop;
        // The same path must reach the POP session through the settings-based account.
        SetupPop(pop, MailAccountOf(record({}, {}, {}), settings));
        QCOMPARE(pop.CaFile, want);
    }

    void boundsFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<qint64>("messageBytes");
        QTest::addColumn<int>("listCount");
        // The factor is 64-bit, so 4096 MiB becomes 4294967296 bytes without overflowing.
        const qint64 mib = 1024 * 1024;
        QTest::newRow("set") << QByteArray("[IPPop]\nMaxMessageMB=5\nMaxListCount=20\n") << 5 * mib << 20;
        QTest::newRow("past 2 GiB") << QByteArray("[IPPop]\nMaxMessageMB=4096\n") << 4096 * mib << 100000;
        // A missing, zero, negative or non-numeric value falls back to 256 MiB and 100000 entries,
        // each key on its own. The "past 2 GiB" row sets only the size, and the list count still
        // takes its fallback.
        QTest::newRow("missing") << QByteArray("[IPPop]\n") << 256 * mib << 100000;
        QTest::newRow("zero or less") << QByteArray("[IPPop]\nMaxMessageMB=0\nMaxListCount=-3\n") << 256 * mib
                                      << 100000;
        QTest::newRow("no number") << QByteArray("[IPPop]\nMaxMessageMB=big\nMaxListCount=all\n") << 256 * mib
                                   << 100000;
    }
    void boundsFromTheSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(qint64, messageBytes);
        QFETCH(int, listCount);
        QTemporaryDir dir;
        QVERIFY(WriteIni(dir, ini));
        const Settings settings(dir.path() + u'/');
        TQelPOP pop;
        SetupPop(pop, MailAccountOf(record({}, {}, {}), settings));
        QCOMPARE(pop.MaxMessageBytes, messageBytes);
        QCOMPARE(pop.MaxListCount, listCount);
    }

    void plainLoginFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("want");
        // Only the exact value 1 allows plain login. "yes", 0 and a missing key all refuse it.
        QTest::newRow("allowed") << QByteArray("[IPPop]\nAllowPlainLogin=1\n") << true;
        QTest::newRow("refused") << QByteArray("[IPPop]\nAllowPlainLogin=0\n") << false;
        QTest::newRow("not a one") << QByteArray("[IPPop]\nAllowPlainLogin=yes\n") << false;
        QTest::newRow("key missing") << QByteArray("[IPPop]\nCAFile=/srv/ca.pem\n") << false;
    }
    void plainLoginFromTheSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, want);
        QTemporaryDir dir;
        QVERIFY(WriteIni(dir, ini));
        TQelPOP pop;
        // Preset to the opposite of the expected value, so each row proves SetupPop overwrote the
        // field.
        pop.AllowPlainLogin = !want;
        SetupPop(pop, MailAccountOf(record({}, {}, {}), Settings(dir.path() + u'/')));
        QCOMPARE(pop.AllowPlainLogin, want);
    }

    void failureText_data() {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("want");
        // The component's own error comes first, trimmed. If it is empty, the server's status and
        // reply are joined by one space. If all three are empty, a fixed message is returned.
        QTest::newRow("component's error first") << " Login failed "
                                                 << "-ERR"
                                                 << "[AUTH] no"
                                                 << "Login failed";
        QTest::newRow("server's reply") << ""
                                        << "-ERR"
                                        << "[AUTH] no"
                                        << "-ERR [AUTH] no";
        QTest::newRow("nothing said") << ""
                                      << ""
                                      << ""
                                      << "The connection to the server failed";
    }
    void failureText() {
        QFETCH(QString, reported);
        QFETCH(QString, status);
        QFETCH(QString, reply);
        QFETCH(QString, want);
        QCOMPARE(SessionFailureText(reported, status, reply), want);
    }
};

QTEST_GUILESS_MAIN(TestMailSession)
#include "tst_mailsession.moc"
