// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: a classic INI text read and written key by key, with nothing cached between calls.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace core {

// Every call reads the file afresh and every write is saved at once, atomically, so that two windows
// writing different keys never overwrite each other. Section and key names are matched without regard
// to case; lines that a write does not touch keep their text and spelling. The file holds enciphered
// passwords, so it is written with mode 0600.
class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A value that is not a whole number (decimal, or hexadecimal after "$" or "0x") gives the default.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const;

    // Each returns false when the file could not be saved; the file is then unchanged.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, std::int32_t value);
    bool DeleteKey(const QString& section, const QString& key);

private:
    QString FFileName;
};

// A number as the settings file and its colour texts write one: decimal with an optional sign, or
// hexadecimal after "$" or "0x". Nothing for any other text; the caller checks the range it accepts.
std::optional<std::int64_t> ReadSettingsNumber(const QString& text);

// Reads a whole number the way the settings file stores one; nothing on failure.
bool ParseIniInteger(const QString& text, std::int32_t& value);

} // namespace core
