// SPDX-License-Identifier: GPL-3.0-or-later
// A server certificate no CA vouches for, against the test Dovecot whose CA is not named: the check refuses it
// and says where to go; the accounts window shows it and trusts it for that account, host and port alone; a
// certificate other than the trusted one is refused with both fingerprints; the trust can be removed.
#include "MailPeers.h"
#include "TestSupport.h"
#include "core/CheckCycle.h"
#include "core/MailSession.h"
#include "core/MainState.h"
#include "core/Pop3Checker.h"
#include "setup/AccountsWindow.h"
#include "setup/CertificatePanel.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace setup;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QString fingerprintOf(const QString& pemFile) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile);
    return certificates.isEmpty()
               ? QString()
               : QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace

class TestCertificateTrust : public QObject {
    Q_OBJECT
    MailPeers peers;
    QTemporaryDir dir;
    core::MainState state;
    QStringList messages;

    QString record(const QString& name, const QString& host) const {
        return name + u'|' + host + QStringLiteral("|bob|") + core::CryptMe(QStringLiteral("E"), peers.Password) +
               u'|' + peers.Pop3Port + QStringLiteral("|1|20|127.0.0.1:") + peers.SmtpPort +
               QStringLiteral("|bob@example.org|Bob");
    }

    // One check of the named account as the main window makes it, with the settings of the file.
    core::MailboxReport check(const QString& name, const QString& host = QStringLiteral("127.0.0.1")) {
        core::MailboxRequest request;
        request.AccountName = name;
        request.Account = core::MailAccountOf(core::TakePara(record(name, host)), state.Ini());
        core::CheckCancel cancel;
        return core::MakePop3MailboxChecker()->Check(request, cancel);
    }

    TForm3* openAccounts() {
        auto* window = new TForm3(state, nullptr);
        window->ShowMessage = [this](QWidget*, const QString& text) {
            messages << text;
        };
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        QVERIFY2(peers.Load(), "the mail peers did not start (fixture net_mail_peers_up)");
        state.AppDir = dir.path() + u'/';
    }

    void init() {
        messages.clear();
        // No CAFile: the test CA that signs Dovecot's certificate is trusted nowhere.
        writeFile(state.AppDir + QStringLiteral("Mervo.ini"),
                  "[Accounts]\nAccount1=" + record(QStringLiteral("Home"), QStringLiteral("127.0.0.1")).toUtf8() +
                      "\nAccount2=" + record(QStringLiteral("Other"), QStringLiteral("127.0.0.1")).toUtf8() + "\n");
    }

    void cleanup() {
        if (Form3)
            Form3->close();
        QTRY_VERIFY(Form3 == nullptr);
    }

    void trustedForThisAccountHostAndPortAlone() {
        const QString served = fingerprintOf(peers.Dir + QStringLiteral("/tls/server.crt"));
        QVERIFY(!served.isEmpty());

        // Refused, and the failure says where the certificate can be looked at.
        const core::MailboxReport refused = check(QStringLiteral("Home"));
        QVERIFY(!refused.LoggedIn);
        QVERIFY2(refused.Error.contains(QStringLiteral("Server certificate...")), qPrintable(refused.Error));

        TForm3* window = openAccounts();
        QVERIFY(window);
        CertificatePanel* panel = window->Certificates;
        QCOMPARE(panel->TrustedCerts->count(), 0);
        QTest::mouseClick(panel->ServerCertificate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel->TrustDialog && panel->TrustDialog->isVisible(), 30000);
        const QString shown =
            panel->TrustDialog->findChild<QPlainTextEdit*>(QStringLiteral("CertificateText"))->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Subject: localhost")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Issuer: Mervo Test CA")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Valid from ")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("SHA-256: ") + served), qPrintable(shown));
        // Nothing is trusted before the user says so.
        QVERIFY(!readFile(state.AppDir + QStringLiteral("Mervo.ini")).contains("Cert="));
        QTest::mouseClick(panel->TrustDialog->findChild<QPushButton*>(QStringLiteral("TrustButton")), Qt::LeftButton);

        const QByteArray hex = QByteArray::fromHex(served.toLatin1().replace(':', "")).toHex();
        const QByteArray file = readFile(state.AppDir + QStringLiteral("Mervo.ini"));
        QVERIFY2(file.contains("Account1Cert=127.0.0.1:" + peers.Pop3Port.toLatin1() + '=' + hex), file.constData());
        QVERIFY(!file.contains("Account2Cert"));
        QCOMPARE(panel->TrustedCerts->count(), 1);
        QVERIFY(panel->TrustedCerts->item(0)->text().contains(served));
        QVERIFY(messages.isEmpty());

        // That account now checks; the other account on the same server does not, nor this one under another
        // name of the same host.
        const core::MailboxReport trusted = check(QStringLiteral("Home"));
        QVERIFY2(trusted.LoggedIn, qPrintable(trusted.Error));
        QVERIFY(!check(QStringLiteral("Other")).LoggedIn);
        QVERIFY(!check(QStringLiteral("Home"), QStringLiteral("localhost")).LoggedIn);

        // Asked again, the window says it is trusted already.
        QTest::mouseClick(panel->ServerCertificate, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
        QVERIFY2(messages.first().contains(QStringLiteral("trusted already")), qPrintable(messages.first()));

        // Removed, it is refused again.
        QTest::mouseClick(panel->TrustedCerts->viewport(), Qt::LeftButton, {},
                          panel->TrustedCerts->visualItemRect(panel->TrustedCerts->item(0)).center());
        QTest::mouseClick(panel->RemoveCert, Qt::LeftButton);
        QCOMPARE(panel->TrustedCerts->count(), 0);
        QVERIFY(!readFile(state.AppDir + QStringLiteral("Mervo.ini")).contains("Cert="));
        QVERIFY(!check(QStringLiteral("Home")).LoggedIn);
    }

    // The server's certificate is not the one trusted: refused, with both fingerprints.
    void changedCertificateIsRefused() {
        const QString served = fingerprintOf(peers.Dir + QStringLiteral("/tls/server.crt"));
        const QString other = fingerprintOf(peers.CaFile);
        QVERIFY(!other.isEmpty() && other != served);
        const QByteArray otherHex = QByteArray::fromHex(other.toLatin1().replace(':', "")).toHex();
        writeFile(state.AppDir + QStringLiteral("Mervo.ini"),
                  "[Accounts]\nAccount1=" + record(QStringLiteral("Home"), QStringLiteral("127.0.0.1")).toUtf8() +
                      "\nAccount1Cert=127.0.0.1:" + peers.Pop3Port.toLatin1() + '=' + otherHex + "\n");
        const core::MailboxReport report = check(QStringLiteral("Home"));
        QVERIFY(!report.LoggedIn);
        QVERIFY2(report.Error.contains(QStringLiteral("trusted SHA-256 ") + other) &&
                     report.Error.contains(QStringLiteral("now ") + served),
                 qPrintable(report.Error));
    }

    // The key beside a record moves with it when the list is renumbered; files without it stay as they were.
    void trustMovesWithItsAccount() {
        writeFile(state.AppDir + QStringLiteral("Mervo.ini"),
                  "[Accounts]\nAccount1=" + record(QStringLiteral("Home"), QStringLiteral("127.0.0.1")).toUtf8() +
                      "\nAccount2=" + record(QStringLiteral("Other"), QStringLiteral("127.0.0.1")).toUtf8() +
                      "\nAccount2Cert=127.0.0.1:1=00ff\n");
        TForm3* window = openAccounts();
        QVERIFY(window);
        window->Confirm = [](QWidget*, const QString&) {
            return true;
        };
        QCOMPARE(window->ListBox1->count(), 2);
        QCOMPARE(window->Certificates->TrustedCerts->count(), 0);
        QTest::mouseClick(window->ListBox1->viewport(), Qt::LeftButton, {},
                          window->ListBox1->visualItemRect(window->ListBox1->item(1)).center());
        QCOMPARE(window->Certificates->TrustedCerts->count(), 1);
        // Delete "Home": "Other" becomes Account1, its certificate with it.
        QTest::mouseClick(window->ListBox1->viewport(), Qt::LeftButton, {},
                          window->ListBox1->visualItemRect(window->ListBox1->item(0)).center());
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        const QByteArray file = readFile(state.AppDir + QStringLiteral("Mervo.ini"));
        QVERIFY2(file.contains("Account1Cert=127.0.0.1:1=00ff"), file.constData());
        QVERIFY(!file.contains("Account2"));
        QCOMPARE(core::TrustedCertificatesOf(state.Ini(), QStringLiteral("Other")),
                 QStringList{QStringLiteral("127.0.0.1:1=00ff")});
    }
};

QTEST_MAIN(TestCertificateTrust)
#include "tst_certificatetrust.moc"
