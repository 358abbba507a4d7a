// SPDX-License-Identifier: GPL-3.0-or-later
// Typed reads and writes of the settings file through the key table.
#include "Settings.h"

namespace core {

// Takes the reader's own default; if it is empty, takes the first non-empty entry in table order,
// and gives an empty text when every entry is empty. For example, an empty reader entry with
// entries "" and "5" yields "5".
QString SettingKey::DefaultFor(Reader reader) const {
    std::string_view value = defaults[static_cast<std::size_t>(reader)];
    for (std::size_t i = 0; value.empty() && i < defaults.size(); ++i)
        value = defaults[i];
    // The explicit size is needed because a string_view is not null-terminated.
    return QString::fromLatin1(value.data(), qsizetype(value.size()));
}

QString keys::AccountKey(int n) {
    return QString::fromLatin1(AccountPrefix.data(), qsizetype(AccountPrefix.size())) + QString::number(n);
}

QString keys::AccountCertKey(int n) {
    return AccountKey(n) + QString::fromLatin1(AccountCertSuffix.data(), qsizetype(AccountCertSuffix.size()));
}

Settings::Settings(const QString& appDir)
    : FIni(appDir + QString::fromLatin1(SettingsFileName.data(), qsizetype(SettingsFileName.size()))) {}

QString Settings::Text(const SettingKey& key, Reader reader) const {
    return FIni.ReadString(key.Section(), key.Name(), key.DefaultFor(reader));
}

// If the default text does not parse, fallback stays 0, so an unreadable stored number then reads
// as 0.
std::int32_t Settings::Integer(const SettingKey& key, Reader reader) const {
    std::int32_t fallback = 0;
    ParseIniInteger(key.DefaultFor(reader), fallback);
    return FIni.ReadInteger(key.Section(), key.Name(), fallback);
}

bool Settings::Flag(const SettingKey& key, Reader reader) const {
    const std::int32_t value = Integer(key, reader);
    // Under WhenOne only exactly 1 is on, so a stored 2 reads as off; the other rule treats any
    // nonzero value as on.
    return key.flagOn == FlagOn::WhenOne ? value == 1 : value != 0;
}

TColor Settings::Colour(const SettingKey& key, Reader reader) const {
    // Two fallbacks in turn: unreadable stored text gives the reader's default colour, and a
    // default that itself does not parse gives clNone.
    const TColor fallback = StringToColor(key.DefaultFor(reader)).value_or(clNone);
    return StringToColor(FIni.ReadString(key.Section(), key.Name(), key.DefaultFor(reader))).value_or(fallback);
}

bool Settings::SetText(const SettingKey& key, const QString& value) {
    // Writes go under WriteName, which need not be the Name that reads use.
    return FIni.WriteString(key.Section(), key.WriteName(), value);
}

bool Settings::SetInteger(const SettingKey& key, std::int32_t value) {
    return FIni.WriteInteger(key.Section(), key.WriteName(), value);
}

bool Settings::SetFlag(const SettingKey& key, bool on) {
    // Storing only 0 or 1 reads back correctly under either flag rule.
    return SetInteger(key, on ? 1 : 0);
}

bool Settings::SetColour(const SettingKey& key, TColor value) {
    return SetText(key, ColorToString(value));
}

} // namespace core
