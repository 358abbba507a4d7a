// SPDX-License-Identifier: GPL-3.0-or-later
// Mail-account records of the settings file and the password cipher.
#include "Accounts.h"

#include "IniFile.h"
#include "RecordFile.h"
#include "SettingsKeys.h"

#include <QRandomGenerator>

namespace core {

namespace {

// `j` is a 1-based key position, so keyByte(1) is the key's first character.
std::uint8_t keyByte(int j) {
    return static_cast<std::uint8_t>(CryptKey[static_cast<std::size_t>(j - 1)]);
}

// Cycles 1 to the key's length and back to 1, so with a six-character key position 6 is followed
// by 1.
int nextKeyPosition(int j) {
    return j < static_cast<int>(CryptKey.size()) ? j + 1 : 1;
}

// One or two hexadecimal digits at 0-based position i; an odd-length text ends in a one-digit pair.
int readPair(const QString& cipher, qsizetype i) {
    // At the last index of an odd-length text mid gives one digit; past the end it gives an empty
    // pair, which throws.
    const QString pair = cipher.mid(i, 2);
    bool ok = !pair.isEmpty();
    for (const QChar c : pair)
        ok = ok && QStringView(u"0123456789ABCDEFabcdef").contains(c);
    if (!ok)
        throw EConvertError("'" + pair.toStdString() + "' is not a valid integer value");
    // The digits were checked above, so the base-16 conversion can't fail.
    return pair.toInt(nullptr, 16);
}

} // namespace

// The output starts with the seed as two hex digits, then one pair per byte: s = ((s + byte) %
// 255) XOR the key byte, each step chained on the previous output. Seed 0x10 and byte 0x41 give
// (16 + 65) % 255 = 81 before the XOR; two bytes give six digits in all.
QString EncipherBytes(const QByteArray& plain, std::uint8_t seed) {
    QString out = QStringLiteral("%1").arg(seed, 2, 16, QLatin1Char('0'));
    int s = seed;
    int j = 0;
    for (const char c : plain) {
        j = nextKeyPosition(j);
        s = ((s + static_cast<std::uint8_t>(c)) % 255) ^ keyByte(j);
        out += QStringLiteral("%1").arg(s, 2, 16, QLatin1Char('0'));
    }
    return out.toUpper();
}

// Reverses each step: XOR with the key byte recovers (prev + byte) % 255, and prev is subtracted,
// adding 255 back when the result is not above prev.
QByteArray DecipherBytes(const QString& cipher) {
    int prev = readPair(cipher, 0);
    QByteArray plain;
    int j = 0;
    qsizetype i = 2;
    do {
        const int v = readPair(cipher, i);
        j = nextKeyPosition(j);
        const int d = v ^ keyByte(j);
        plain += static_cast<char>(prev < d ? d - prev : d - prev + 255);
        prev = v;
        i += 2;
    } while (i < cipher.size());
    return plain;
}

QString CryptMe(const QString& mode, const QString& text, std::optional<std::uint8_t> seed) {
    if (mode == u"E") {
        const auto fresh = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256));
        // A fresh seed is drawn even when `seed` is given; value_or then picks the given one. The
        // mode test is case-sensitive.
        return EncipherBytes(text.toUtf8(), seed.value_or(fresh));
    }
    if (mode == u"D") {
        return TextOfBytes(DecipherBytes(text));
    }
    return {};
}

// Each "|" closes the collected text into the next field in record order until nine are filled;
// the rest always becomes FullName. "a|b" gives AccountName "a" and FullName "b", every other
// field empty.
AccountRecord TakePara(const QString& record) {
    AccountRecord account;
    QString* fields[AccountFieldCount] = {
        &account.AccountName, &account.PopServer,  &account.LoginName,  &account.CipheredPassword, &account.PortText,
        &account.CheckIt,     &account.TimeOutSec, &account.SmtpServer, &account.EMailAddress,     &account.FullName};
    int field = 0;
    QString collected;
    for (const QChar c : record) {
        if (c != AccountSeparator) {
            collected += c;
            continue;
        }
        if (field < AccountFieldCount - 1)
            *fields[field++] = collected;
        collected.clear();
    }
    account.FullName = collected;
    return account;
}

// Writes the fields in the same order TakePara reads them, so splitting the joined text gives the
// record back when no field holds "|".
QString JoinRecord(const AccountRecord& a) {
    return QStringList{a.AccountName, a.PopServer,  a.LoginName,  a.CipheredPassword, a.PortText,
                       a.CheckIt,     a.TimeOutSec, a.SmtpServer, a.EMailAddress,     a.FullName}
        .join(AccountSeparator);
}

QStringList FillAccount(const TIniFile& ini) {
    // One pass that stops at the first blank value: counting the records in a separate pass once let a
    // blank-but-not-empty record be counted but not stored, and an account was checked twice.
    const QString section = QString::fromLatin1(keys::Accounts.data(), qsizetype(keys::Accounts.size()));
    QStringList list;
    for (int n = 1;; ++n) {
        const QString value = ini.ReadString(section, keys::AccountKey(n), QString());
        // Reading stops at the first blank: with Account1, Account2 and Account4 set but Account3
        // blank, only two records are read.
        if (value.trimmed().isEmpty())
            break;
        list << value;
    }
    return list;
}

} // namespace core
