// SPDX-License-Identifier: GPL-3.0-or-later
// The outlined button of the secondary windows: a flat face, a line in the High colour and a shadow under it.
#include "VrShadowButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>

namespace widgets {

namespace {
// How far the shadow sits below and to the right of the face, in pixels; the size hint and the
// painting both leave this much room.
constexpr int kShadow = 3;
}

TVrShadowButton::TVrShadowButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TVrShadowButton::SetOutlineColor(const QColor& colour) {
    FOutline = colour;
    update();
}

QSize TVrShadowButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 24 + kShadow, text.height() + 10 + kShadow};
}

void TVrShadowButton::enterEvent(QEnterEvent* event) {
    FHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TVrShadowButton::leaveEvent(QEvent* event) {
    FHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TVrShadowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // On a 100 x 30 button the face is (0, 0, 96, 26); the shadow, moved by 3 and grown by 1, ends
    // at x 99 and y 29, the last pixels of the widget.
    const QRect whole = rect().adjusted(0, 0, -kShadow - 1, -kShadow - 1);
    // A pressed button sinks onto its shadow.
    const QRect face = isDown() ? whole.translated(kShadow, kShadow) : whole;
    if (!isDown())
        painter.fillRect(whole.translated(kShadow, kShadow).adjusted(0, 0, 1, 1), QColor(0, 0, 0, 110));
    painter.fillRect(face, palette().color(isEnabled() ? QPalette::Button : QPalette::Window));
    QPen outline(isEnabled() ? FOutline : palette().color(QPalette::Disabled, QPalette::WindowText));
    outline.setWidth(FHover && isEnabled() ? 2 : 1);
    painter.setPen(outline);
    // Pulling the right and bottom in by the pen width less one keeps the 2-pixel hover line
    // inside the face.
    painter.drawRect(face.adjusted(0, 0, -outline.width() + 1, -outline.width() + 1));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // An ampersand in the caption underlines the next letter.
    painter.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    // The dotted focus frame sits 3 pixels inside the face.
    if (hasFocus()) {
        painter.setPen(QPen(FOutline, 1, Qt::DotLine));
        painter.drawRect(face.adjusted(3, 3, -4, -4));
    }
}

} // namespace widgets
