// SPDX-License-Identifier: GPL-3.0-or-later
// The caption strip the secondary windows show at their top: desktop colours or the Low-to-High gradient.
#pragma once

#include <QColor>
#include <QLabel>

namespace widgets {

// The desktop's own caption colours when desktopColours is set, else a gradient from the Low colour (left)
// to the High colour (right), as every secondary window shows its caption.
inline void PaintCaptionStrip(QLabel* caption, bool desktopColours, const QColor& low, const QColor& high) {
    caption->setAutoFillBackground(true);
    caption->setContentsMargins(6, 3, 6, 3);
    if (desktopColours) {
        caption->setStyleSheet(
            QStringLiteral("QLabel { background: palette(highlight); color: palette(highlighted-text); }"));
        return;
    }
    caption->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; background: "
                                          "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                               .arg(low.name(), high.name()));
}

} // namespace widgets
