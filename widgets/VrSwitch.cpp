// SPDX-License-Identifier: GPL-3.0-or-later
// The two-position switch: a lever that is either at "Off" or at "On", flipped by a click or the space bar.
#include "VrSwitch.h"

#include <QPainter>

namespace widgets {

TVrSwitch::TVrSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TVrSwitch::SetColours(const QColor& low, const QColor& high) {
    FLow = low;
    FHigh = high;
    update();
}

QSize TVrSwitch::sizeHint() const {
    return {22, 40};
}

void TVrSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF slot = QRectF(rect()).adjusted(4, 2, -4, -2);
    painter.setPen(QPen(FLow, 1));
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(slot, 4, 4);
    // The lever sits in the lower half at "Off" and in the upper half at "On", lit when on.
    const qreal half = slot.height() / 2;
    QRectF lever(slot.left() + 2, isChecked() ? slot.top() + 2 : slot.top() + half, slot.width() - 4, half - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? FHigh : FLow);
    painter.drawRoundedRect(lever, 3, 3);
    if (hasFocus()) {
        painter.setPen(QPen(FHigh, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace widgets
