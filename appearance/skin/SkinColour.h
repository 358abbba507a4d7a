// SPDX-License-Identifier: GPL-3.0-or-later
// Colour texts of skins: "red,green,blue" in decimal, turned into a colour through six hexadecimal digits.
#pragma once

#include "core/Colour.h"

#include <QString>
#include <optional>

namespace skin {

// Numbers before the first comma are red, between commas green (the last such wins), after the last
// comma blue; a value with no number is 0, so "255" is pure blue and "1,2" is red 1, blue 2. Nothing
// when a part that should hold a number is empty or not a whole number.
std::optional<core::TColor> MyColor(const QString& text);

// Characters 1-2 red, 3-4 green, 5-6 blue, in hexadecimal. Nothing when there are fewer than six
// characters or one of them is not a hexadecimal digit.
std::optional<core::TColor> HexToTColor(const QString& text);

} // namespace skin
