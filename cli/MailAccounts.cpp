// SPDX-License-Identifier: GPL-3.0-or-later
// What the account and mail subcommands of mervo-cli share: the settings file, account lookup, configured sessions.
#include "cli/MailAccounts.h"

#include "cli/Commands.h"
#include "core/MailSession.h"
#include "mail/QelPOP3.h"
#include "platform/AppPaths.h"

namespace cli {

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

bool OpenMailbox(TQelPOP& pop, QString& error) {
    QString reported;
    pop.OnError = [&reported](QObject*, int, const QString& msg) {
        reported = msg;
    };
    pop.Connect();
    const bool connected = !pop.Failed;
    const bool loggedIn = connected && pop.Login();
    // The handler writes to this function's own variable: it must not outlive it, or a later refusal in the
    // session (a RETR of a message that isn't there) writes into a stack frame long gone.
    pop.OnError = nullptr;
    if (!connected) {
        error = core::SessionFailureText(reported, pop.ReplyStatus, pop.ReplyText);
        pop.Quit();
        return false;
    }
    if (!loggedIn) {
        error = QStringLiteral("login refused: ") + core::SessionFailureText(reported, pop.ReplyStatus, pop.ReplyText);
        return false;
    }
    return true;
}

int Fail(const QString& text) {
    Err(QStringLiteral("mervo-cli: ") + text + u'\n');
    return 1;
}

} // namespace cli
