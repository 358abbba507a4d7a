// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window's rules without the window: the records, adding, modifying and deleting, one save.
#include "AccountList.h"

#include "SettingsBatch.h"

namespace core {

namespace {

// The section name is a Latin-1 string_view, copied with its explicit length so it needs no
// terminating null.
QString accountsSection() {
    return QString::fromLatin1(keys::Accounts.data(), qsizetype(keys::Accounts.size()));
}

// Whitespace-only text counts as blank; other text is returned as typed, untrimmed.
QString orIfBlank(const QString& text, const char* replacement) {
    return text.trimmed().isEmpty() ? QString::fromLatin1(replacement) : text;
}

// A blank field counts as 0; any other text must be a whole number, as the record stores one.
std::int32_t numberOf(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    std::int32_t value = 0;
    // The trimmed text is parsed, so " 995 " gives 995; "99x" throws, and the message quotes the
    // text as typed.
    if (!ParseIniInteger(text.trimmed(), value))
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

} // namespace

// Certificate lists are read beside the records; record i pairs with the 1-based key i + 1, and a
// missing key splits to an empty list, so FTrusted always has as many entries as FRecords.
AccountList AccountList::Load(const Settings& ini) {
    AccountList list;
    list.FRecords = FillAccount(ini.Ini());
    for (int i = 0; i < list.FRecords.size(); ++i)
        list.FTrusted.append(ini.Ini()
                                 .ReadString(accountsSection(), keys::AccountCertKey(i + 1), QString())
                                 .split(u' ', Qt::SkipEmptyParts));
    return list;
}

// The text before the first "|"; a record holding no "|" is its own name.
QString AccountList::NameOf(const QString& record) {
    return record.section(AccountSeparator, 0, 0);
}

AccountFields AccountList::FieldsOf(int index) const {
    // An index out of range gives an empty record, whose password then fails to decipher and shows
    // blank.
    const AccountRecord a = TakePara(FRecords.value(index));
    AccountFields f;
    f.AccountName = a.AccountName;
    f.PopServer = a.PopServer;
    f.SmtpServer = a.SmtpServer;
    f.LoginName = a.LoginName;
    try {
        // A cipher that can't be read clears the password instead of letting the exception reach
        // the window.
        f.Password = CryptMe(QStringLiteral("D"), a.CipheredPassword);
    } catch (const EConvertError&) {
        f.Password.clear();
    }
    f.FullName = a.FullName;
    f.EMailAddress = a.EMailAddress;
    f.PortText = a.PortText;
    f.TimeOutSec = a.TimeOutSec;
    // Only exactly "1" counts as checked; any other stored text shows unchecked.
    f.CheckIt = a.CheckIt == u"1";
    return f;
}

AccountRefusal AccountList::Check(const AccountFields& fields, int index) const {
    if (fields.AccountName.trimmed().isEmpty())
        return AccountRefusal::BlankName;
    // Skipping `index` lets a modified record keep its own name; with -1, for adding, every record
    // is compared. Names are compared case-sensitively.
    for (int i = 0; i < FRecords.size(); ++i) {
        if (i != index && NameOf(FRecords.at(i)) == fields.AccountName)
            return AccountRefusal::SameName;
    }
    // A "|" separates the stored fields, so one typed into a field would split the record; the password
    // is stored enciphered and may hold one.
    for (const QString* text : {&fields.AccountName, &fields.PopServer, &fields.SmtpServer, &fields.LoginName,
                                &fields.FullName, &fields.EMailAddress, &fields.PortText, &fields.TimeOutSec}) {
        // The password is left out of this check.
        if (text->contains(AccountSeparator))
            return AccountRefusal::Separator;
    }
    return AccountRefusal::None;
}

// Only the two name refusals change wording between adding and modifying; None gives an empty
// text.
QString AccountList::RefusalText(AccountRefusal refusal, bool adding) {
    switch (refusal) {
    case AccountRefusal::BlankName:
        return adding ? QStringLiteral("You must specify at least a server name")
                      : QStringLiteral("You must specify a server name");
    case AccountRefusal::SameName:
        return adding ? QStringLiteral(" Another entry have the same connection name")
                      : QStringLiteral(" You cannot modify it because another entry have to same name");
    case AccountRefusal::Separator:
        return QStringLiteral("An account field can't hold the character \"|\".");
    case AccountRefusal::None:
        break;
    }
    return {};
}

QString AccountList::BuildRecord(const AccountFields& f) {
    // Both numbers are parsed before anything is built, so a bad port or time-out throws before
    // the password is enciphered.
    const std::int32_t port = numberOf(f.PortText);
    const std::int32_t timeOut = numberOf(f.TimeOutSec);
    AccountRecord a;
    a.AccountName = f.AccountName;
    a.PopServer = orIfBlank(f.PopServer, "undefined");
    a.LoginName = orIfBlank(f.LoginName, "no login name defined");
    // A blank password is stored as BlankAccountPassword enciphered, so FieldsOf later shows that
    // word, not a blank.
    const QString password =
        f.Password.trimmed().isEmpty()
            ? QString::fromLatin1(BlankAccountPassword.data(), qsizetype(BlankAccountPassword.size()))
            : f.Password;
    // Each build draws a fresh random seed, so saving the same password gives a different cipher
    // text.
    a.CipheredPassword = CryptMe(QStringLiteral("E"), password);
    // Blank and "0" both become "110"; "995" stays "995". The time-out below falls back to "30"
    // the same way.
    a.PortText = port == 0 ? QStringLiteral("110") : QString::number(port);
    a.CheckIt = f.CheckIt ? QStringLiteral("1") : QStringLiteral("0");
    a.TimeOutSec = timeOut == 0 ? QStringLiteral("30") : QString::number(timeOut);
    a.SmtpServer = orIfBlank(f.SmtpServer, "undefined");
    a.EMailAddress = orIfBlank(f.EMailAddress, "no email address defined");
    a.FullName = orIfBlank(f.FullName, "No user name defined");
    return JoinRecord(a);
}

// Every key of the section is deleted from the staged copy, including old certificate keys and
// keys past the new count, then the records are written renumbered.
bool AccountList::Save(const Settings& ini) const {
    SettingsBatch batch(ini);
    TIniFile& staged = batch.Staged().Ini();
    bool ok = true;
    for (const QString& key : staged.ReadSection(accountsSection()))
        ok &= staged.DeleteKey(accountsSection(), key);
    for (int i = 0; i < FRecords.size(); ++i) {
        ok &= staged.WriteString(accountsSection(), keys::AccountKey(i + 1), FRecords.at(i));
        // An account with no trusted certificates gets no certificate key at all.
        if (const QStringList trusted = FTrusted.value(i); !trusted.isEmpty())
            ok &= staged.WriteString(accountsSection(), keys::AccountCertKey(i + 1), trusted.join(u' '));
    }
    // Commit runs only when every staged delete and write succeeded; otherwise the file is left as
    // it was.
    return ok && batch.Commit();
}

} // namespace core
