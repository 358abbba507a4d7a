// SPDX-License-Identifier: GPL-3.0-or-later
// Looking at a mail server's certificate that no CA vouches for, so that the user can trust that one
// certificate for one account.
#pragma once

#include "MailSession.h"

#include <QSslCertificate>
#include <QString>

namespace core {

struct ServerCertificate {
    // "host:port" as the session reached it.
    QString HostPort;
    // The certificate the handshake refused; null when the server's certificate is trusted already or none
    // was seen (then Error says why).
    QSslCertificate Certificate;
    // The TLS error that refused it, or why the server could not be reached.
    QString Error;
    // The handshake went through: nothing to trust.
    bool Trusted = false;
};

// Connects to the account's POP3 server as a check would (TLS from the start, or STLS), logs in to nothing,
// and tells what certificate it showed. Blocking: run it on a worker.
ServerCertificate FetchPopCertificate(const MailAccount& account);

// Subject, issuer, validity and SHA-256 fingerprint, one to a line.
QString CertificateText(const QSslCertificate& certificate);
// The SHA-256 digest as the user compares it: upper-case hex pairs joined by colons.
QString FingerprintText(const QByteArray& sha256);

// What the check says for an account whose server's certificate was refused, with the way to trust it.
QString UntrustedHint();

} // namespace core
