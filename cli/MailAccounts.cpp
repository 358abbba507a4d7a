// What the account and mail subcommands of mervo-cli share: the settings file, account lookup, configured sessions.
#include "cli/MailAccounts.h"

#include "cli/Commands.h"
#include "core/SettingsKeys.h"
#include "mail/QelPOP3.h"
#include "mail/QelSMTP.h"
#include "platform/AppPaths.h"

namespace cli {

namespace {

QString CaFileOf(const core::Settings& settings) {
    return settings.Text(core::keys::CAFile, core::Reader::MainWindow).trimmed();
}

int TimeOutOf(const core::AccountRecord& account) {
    bool ok = false;
    const int seconds = account.TimeOutSec.trimmed().toInt(&ok);
    return ok && seconds > 0 && seconds < 24 * 3600 ? seconds * 1000 : 0;
}

} // namespace

core::Settings OpenSettings() {
    return core::Settings(platform::ResolveAppDir());
}

QStringList AccountRecords(const core::Settings& settings) {
    return core::FillAccount(settings.Ini());
}

std::optional<core::AccountRecord> FindAccount(const core::Settings& settings, const QString& name) {
    for (const QString& record : AccountRecords(settings)) {
        const core::AccountRecord account = core::TakePara(record);
        if (account.AccountName == name) {
            return account;
        }
    }
    return std::nullopt;
}

void SetupPop(TQelPOP& pop, const core::AccountRecord& account, const core::Settings& settings) {
    pop.Host = account.PopServer.trimmed();
    pop.Port = account.PortText.trimmed();
    pop.UserId = account.LoginName;
    pop.UserPasswd = core::CryptMe(QStringLiteral("D"), account.CipheredPassword);
    pop.TimeOut = TimeOutOf(account);
    pop.CaFile = CaFileOf(settings);
}

void SetupSmtp(TQelSMTP& smtp, const core::AccountRecord& account, const core::Settings& settings) {
    SplitServer(account.SmtpServer, QStringLiteral("25"), smtp.Host, smtp.Port);
    smtp.UserId = account.LoginName;
    smtp.UserPasswd = core::CryptMe(QStringLiteral("D"), account.CipheredPassword);
    smtp.TimeOut = TimeOutOf(account);
    smtp.CaFile = CaFileOf(settings);
}

bool OpenMailbox(TQelPOP& pop, QString& error) {
    pop.OnError = [&error](QObject*, int code, const QString& msg) {
        error = QStringLiteral("%1 (%2)").arg(msg).arg(code);
    };
    pop.Connect();
    if (pop.Failed) {
        if (error.isEmpty()) {
            error = QStringLiteral("the server refused the connection: %1").arg(pop.ReplyText);
        }
        pop.Quit();
        return false;
    }
    if (!pop.Login()) {
        error = QStringLiteral("login refused: ") + error;
        return false;
    }
    return true;
}

int Fail(const QString& text) {
    Err(QStringLiteral("mervo-cli: ") + text + u'\n');
    return 1;
}

} // namespace cli
