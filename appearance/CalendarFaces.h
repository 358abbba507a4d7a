// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar's own pictures: its rounded face and its button faces, drawn with magenta where nothing is.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace appearance {

enum class ButtonSign { Close, YearBack, MonthBack, MonthForward, YearForward };
enum class ButtonLook { Normal, Over, Pressed };

// A rounded panel with a caption strip and a light body; the corners outside it are magenta.
QImage CalendarFace(QSize size, const QColor& body, const QColor& border, const QColor& title);

// A rounded button with its sign (a cross, or one or two arrow heads); the corners are magenta.
QImage ButtonFace(QSize size, ButtonSign sign, ButtonLook look);

} // namespace appearance
