// SPDX-License-Identifier: GPL-3.0-or-later
// Colour values as the settings file stores them: a named colour ("clTeal", "clInfoBk") or "$00BBGGRR".
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

namespace core {

// A colour in the settings file's own numbering: 0x00BBGGRR for a plain colour, 0xFF0000nn for the
// desktop's system colour number nn, plus two special values.
using TColor = std::int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The texts a user may find in an old settings file; unknown names and malformed numbers give nothing.
std::optional<TColor> StringToColor(const QString& text);
QString ColorToString(TColor colour);

// Plain colours map directly; system colours take the desktop palette where it has a matching role.
QColor ToQColor(TColor colour);
TColor FromQColor(const QColor& colour);

} // namespace core
