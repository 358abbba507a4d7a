// SPDX-License-Identifier: GPL-3.0-or-later
// Colour texts of skins: "red,green,blue" in decimal, turned into a colour through six hexadecimal digits.
#include "SkinColour.h"

#include "core/IniFile.h"

#include <cstdint>

namespace skin {

namespace {

std::optional<std::int32_t> wholeNumber(const QString& text) {
    std::int32_t value = 0;
    if (!core::ParseIniInteger(text, value))
        return std::nullopt;
    return value;
}

// At least two upper-case digits; a negative number shows its 32-bit pattern, as the join expects.
QString hexPart(std::int32_t value) {
    return QString::number(static_cast<std::uint32_t>(value), 16).toUpper().rightJustified(2, u'0');
}

} // namespace

std::optional<core::TColor> MyColor(const QString& text) {
    std::int32_t red = 0;
    std::int32_t green = 0;
    bool seenComma = false;
    QString collected;
    for (const QChar c : text) {
        if (c != u',') {
            collected += c;
            continue;
        }
        const auto value = wholeNumber(collected);
        if (!value)
            return std::nullopt;
        (seenComma ? green : red) = *value;
        seenComma = true;
        collected.clear();
    }
    const auto blue = wholeNumber(collected);
    if (!blue)
        return std::nullopt;
    return HexToTColor(hexPart(red) + hexPart(green) + hexPart(*blue));
}

std::optional<core::TColor> HexToTColor(const QString& text) {
    if (text.size() < 6)
        return std::nullopt;
    std::uint32_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Two hexadecimal digits and nothing else: no sign, no blank.
        const QString pair = text.mid(i * 2, 2);
        for (const QChar c : pair) {
            if (!(c >= u'0' && c <= u'9') && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
                return std::nullopt;
        }
        parts[i] = pair.toUInt(&ok, 16) & 0xFFu;
        if (!ok)
            return std::nullopt;
    }
    return static_cast<core::TColor>(parts[0] | (parts[1] << 8) | (parts[2] << 16));
}

} // namespace skin
