// SPDX-License-Identifier: GPL-3.0-or-later
// Small text functions shared by the main window and the windows opened from it.
#pragma once

#include <QString>

namespace core {

// Positions are 1-based character positions; lengths count characters.
bool StartsWithDigit(const QString& text);
bool IsNumberText(const QString& text);
QString CopyFrom(const QString& text, int from, int count);
QString ReplaceAt(const QString& text, int position, const QString& newText, int oldLength);
QString RightPart(const QString& text, int n);
QString ReplaceAll(const QString& text, const QString& findText, const QString& newText);

} // namespace core
