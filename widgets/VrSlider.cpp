// SPDX-License-Identifier: GPL-3.0-or-later
// The LED-style vertical slider: the part below the thumb lit in the High colour, the rest in the Low colour.
#include "VrSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace widgets {

namespace {
constexpr int kThumbHeight = 11;
constexpr int kTrackWidth = 8;
} // namespace

TVrSlider::TVrSlider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Vertical);
    setFocusPolicy(Qt::StrongFocus);
    setRange(0, 100);
    setPageStep(10);
}

void TVrSlider::SetPalette1(const QColor& low, const QColor& high) {
    FLow = low;
    FHigh = high;
    update();
}

QSize TVrSlider::sizeHint() const {
    return {24, 160};
}

QRect TVrSlider::TrackRect() const {
    // The track starts half a thumb below the top and ends half a thumb above the bottom, so the
    // thumb fits at both ends; at height 160 it covers rows 5 to 154. Its height is never below 1.
    return {(width() - kTrackWidth) / 2, kThumbHeight / 2, kTrackWidth, qMax(1, height() - 2 * (kThumbHeight / 2))};
}

QRect TVrSlider::ThumbRect(int value) const {
    const QRect track = TrackRect();
    // Upside down, so the maximum gives offset 0 at the top and the minimum the track's last row;
    // the thumb is placed with that row as its centre.
    const int offset = QStyle::sliderPositionFromValue(minimum(), maximum(), value, track.height() - 1, true);
    return {2, track.top() + offset - kThumbHeight / 2, width() - 4, kThumbHeight};
}

int TVrSlider::ValueAt(int y) const {
    const QRect track = TrackRect();
    // The inverse of ThumbRect, for a row in the slider's coordinates.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), y - track.top(), track.height() - 1, true);
}

void TVrSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect track = TrackRect();
    const QRect thumb = ThumbRect();
    const int split = thumb.center().y();
    painter.fillRect(QRect(track.left(), track.top(), track.width(), split - track.top()), FLow);
    painter.fillRect(QRect(track.left(), split, track.width(), track.bottom() - split + 1), FHigh);
    painter.setPen(palette().color(QPalette::Dark));
    // Grown by one to the top and left, the frame lies just outside the fill.
    painter.drawRect(track.adjusted(-1, -1, 0, 0));

    // A raised thumb with a groove across its middle in the High colour.
    painter.fillRect(thumb, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(thumb.topLeft(), thumb.topRight());
    painter.drawLine(thumb.topLeft(), thumb.bottomLeft());
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawLine(thumb.bottomLeft(), thumb.bottomRight());
    painter.drawLine(thumb.topRight(), thumb.bottomRight());
    // The groove falls back to the Low colour while disabled.
    painter.fillRect(QRect(thumb.left() + 3, split - 1, thumb.width() - 6, 2), isEnabled() ? FHigh : FLow);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TVrSlider::mousePressEvent(QMouseEvent* event) {
    const int y = event->position().toPoint().y();
    // FGrab 0 makes the thumb's centre follow the pointer from this press on.
    if (event->button() == Qt::MiddleButton) {
        setSliderDown(true);
        FDragging = true;
        FGrab = 0;
        setSliderPosition(ValueAt(y));
    } else if (event->button() == Qt::LeftButton && ThumbRect().contains(event->position().toPoint())) {
        setSliderDown(true);
        FDragging = true;
        // Pressed at y 60 with the centre at 57, FGrab is 3, so moving to 80 asks for the value at
        // 77 and the thumb keeps its place under the pointer.
        FGrab = y - ThumbRect().center().y();
    } else if (event->button() == Qt::LeftButton) {
        // The top is the maximum: a press above the thumb adds a page.
        triggerAction(y < ThumbRect().top() ? SliderPageStepAdd : SliderPageStepSub);
    } else {
        // Other buttons are left to the parent.
        event->ignore();
        return;
    }
    event->accept();
}

void TVrSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves with no drag started here go on to the parent.
    if (!FDragging) {
        event->ignore();
        return;
    }
    setSliderPosition(ValueAt(event->position().toPoint().y() - FGrab));
}

void TVrSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!FDragging) {
        event->ignore();
        return;
    }
    // Any button's release ends the drag, not only the one that began it.
    FDragging = false;
    setSliderDown(false);
}

} // namespace widgets
