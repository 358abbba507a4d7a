// SPDX-License-Identifier: GPL-3.0-or-later
// Looking at a mail server's certificate that no CA vouches for.
#include "CertificateTrust.h"

#include "mail/QelPOP3.h"

#include <QCryptographicHash>
#include <QLocale>
#include <exception>

namespace core {

namespace {

// `issuer` chooses the issuer's name over the subject's; a blank name reads "(none)".
QString NameOf(const QSslCertificate& certificate, bool issuer) {
    const QString name = (issuer ? certificate.issuerDisplayName() : certificate.subjectDisplayName()).trimmed();
    return name.isEmpty() ? QStringLiteral("(none)") : name;
}

} // namespace

ServerCertificate FetchPopCertificate(const MailAccount& account) {
    ServerCertificate result;
    result.HostPort = account.PopHost + u':' + account.PopPort;
    TQelPOP pop;
    QString reported;
    // The handler keeps the last reported message; capturing the local by reference holds, because
    // `pop` ends in this same scope.
    pop.OnError = [&reported](QObject*, int, const QString& message) {
        reported = message;
    };
    try {
        SetupPop(pop, account);
        // Only the handshake matters; a login never goes to a server the user is still deciding about.
        pop.UserPasswd.clear();
        pop.Connect();
        result.Certificate = pop.RefusedCertificate();
        // The certificate counts as trusted only when the connection neither failed nor came up
        // unencrypted; anything else records why.
        result.Trusted = !pop.Failed && pop.Encrypted();
        if (!result.Trusted)
            result.Error = SessionFailureText(reported, pop.ReplyStatus, pop.ReplyText);
        pop.Quit();
    } catch (const std::exception& e) {
        result.Error = QString::fromLocal8Bit(e.what());
    }
    return result;
}

QString FingerprintText(const QByteArray& sha256) {
    // Bytes 0xAB and 0x01 give "AB:01".
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

QString CertificateText(const QSslCertificate& certificate) {
    // The C locale keeps date texts the same whatever the user's locale; both dates are turned to
    // UTC first.
    const QLocale c = QLocale::c();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm 'UTC'");
    return QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256: %5")
        .arg(NameOf(certificate, false), NameOf(certificate, true),
             c.toString(certificate.effectiveDate().toUTC(), format),
             c.toString(certificate.expiryDate().toUTC(), format),
             FingerprintText(certificate.digest(QCryptographicHash::Sha256)));
}

// A fixed text pointing the user to the accounts window's certificate button.
QString UntrustedHint() {
    return QStringLiteral("Mail accounts setup, \"Server certificate...\", shows the certificate and can trust it "
                          "for this account");
}

} // namespace core
