// SPDX-License-Identifier: GPL-3.0-or-later
// How an account record and the settings become a configured POP3 or SMTP session, the one way every caller
// (the check, the mail windows, the command-line tool) does it.
#pragma once

#include "core/Accounts.h"
#include "net/SessionLimits.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TQelPOP;
class TQelSMTP;

namespace core {

class Settings;

// What a session needs of one account: plain values, safe to hand to a worker thread.
struct MailAccount {
    QString Name;
    QString PopHost;
    // A port from 1 to 65535, else the protocol's own.
    QString PopPort;
    QString SmtpHost;
    QString SmtpPort;
    QString UserId;
    // Deciphered only where the session is set up, so that a damaged record fails with the session's error.
    QString CipheredPassword;
    // 0 leaves the client's own; never more than a 32-bit count of milliseconds.
    std::int32_t TimeOutMs = 0;
    // Certificates trusted besides the system store ([IPPop] "CAFile"); empty for none.
    QString CaFile;
    // What a server may send at the most, from the settings.
    qint64 MaxMessageBytes = net::limits::MessageBytes;
    int MaxListCount = net::limits::ListCount;
    // [IPPop] "AllowPlainLogin": a POP3 login may go on without TLS.
    bool AllowPlainLogin = false;
    // Server certificates the user trusted for this account ("host:port=SHA-256 hex" entries).
    QStringList TrustedCertificates;
};

inline constexpr auto DefaultPopPort = "110";
inline constexpr auto DefaultSmtpPort = "25";

MailAccount MailAccountOf(const AccountRecord& record, const QString& caFile);
MailAccount MailAccountOf(const AccountRecord& record, const Settings& settings);
// The [IPPop] "CAFile" setting as a path (blank for none).
QString CaFileOf(const Settings& settings);
// The account's time-out field in milliseconds: 0 when it is no whole number above 0, clamped to 32 bits.
std::int32_t TimeOutMilliseconds(const QString& seconds);

// Both throw EConvertError when the stored password can't be deciphered.
void SetupPop(TQelPOP& pop, const MailAccount& account);
void SetupSmtp(TQelSMTP& smtp, const MailAccount& account);

// The entry that trusts a certificate of this digest for this host and port, and the digest an entry trusts
// for a host and port (empty when the list trusts none there). Host names are matched without regard to case.
QString TrustEntry(const QString& host, const QString& port, const QByteArray& sha256);
QByteArray TrustedFingerprint(const QStringList& entries, const QString& host, const QString& port);
// The entries stored beside the account of this name; empty when it has none.
QStringList TrustedCertificatesOf(const Settings& settings, const QString& accountName);

// The one text shown for a session that failed: the component's own error when it gave one, else the
// server's last reply, else a plain statement that the connection failed.
QString SessionFailureText(const QString& reportedError, const QString& replyStatus, const QString& replyText);

} // namespace core
