// The caption strip the setup windows show at their top: desktop colours or the Low-to-High gradient.
#pragma once

#include "MainState.h"

#include <QLabel>

namespace core {

// The desktop's own caption colours when Win98Grad is set, else a gradient from the Low colour (left)
// to the High colour (right), as every secondary window shows its caption.
inline void PaintCaptionStrip(QLabel* caption, const MainState& state) {
    caption->setAutoFillBackground(true);
    caption->setContentsMargins(6, 3, 6, 3);
    if (state.Win98Grad) {
        caption->setStyleSheet(
            QStringLiteral("QLabel { background: palette(highlight); color: palette(highlighted-text); }"));
        return;
    }
    const QColor low = ToQColor(state.SkinText.FontColor);
    const QColor high = ToQColor(state.SkinHue.FontColor);
    caption->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; background: "
                                          "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                               .arg(low.name(), high.name()));
}

} // namespace core
