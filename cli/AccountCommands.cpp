// SPDX-License-Identifier: GPL-3.0-or-later
// mervo-cli account add|list|remove: the account records of the settings file, as the accounts window writes them.
#include "cli/Commands.h"
#include "cli/MailAccounts.h"
#include "cli/TerminalEcho.h"
#include "core/SettingsKeys.h"
#include "mail/QelSMTP.h"
#include "net/LineStream.h"

#include <QFile>

#include <cstdio>

namespace {

using core::AccountRecord;

// Returns the value after the first occurrence of option and removes both words from arguments, so
// whatever is left after all lookups was not recognised. An absent option gives an empty string
// and leaves missingValue alone. An option in last place sets missingValue. The flag is only ever
// set, so one flag serves every lookup of a call. Example: {"--pop", "host:995", "--user"} asked
// for "--pop" gives "host:995" and leaves {"--user"}; asking for "--user" then sets the flag.
QString OptionValue(QStringList& arguments, const QString& option, bool& missingValue) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0) {
        return {};
    }
    if (at + 1 >= arguments.size()) {
        missingValue = true;
        return {};
    }
    const QString value = arguments.at(at + 1);
    // Only this occurrence is removed; a repeated option stays behind and makes Add refuse the
    // command.
    arguments.remove(at, 2);
    return value;
}

// toUInt fails on empty or non-numeric text, so a missing port is refused too; "0" and "65536"
// fall outside 1 to 65535.
bool ValidPort(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok && port > 0 && port <= 65535;
}

// The password comes on standard input so that it never shows in a process list or a shell history,
// nor, typed at a terminal, on the screen.
QString ReadPassword() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return {};
    }
    // echoOff lives until the function returns, so whatever it changes holds for the read. The
    // prompt goes to standard error, and only when echoOff reports itself active, so piped input
    // prints nothing.
    const cli::TerminalEchoOff echoOff;
    if (echoOff.Active()) {
        cli::Err(QStringLiteral("Password: "));
    }
    QByteArray bytes = in.readLine(4096);
    // Strips every trailing CR and LF, so "secret\r\n" becomes "secret"; a stored password can't
    // end in either.
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) {
        bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}

// Writes the records under keys numbered from 1 in list order. It then deletes the numbers from
// records.size() + 1 up to previousCount, so no stale tail is kept. Example: three accounts before
// a removal and two after writes keys 1 and 2 and deletes key 3. An add passes the old count, so
// nothing is deleted. The first failing write or delete returns false; keys already written stay
// written.
bool WriteRecords(core::Settings& settings, const QStringList& records, int previousCount) {
    const QString section = QString::fromLatin1(core::keys::Accounts.data(), qsizetype(core::keys::Accounts.size()));
    for (int i = 0; i < records.size(); ++i) {
        if (!settings.Ini().WriteString(section, core::keys::AccountKey(i + 1), records.at(i))) {
            return false;
        }
    }
    for (int n = int(records.size()) + 1; n <= previousCount; ++n) {
        if (!settings.Ini().DeleteKey(section, core::keys::AccountKey(n))) {
            return false;
        }
    }
    return true;
}

int Add(QStringList arguments) {
    if (arguments.isEmpty() || arguments.first().startsWith(QStringLiteral("--"))) {
        return cli::Fail(QStringLiteral("account add: give the account's name"));
    }
    const QString name = arguments.takeFirst();
    bool missing = false;
    const QString pop = OptionValue(arguments, QStringLiteral("--pop"), missing);
    const QString user = OptionValue(arguments, QStringLiteral("--user"), missing);
    const QString smtp = OptionValue(arguments, QStringLiteral("--smtp"), missing);
    const QString email = OptionValue(arguments, QStringLiteral("--email"), missing);
    const QString fullName = OptionValue(arguments, QStringLiteral("--name"), missing);
    const bool noCheck = arguments.removeAll(QStringLiteral("--no-check")) > 0;
    // Anything left over is an unknown option, a repeat or a stray word. Any of these, or an
    // option without its value, is refused.
    if (missing || !arguments.isEmpty()) {
        return cli::Fail(QStringLiteral("account add: usage: account add NAME --pop HOST[:PORT] --user LOGIN "
                                        "--smtp HOST[:PORT] --email ADDRESS --name FULLNAME [--no-check]"));
    }
    for (const QString& value : {name, pop, user, smtp, email, fullName}) {
        // A "|" would split the record; a line break would end the settings line.
        if (value.contains(u'|') || net::HasLineBreak(value)) {
            return cli::Fail(QStringLiteral("account add: a value holds \"|\" or a line break: ") + value);
        }
    }
    // A name of blanks only is refused; the other values may be empty and get placeholders below.
    if (name.trimmed().isEmpty()) {
        return cli::Fail(QStringLiteral("account add: You must specify at least a server name"));
    }
    core::Settings settings = cli::OpenSettings();
    const QStringList records = cli::AccountRecords(settings);
    if (cli::FindAccount(settings, name)) {
        return cli::Fail(QStringLiteral("account add: another account is named ") + name);
    }
    AccountRecord account;
    account.AccountName = name;
    QString popHost;
    QString popPort;
    // SplitServer is given "110" as the default port here and "25" for SMTP. The POP port is
    // always checked. The SMTP port is checked only when --smtp was given, so an account without
    // SMTP is accepted and stored as "undefined".
    SplitServer(pop, QStringLiteral("110"), popHost, popPort);
    if (!ValidPort(popPort)) {
        return cli::Fail(QStringLiteral("account add: no valid port in ") + pop);
    }
    QString smtpHost;
    QString smtpPort;
    SplitServer(smtp, QStringLiteral("25"), smtpHost, smtpPort);
    if (!smtp.trimmed().isEmpty() && !ValidPort(smtpPort)) {
        return cli::Fail(QStringLiteral("account add: no valid port in ") + smtp);
    }
    // Read only after every check above has passed, so a usage error never waits for input.
    const QString password = ReadPassword();
    if (password.isEmpty()) {
        return cli::Fail(QStringLiteral("account add: no password on standard input"));
    }
    // Empty values get fixed placeholder texts. The POP host and port go in separate fields, while
    // SmtpServer keeps the trimmed --smtp text with any port still in it.
    account.PopServer = popHost.trimmed().isEmpty() ? QStringLiteral("undefined") : popHost.trimmed();
    account.LoginName = user.trimmed().isEmpty() ? QStringLiteral("no login name defined") : user;
    // Only what core::CryptMe returns for the password is stored, never the plain text.
    account.CipheredPassword = core::CryptMe(QStringLiteral("E"), password);
    account.PortText = popPort;
    // "1" makes the check subcommand include the account; --no-check stores "0", and check skips
    // it.
    account.CheckIt = noCheck ? QStringLiteral("0") : QStringLiteral("1");
    account.TimeOutSec = QStringLiteral("60");
    account.SmtpServer = smtp.trimmed().isEmpty() ? QStringLiteral("undefined") : smtp.trimmed();
    account.EMailAddress = email.trimmed().isEmpty() ? QStringLiteral("no email address defined") : email;
    account.FullName = fullName.trimmed().isEmpty() ? QStringLiteral("No user name defined") : fullName;
    if (!WriteRecords(settings, records + QStringList{core::JoinRecord(account)}, int(records.size()))) {
        return cli::Fail(QStringLiteral("account add: can't write ") + settings.Ini().FileName());
    }
    return 0;
}

int List() {
    const core::Settings settings = cli::OpenSettings();
    for (const QString& record : cli::AccountRecords(settings)) {
        const AccountRecord a = core::TakePara(record);
        cli::Out(a.AccountName + QStringLiteral("\tpop=") + a.PopServer + u':' + a.PortText +
                 QStringLiteral("\tuser=") + a.LoginName + QStringLiteral("\tsmtp=") + a.SmtpServer +
                 QStringLiteral("\temail=") + a.EMailAddress + QStringLiteral("\tname=") + a.FullName +
                 QStringLiteral("\tcheck=") + a.CheckIt + u'\n');
    }
    return 0;
}

// Keeps every record whose name differs from the one given, by exact comparison, and writes the
// rest back renumbered, so all records with that name go. Example: with A, B, C, removing B writes
// C under key 2 and deletes key 3.
int Remove(const QStringList& arguments) {
    if (arguments.size() != 1) {
        return cli::Fail(QStringLiteral("account remove: usage: account remove NAME"));
    }
    core::Settings settings = cli::OpenSettings();
    const QStringList records = cli::AccountRecords(settings);
    QStringList kept;
    for (const QString& record : records) {
        if (core::TakePara(record).AccountName != arguments.first()) {
            kept << record;
        }
    }
    if (kept.size() == records.size()) {
        return cli::Fail(QStringLiteral("account remove: no account named ") + arguments.first());
    }
    if (!WriteRecords(settings, kept, int(records.size()))) {
        return cli::Fail(QStringLiteral("account remove: can't write ") + settings.Ini().FileName());
    }
    return 0;
}

int RunAccount(const QStringList& arguments) {
    const QString action = arguments.value(0);
    if (action == QStringLiteral("add")) {
        return Add(arguments.mid(1));
    }
    if (action == QStringLiteral("list") && arguments.size() == 1) {
        return List();
    }
    if (action == QStringLiteral("remove")) {
        return Remove(arguments.mid(1));
    }
    return cli::Fail(QStringLiteral("account: usage: account add|list|remove ..."));
}

const bool registered = cli::Register(
    {"account",
     "add NAME --pop HOST[:PORT] --user LOGIN --smtp HOST[:PORT] --email ADDRESS --name FULLNAME [--no-check] "
     "(password on standard input) | list | remove NAME",
     RunAccount});

} // namespace
