// SPDX-License-Identifier: GPL-3.0-or-later
// How an account record and the settings become a configured POP3 or SMTP session.
#include "MailSession.h"

#include "Settings.h"
#include "SettingsKeys.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"

#include <limits>

namespace core {

namespace {

// A port text as the session should use it: a whole number from 1 to 65535, else the default.
QString PortOrDefault(const QString& text, const char* fallback) {
    // The number goes through toInt and back, so " 0995 " becomes "995"; "0", "70000" and text
    // that is not a number give the fallback.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? QString::number(port) : QString::fromLatin1(fallback);
}

} // namespace

std::int32_t TimeOutMilliseconds(const QString& seconds) {
    bool ok = false;
    const qint64 value = seconds.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return 0;
    // Comparing against most / 1000 before multiplying avoids overflow: "30" gives 30000, while
    // "3000000" exceeds 2147483 and is clamped to 2147483647.
    constexpr qint64 most = std::numeric_limits<std::int32_t>::max();
    return value > most / 1000 ? static_cast<std::int32_t>(most) : static_cast<std::int32_t>(value * 1000);
}

QString CaFileOf(const Settings& settings) {
    return settings.Text(keys::CAFile, Reader::MainWindow).trimmed();
}

MailAccount MailAccountOf(const AccountRecord& record, const QString& caFile) {
    MailAccount account;
    account.Name = record.AccountName;
    account.PopHost = record.PopServer.trimmed();
    account.PopPort = PortOrDefault(record.PortText, DefaultPopPort);
    QString smtpPort;
    // The SMTP field may carry its own port; whatever port SplitServer hands back is still checked
    // by PortOrDefault.
    SplitServer(record.SmtpServer, QString::fromLatin1(DefaultSmtpPort), account.SmtpHost, smtpPort);
    account.SmtpPort = PortOrDefault(smtpPort, DefaultSmtpPort);
    account.UserId = record.LoginName;
    account.CipheredPassword = record.CipheredPassword;
    account.TimeOutMs = TimeOutMilliseconds(record.TimeOutSec);
    account.CaFile = caFile;
    return account;
}

QString TrustEntry(const QString& host, const QString& port, const QByteArray& sha256) {
    // The host is trimmed and lower-cased and the digest written as lower-case hex. "Mail.Host ",
    // "995" and a digest give "mail.host:995=" followed by its hex, the form TrustedFingerprint
    // looks for.
    return host.trimmed().toLower() + u':' + port.trimmed() + u'=' + QString::fromLatin1(sha256.toHex());
}

QByteArray TrustedFingerprint(const QStringList& entries, const QString& host, const QString& port) {
    const QString prefix = host.trimmed().toLower() + u':' + port.trimmed() + u'=';
    // The first entry with this prefix wins. The port is compared as trimmed text, so "995" and
    // "0995" are different entries.
    for (const QString& entry : entries) {
        if (entry.startsWith(prefix))
            return QByteArray::fromHex(entry.mid(prefix.size()).toLatin1());
    }
    return {};
}

QStringList TrustedCertificatesOf(const Settings& settings, const QString& accountName) {
    const QStringList records = FillAccount(settings.Ini());
    const QString section = QString::fromLatin1(keys::Accounts.data(), qsizetype(keys::Accounts.size()));
    // The certificate key is numbered by the record's 1-based place in the account list. The name
    // must match exactly, case included, and the entries are stored separated by spaces.
    for (int i = 0; i < records.size(); ++i) {
        if (TakePara(records.at(i)).AccountName == accountName)
            return settings.Ini()
                .ReadString(section, keys::AccountCertKey(i + 1), QString())
                .split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

MailAccount MailAccountOf(const AccountRecord& record, const Settings& settings) {
    MailAccount account = MailAccountOf(record, CaFileOf(settings));
    account.TrustedCertificates = TrustedCertificatesOf(settings, record.AccountName);
    // Values of 0 or less keep the net::limits defaults. The multiplication is done in qint64, so
    // 4096 MB gives 4294967296 bytes without overflow.
    if (const std::int32_t megabytes = settings.Integer(keys::MaxMessageMB, Reader::MainWindow); megabytes > 0)
        account.MaxMessageBytes = qint64(megabytes) * 1024 * 1024;
    if (const std::int32_t count = settings.Integer(keys::MaxListCount, Reader::MainWindow); count > 0)
        account.MaxListCount = count;
    account.AllowPlainLogin = settings.Flag(keys::AllowPlainLogin, Reader::MainWindow);
    return account;
}

void SetupPop(TQelPOP& pop, const MailAccount& account) {
    pop.Host = account.PopHost;
    pop.Port = account.PopPort;
    pop.UserId = account.UserId;
    pop.UserPasswd = CryptMe(QStringLiteral("D"), account.CipheredPassword);
    pop.TimeOut = account.TimeOutMs;
    pop.CaFile = account.CaFile;
    // Empty when the user trusted no certificate for this host and port.
    pop.PinnedSha256 = TrustedFingerprint(account.TrustedCertificates, account.PopHost, account.PopPort);
    pop.MaxMessageBytes = account.MaxMessageBytes;
    pop.MaxListCount = account.MaxListCount;
    pop.AllowPlainLogin = account.AllowPlainLogin;
}

void SetupSmtp(TQelSMTP& smtp, const MailAccount& account) {
    smtp.Host = account.SmtpHost;
    smtp.Port = account.SmtpPort;
    // No stored password: the server is not asked to authenticate.
    if (!account.CipheredPassword.isEmpty()) {
        smtp.UserId = account.UserId;
        smtp.UserPasswd = CryptMe(QStringLiteral("D"), account.CipheredPassword);
    }
    smtp.TimeOut = account.TimeOutMs;
    smtp.CaFile = account.CaFile;
    smtp.PinnedSha256 = TrustedFingerprint(account.TrustedCertificates, account.SmtpHost, account.SmtpPort);
}

QString SessionFailureText(const QString& reportedError, const QString& replyStatus, const QString& replyText) {
    if (!reportedError.trimmed().isEmpty())
        return reportedError.trimmed();
    // Status and text are joined by a space. With both blank the space trims away and the fixed
    // text below is used; a status of "-ERR" with no text gives "-ERR".
    const QString reply = (replyStatus + u' ' + replyText).trimmed();
    if (!reply.isEmpty())
        return reply;
    return QStringLiteral("The connection to the server failed");
}

} // namespace core
