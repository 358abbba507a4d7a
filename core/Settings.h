// SPDX-License-Identifier: GPL-3.0-or-later
// Typed reads and writes of the settings file through the key table.
#pragma once

#include "Colour.h"
#include "IniFile.h"
#include "SettingsKeys.h"

namespace core {

inline constexpr std::string_view SettingsFileName = "Mervo.ini";

class Settings {
public:
    // appDir ends with "/"; the file is appDir + "Mervo.ini".
    explicit Settings(const QString& appDir);

    TIniFile& Ini() { return FIni; }
    const TIniFile& Ini() const { return FIni; }

    QString Text(const SettingKey& key, Reader reader) const;
    // A number that can't be read gives the reader's default.
    std::int32_t Integer(const SettingKey& key, Reader reader) const;
    bool Flag(const SettingKey& key, Reader reader) const;
    // A colour text that can't be read gives the reader's default, so start-up goes on.
    TColor Colour(const SettingKey& key, Reader reader) const;

    bool SetText(const SettingKey& key, const QString& value);
    bool SetInteger(const SettingKey& key, std::int32_t value);
    bool SetFlag(const SettingKey& key, bool on);
    bool SetColour(const SettingKey& key, TColor value);

private:
    TIniFile FIni;
};

} // namespace core
