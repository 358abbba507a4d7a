// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts window's rules without the window: the records, adding, modifying and deleting, one save.
#pragma once

#include "Accounts.h"
#include "Settings.h"

#include <QString>
#include <QStringList>
#include <string_view>

namespace core {

// The word enciphered in place of a blank account password.
inline constexpr std::string_view BlankAccountPassword = "password";

// What the user typed for one account; the password in plain text.
struct AccountFields {
    QString AccountName;
    QString PopServer;
    QString SmtpServer;
    QString LoginName;
    QString Password;
    QString FullName;
    QString EMailAddress;
    QString PortText;
    QString TimeOutSec;
    bool CheckIt = true;
};

enum class AccountRefusal { None, BlankName, SameName, Separator };

class AccountList {
public:
    // The records of [Accounts], in key order.
    static AccountList Load(const Settings& ini);

    const QStringList& Records() const { return FRecords; }
    int Count() const { return int(FRecords.size()); }
    static QString NameOf(const QString& record);
    // The record's fields as the window shows them; a password that can't be deciphered shows blank.
    AccountFields FieldsOf(int index) const;

    // Why the fields can't become a new record (index -1) or replace record `index`.
    AccountRefusal Check(const AccountFields& fields, int index) const;
    // The message for a refusal when adding or when modifying.
    static QString RefusalText(AccountRefusal refusal, bool adding);
    // The record the fields make, blanks replaced; throws EConvertError for a port or time-out that is
    // no whole number.
    static QString BuildRecord(const AccountFields& fields);

    // Each changes the list only; Save writes it. A record keeps the certificates trusted for it.
    void Append(const QString& record) {
        FRecords.append(record);
        FTrusted.append(QStringList());
    }
    void Replace(int index, const QString& record) { FRecords[index] = record; }
    void Remove(int index) {
        FRecords.removeAt(index);
        FTrusted.removeAt(index);
    }
    // The certificates trusted for record `index` ("host:port=SHA-256 hex" entries, see MailSession.h).
    QStringList Trusted(int index) const { return FTrusted.value(index); }
    void SetTrusted(int index, const QStringList& entries) { FTrusted[index] = entries; }

    // The whole section in one atomic save, renumbered from "Account1" without gaps (each record's trusted
    // certificates beside it); false when the file
    // could not be written (it is then unchanged).
    bool Save(const Settings& ini) const;

private:
    QStringList FRecords;
    QList<QStringList> FTrusted;
};

} // namespace core
