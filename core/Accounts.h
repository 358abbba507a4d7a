// SPDX-License-Identifier: GPL-3.0-or-later
// Mail-account records of the settings file and the password cipher.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace core {

class TIniFile;

// Raised where a text that must be a number is not one, as the settings readers' callers expect.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ten "|"-separated fields of one account record, in record order.
struct AccountRecord {
    QString AccountName;
    QString PopServer;
    QString LoginName;
    QString CipheredPassword;
    QString PortText;
    QString CheckIt;
    QString TimeOutSec;
    QString SmtpServer;
    QString EMailAddress;
    QString FullName;
};

inline constexpr int AccountFieldCount = 10;
inline constexpr QChar AccountSeparator = u'|';

// The cipher's key: the same wherever records or the ICQ password are written and read.
inline constexpr std::string_view CryptKey = "QelMzv";
// The ICQ password is enciphered with this seed instead of a random one.
inline constexpr std::uint8_t IcqSeed = 0x5A;

// Mode "E" enciphers with a fresh random seed (or `seed` when given); "D" deciphers and throws
// EConvertError on a text that holds no readable pair after the first one. Any other mode gives "".
// Passwords are enciphered as UTF-8 bytes; a deciphered text that is not UTF-8 is read as Latin-1.
QString CryptMe(const QString& mode, const QString& text, std::optional<std::uint8_t> seed = std::nullopt);
// The byte-level cipher under CryptMe, for callers that hold bytes rather than text.
QString EncipherBytes(const QByteArray& plain, std::uint8_t seed);
QByteArray DecipherBytes(const QString& cipher);

// Splits one record. The text after the last "|" is always the full name; a tenth or later "|" closes
// a field that is dropped. Fields a short record lacks are empty, never left from another record.
AccountRecord TakePara(const QString& record);
QString JoinRecord(const AccountRecord& account);

// "Account1", "Account2", ... up to the first missing or blank value.
QStringList FillAccount(const TIniFile& ini);

} // namespace core
